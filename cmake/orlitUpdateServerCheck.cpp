// orlit_update_server_check [ADDRESS]: judges an update server base address by the rule that the update
// check applies at run time (orlit/update/updateServerAddress.cpp, compiled into this program), so that a
// build never carries an address that every check would refuse.
//
// Without ADDRESS it judges the address built into this build: ORLIT_UPDATE_SERVER of the generated
// orlitBuildSettings.h, the very literal that the plug-in is compiled with. The build runs it that way
// before the plug-in and orlit-host are built; the configure test runs it with addresses of its own.
//
// Exit status: 0, printing nothing, for an accepted address; 1 with the reason on standard error for a
// refused one; 2 for a bad command line.
#include <cstdio>
#include <string>

#include "orlit/update/updateServerAddress.h"
#include "orlitBuildSettings.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: orlit_update_server_check [ADDRESS]\n");
        return 2;
    }
    const std::string address = argc == 2 ? argv[1] : ORLIT_UPDATE_SERVER;
    const EServerAddressVerdict verdict = checkUpdateServerAddress(address);
    if (verdict == EServerAddressVerdict::ACCEPTED)
        return 0;
    const char* why =
        verdict == EServerAddressVerdict::PLAIN_HTTP_REMOTE
            ? " (plain HTTP beyond loopback would send the installation's identifiers in clear text)"
            : "";
    std::fprintf(stderr,
                 "ORLIT_UPDATE_SERVER: %s.\nThe update check refuses such an address at run time%s, so no "
                 "build carries it: configure again with another -DORLIT_UPDATE_SERVER=...\n",
                 getServerAddressFault(address, verdict).c_str(), why);
    return 1;
}
