// Initialisation: what orlitPlugin_init prints and records, seen through the edition-dependent answers and
// the about text's version line.
#include <gtest/gtest.h>

#include <string>

#include "support/pluginTestSupport.h"

namespace {

const char kInitLine[] = "orlit: 1\n";
const char kMismatchLine[] = "Error: mismatch with simExtOrlit plugin.\n";

// The about text's first line.
std::string versionLine(LoadedPlugin& plugin) {
    char* title = nullptr;
    const std::string text = takeText(plugin.orlitPlugin_getAboutStr(&title));
    takeText(title);
    return text.substr(0, text.find('\n'));
}

struct InitCase {
    int edition;
    int versionNb;
    std::string output;       // what orlitPlugin_init prints
    int flavor;               // the recorded edition, as key 2 of orlitPlugin_getIntVal answers it
    std::string versionLine;  // first line of the about text
};

TEST(OrlitPluginInitTest, RecordsTheEditionAndTheVersionAndPrintsItsLines) {
    const std::string custom = "Vesmara custom compilation, Version ";
    const std::string lumo = "Vesmara Lumo, Version ";
    const std::string tail = " (rev. 7)  64bit (serialization version 22)";
    const InitCase cases[] = {
        // only edition 1 is Lumo; every other code selects the custom compilation
        {1, 40000, kInitLine, 1, lumo + "4.0.0" + tail},
        {-1, 40000, kInitLine, -1, custom + "4.0.0" + tail},
        {0, 40000, kInitLine, -1, custom + "4.0.0" + tail},
        {2, 40000, kInitLine, -1, custom + "4.0.0" + tail},
        {3, 40000, kInitLine, -1, custom + "4.0.0" + tail},
        {-5, 40000, kInitLine, -1, custom + "4.0.0" + tail},
        // any version number but 40000 is a mismatch, recorded as 0.0.0; the revision text stays
        {-1, 40001, std::string(kInitLine) + kMismatchLine, -1, custom + "0.0.0" + tail},
        {1, 39999, std::string(kInitLine) + kMismatchLine, 1, lumo + "0.0.0" + tail},
        {1, 0, std::string(kInitLine) + kMismatchLine, 1, lumo + "0.0.0" + tail},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE("edition " + std::to_string(c.edition) + ", version " + std::to_string(c.versionNb));
        HostInit host;
        host.edition = c.edition;
        host.versionNb = c.versionNb;
        StartedPlugin started(host);
        ASSERT_TRUE(started.ready());
        EXPECT_EQ(started.initOutput(), c.output);
        EXPECT_EQ(started.plugin().orlitPlugin_getIntVal(2), c.flavor);
        EXPECT_EQ(started.plugin().orlitPlugin_getBoolVal(17), c.flavor == 1);
        EXPECT_EQ(versionLine(started.plugin()), c.versionLine);
    }
}

TEST(OrlitPluginInitTest, CopiesTheTextsItIsGiven) {
    // The host may reuse or free its buffers after the call.
    char version[] = "4.0.0";
    char revision[] = "(rev. 7)";
    HostInit host;
    host.version = version;
    host.revision = revision;
    StartedPlugin started(host);
    ASSERT_TRUE(started.ready());
    version[0] = 'X';
    revision[0] = 'X';
    EXPECT_EQ(versionLine(started.plugin()),
              "Vesmara custom compilation, Version 4.0.0 (rev. 7)  64bit (serialization version 22)");
}

TEST(OrlitPluginInitTest, TakesANullTextAsEmpty) {
    // The host promises valid texts; a null one must not bring the plug-in down.
    HostInit host;
    host.version = nullptr;
    host.revision = nullptr;
    host.compiler = nullptr;
    StartedPlugin started(host);
    ASSERT_TRUE(started.ready());
    EXPECT_EQ(started.initOutput(), kInitLine);
    EXPECT_EQ(versionLine(started.plugin()),
              "Vesmara custom compilation, Version    64bit (serialization version 22)");
}

}  // namespace
