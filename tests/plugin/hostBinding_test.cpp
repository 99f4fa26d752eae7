// Start-up of the plug-in against stand-in host libraries: complete, too old, lacking entries, missing, and
// in a current folder too long to read.
#include <gtest/gtest.h>

#include <string>

#include "support/pluginTestSupport.h"

namespace {

const char kLoadFailed[] =
    "Error, could not find or correctly load the Vesmara library. Cannot start 'Orlit' plugin.\n";
const char kMissingFunctions[] =
    "Error, could not find all required functions in the Vesmara library. Cannot start 'Orlit' plugin.\n";
const char kTooOld[] =
    "Sorry, your Vesmara copy is somewhat old, Vesmara 3.6.3 or higher is required. Cannot start 'Orlit' "
    "plugin.\n";

struct StartCase {
    const char* label;
    const char* hostLibrary;  // linked into the current folder; null: no host library
    const char* hostVersion;  // what the host answers for parameter 1; null: its default, 40000
    bool deepFolder;          // the current folder's path is longer than 1024 bytes
    std::string output;       // everything simStart prints
    unsigned char answer;
};

TEST(SimStartTest, AnswersPrintsAndClosesTheHostLibraryAfterARefusal) {
    const StartCase cases[] = {
        // complete hosts, at and above the minimum version 30603
        {"complete host", ORLIT_TEST_HOST_COMPLETE, nullptr, false, "", 1},
        {"version 40000", ORLIT_TEST_HOST_COMPLETE, "40000", false, "", 1},
        {"version 30603", ORLIT_TEST_HOST_COMPLETE, "30603", false, "", 1},
        // too old
        {"version 30602", ORLIT_TEST_HOST_COMPLETE, "30602", false, kTooOld, 0},
        {"version 30500", ORLIT_TEST_HOST_COMPLETE, "30500", false, kTooOld, 0},
        // incomplete hosts: only the first missing entry in check order is reported
        {"lacking the last entry", ORLIT_TEST_HOST_LACKING_LAST, nullptr, false,
         std::string("Could not find function simSetJointForce\n") + kMissingFunctions, 0},
        {"lacking two entries", ORLIT_TEST_HOST_LACKING_TWO, nullptr, false,
         std::string("Could not find function simGetLastError\n") + kMissingFunctions, 0},
        {"lacking both sensors", ORLIT_TEST_HOST_LACKING_SENSORS, nullptr, false,
         std::string("Could not find function simCreateVisionSensor\n") + kMissingFunctions, 0},
        {"lacking an underscore entry", ORLIT_TEST_HOST_LACKING_UNDERSCORE, nullptr, false,
         std::string("Could not find function _simGetContactCallbackCount\n") + kMissingFunctions, 0},
        // an incomplete host is refused before its version is asked
        {"lacking an entry and too old", ORLIT_TEST_HOST_LACKING_LAST, "30500", false,
         std::string("Could not find function simSetJointForce\n") + kMissingFunctions, 0},
        // no host library to load
        {"no host library", nullptr, nullptr, false, kLoadFailed, 0},
        {"current folder too long", ORLIT_TEST_HOST_COMPLETE, nullptr, true, kLoadFailed, 0},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnvironment version("ORLIT_STANDIN_VERSION", c.hostVersion);
        HostFolder host(c.hostLibrary, c.deepFolder);
        LoadedPlugin plugin;
        ASSERT_TRUE(plugin.loaded());

        StdoutCapture capture;
        const unsigned char answer = plugin.simStart(nullptr, 0);
        EXPECT_EQ(capture.finish(), c.output);
        EXPECT_EQ(answer, c.answer);

        // Started, the plug-in holds the host library until simEnd; refused, it holds nothing.
        EXPECT_EQ(isLibraryLoaded(host.libraryPath()), answer == 1);
        if (answer == 1) {
            plugin.simEnd();
            EXPECT_FALSE(isLibraryLoaded(host.libraryPath())) << "simEnd left the host library open";
        }
    }
}

}  // namespace
