// The about box: title and six-line text for both editions, from the recorded build texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orlitBuildSettings.h"
#include "support/pluginTestSupport.h"

namespace {

// One row feeds edition, version, revision and buildDate to a host, and title and text are the
// exact answers expected back. text is a std::string because the rows build it by concatenation.
struct AboutCase {
    const char* label;
    int edition;
    const char* version;
    const char* revision;
    const char* buildDate;
    const char* title;
    std::string text;
};

TEST(AboutTextTest, ComposesTheTitleAndTheSixLines) {
    // Stops after the dash so that each row appends its own year piece: "2020-03-14" gives
    // "2006-3-14", an empty date leaves "2006-".
    const std::string credit = std::string("\n") + ORLIT_CREDIT_TEXT + " 2006-";
    const std::string web = std::string("\n") + ORLIT_MAKER_WEB_ADDRESS;
    // Runs from the end of line one, through the Qt line and the blank third line, to the start of
    // the fourth. No row sets these values, so one string serves them all.
    const std::string middle = "  64bit (serialization version 22)\n(Qt Version 5.15.8, GCC 12)\n\nBuilt ";
    const AboutCase cases[] = {
        {"custom compilation", -1, "4.0.0", "(rev. 7)", "Mar 14 2020", "About Vesmara",
         "Vesmara custom compilation, Version 4.0.0 (rev. 7)" + middle + "Mar 14 2020" + credit + "2020" +
             web},
        {"Lumo", 1, "4.0.0", "(rev. 7)", "Mar 14 2020", "About Vesmara Lumo",
         "Vesmara Lumo, Version 4.0.0 (rev. 7)" + middle + "Mar 14 2020" + credit + "2020" + web},
        // empty version texts leave the head followed by one space
        {"empty version texts", 1, "", "", "Mar 14 2020", "About Vesmara Lumo",
         "Vesmara Lumo, Version " + std::string(" ") + middle + "Mar 14 2020" + credit + "2020" + web},
        // the year piece is the last four characters, whatever the date's form ...
        {"ISO build date", -1, "4.0.0", "(rev. 7)", "2020-03-14", "About Vesmara",
         "Vesmara custom compilation, Version 4.0.0 (rev. 7)" + middle + "2020-03-14" + credit + "3-14" +
             web},
        // ... or the whole date when it is shorter
        {"short build date", -1, "4.0.0", "(rev. 7)", "20", "About Vesmara",
         "Vesmara custom compilation, Version 4.0.0 (rev. 7)" + middle + "20" + credit + "20" + web},
        {"empty build date", -1, "4.0.0", "(rev. 7)", "", "About Vesmara",
         "Vesmara custom compilation, Version 4.0.0 (rev. 7)" + middle + credit + web},
    };
    for (const AboutCase& c : cases) {
        SCOPED_TRACE(c.label);
        HostInit host;
        host.edition = c.edition;
        host.version = c.version;
        host.revision = c.revision;
        host.buildDate = c.buildDate;
        // The host must be filled in before this line, which starts the plug-in from it.
        StartedPlugin started(host);
        ASSERT_TRUE(started.ready());
        char* title = nullptr;
        // The call also sets title, so it has to finish before takeText(title) below; a statement
        // of its own fixes that order.
        const std::string text = takeText(started.plugin().orlitPlugin_getAboutStr(&title));
        EXPECT_EQ(takeText(title), c.title);
        EXPECT_EQ(text, c.text);
    }
}

TEST(AboutTextTest, TitleAndTextAreReleasedIndependently) {
    StartedPlugin started;
    ASSERT_TRUE(started.ready());
    for (bool titleFirst : {true, false}) {
        SCOPED_TRACE(titleFirst ? "title released first" : "text released first");
        char* title = nullptr;
        char* text = started.plugin().orlitPlugin_getAboutStr(&title);
        ASSERT_NE(title, nullptr);
        ASSERT_NE(text, nullptr);
        // One shared array would be deleted twice below.
        ASSERT_NE(title, text);
        // Each array stays whole after the other is gone (ASan reports any sharing).
        if (titleFirst) {
            // Plain delete[] instead of takeText lets the test choose the moment of release and
            // read the other array afterwards.
            delete[] title;
            // The prefix is 26 characters long, so the version text after it is not compared.
            EXPECT_EQ(std::strncmp(text, "Vesmara custom compilation", 26), 0);
            delete[] text;
        } else {
            delete[] text;
            EXPECT_STREQ(title, "About Vesmara");
            delete[] title;
        }
    }
}

}  // namespace
