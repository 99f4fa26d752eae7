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
//                     The environment is looked at first, and names the switch when both are off. A
//                     "system/usrset.txt" that is no readable file (a folder, a FIFO, a file without
//                     read permission) sets no switch and prints nothing.
//   on switches       only in a build that ships the check off (ORLIT_UPDATE_CHECK_DEFAULT=OFF): there the
//                     check is off unless ORLIT_UPDATE_CHECK is "on", "1", "true" or "yes" (any case) or
//                     the user settings say "orlitUpdateCheck = true"; an off switch still wins.
//   proxies           the variables of getProxyVariableNames() that are set in the environment, by name,
//                     with their values as they are (see orlit/update/updateProxy.h for how they count)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orlit/update/updateCheck.h"

SUpdateCheckSettings getPluginUpdateCheckSettings();

// The plug-in's checker: one told the settings of this process (getPluginUpdateCheckSettings()) and the
// host's figures. Touches neither the network nor the state file; the caller owns the checker and must
// delete it on the host's thread.
//   std::unique_ptr<CUpdateCheck> checker =
//       createPluginUpdateCheck(getDjb2Hash(computerId), installationId, simFlavor, 40000, 5, false, false);
std::unique_ptr<CUpdateCheck> createPluginUpdateCheck(uint64_t installationHash,
                                                      const std::string& installationId, int edition,
                                                      int versionNb, int revisionNb, bool queryFlagE,
                                                      bool queryFlagF);

// The switch that keeps the check from running, as the console line names it after "The update check is
// turned off by "; empty while the check is on. `shippedOn` is the build's default
// (ORLIT_UPDATE_CHECK_DEFAULT_ON); reads the environment and "system/usrset.txt" below the current folder.
//   findUpdateCheckOffSwitch(true) == ""   with no switch set
//   findUpdateCheckOffSwitch(false) == "the build setting ORLIT_UPDATE_CHECK_DEFAULT=OFF (...)"
std::string findUpdateCheckOffSwitch(bool shippedOn);

// True for an ORLIT_UPDATE_CHECK value that turns the check off.
//   isUpdateCheckSwitchedOff("Off") && isUpdateCheckSwitchedOff("0");  !isUpdateCheckSwitchedOff("true")
bool isUpdateCheckSwitchedOff(const std::string& value);

// True for an ORLIT_UPDATE_CHECK value that turns the check on in a build that ships it off.
//   isUpdateCheckSwitchedOn("YES") && isUpdateCheckSwitchedOn("1");  !isUpdateCheckSwitchedOn("off")
bool isUpdateCheckSwitchedOn(const std::string& value);
