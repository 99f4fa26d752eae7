// What the plug-in tells its update checker: the settings of the plug-in's process, which only the plug-in
// knows (the module folder, its build settings, the environment and the host's user settings). Called on the
// host's thread by run command 4; reads files and the environment, keeps nothing.
//
//   state file        "<module folder>/updtChck.dat"
//   server address    ORLIT_UPDATE_SERVER from the environment when set and not empty, else the build
//                     setting of the same name; the checker refuses one that is plain HTTP to a host that is
//                     not loopback, or no http(s) address at all, and never falls back to the build setting
//   maker's address   the build setting ORLIT_MAKER_WEB_ADDRESS
//   off switches      ORLIT_UPDATE_CHECK in the environment set to "off", "0", "false" or "no" (any case),
//                     or the line "orlitUpdateCheck = false" (any case of the value) in the host's
//                     user-settings file "system/usrset.txt"; any other value, or none, keeps the check on.
//                     The environment is looked at first, and names the switch when both are off.
//   proxies           the variables of getProxyVariableNames() that are set in the environment, by name,
//                     with their values as they are (see orlit/update/updateProxy.h for how they count)
#pragma once

#include <string>

#include "orlit/update/updateCheck.h"

SUpdateCheckSettings getPluginUpdateCheckSettings();

// True for an ORLIT_UPDATE_CHECK value that turns the check off.
//   isUpdateCheckSwitchedOff("Off") && isUpdateCheckSwitchedOff("0");  !isUpdateCheckSwitchedOff("true")
bool isUpdateCheckSwitchedOff(const std::string& value);
