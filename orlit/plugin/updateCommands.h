// The plug-in's update checker as the host drives it: the run commands that create, run and end it, and the
// message that string key 9 hands out.
//
// Only Lumo (simFlavor 1) has an update checker. In the custom compilation every run command does nothing,
// no checker ever exists and key 9 answers the empty text. Everything runs on the host's calling thread,
// which must run a Qt event loop between command 6 and the reply; no call waits for the network.
#pragma once

#include <string>

#include "orlit/plugin/simExtOrlit.h"

// The plug-in's one update checker belongs to this unit alone: none exists until command 4 creates it, and
// none again after command 5. The run commands of orlitPlugin_run (declared with the other entry points in
// simExtOrlit.h) act on it; command 4 tells it the settings of the process (updateCheckSettings.h).

// The message waiting for the host, handed out once: later calls answer the empty text until a new message
// is set aside. The empty text when there is no checker.
std::string takeUpdateMessageForHost();

// Lets the run commands work; simStart calls it once it has bound the host.
void acceptUpdateCommands();

// Deletes the checker, as command 5 does, whatever the edition, and makes the run commands do nothing until
// acceptUpdateCommands() is called again. The plug-in calls it from simEnd, so that no object of the
// plug-in, and no request of it, outlives its code.
void endUpdateCommands();
