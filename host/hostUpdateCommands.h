// orlit-host's two commands about the update check.
//
// check-update runs the plug-in's update check as the host does (run commands 4, 6 and 5, with the event
// loop running between them) and shows what the host would be handed. When the state file in the host
// folder says that no check is due, it says so: when the last check was, when the next is due and which
// file to remove to check now.
//
// check-answer reads an answer file, as its maker would publish it, with the update checker's own parser
// and message texts, and shows what a host of a given version would print and be handed; or why the file
// is no version file. It loads no plug-in.
//
// Both print on standard output and answer orlit-host's exit status. Threads: the main thread, whose event
// loop the plug-in's checker uses.
#pragma once

#include <string>

class PluginSession;
struct HostDescription;

// check-update in the current folder, which is the host folder (where the plug-in keeps its state file).
// Answers 0.
int runUpdateCheckCommand(PluginSession& session, const HostDescription& host);

// The host that check-answer reads an answer file for: its version and revision numbers (as
// orlitPlugin_init receives them), the maker's web address that the messages name, and the update server's
// base address, whose host the reason line of a failure names.
struct AnswerCheckHost {
    int versionNb = 40000;
    int revisionNb = 1;
    std::string makerWebAddress;
    std::string serverBaseAddress;
};

// What `host` shows after reading the answer file at `path`, as if the server had sent it with status 200.
//   runAnswerCheckCommand("lastVesmaraVersion.txt", {40000, 1, "https://www.vesmara.example",
//                                                    "https://updates.vesmara.example"})
// Answers 0 for a version file, 1 for a file that is none (or too large for the checker, or no sound
// compressed file), and 1 with a line on standard error for a file that cannot be read.
int runAnswerCheckCommand(const std::string& path, const AnswerCheckHost& host);
