// The switches of the update check against the build's default: a build that ships the check on (the
// default) and one that ships it off (ORLIT_UPDATE_CHECK_DEFAULT=OFF), read from a real environment and a
// real "system/usrset.txt" in the process's folder, which is a fresh temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <string>

#include "orlit/plugin/updateCheckSettings.h"
#include "support/tempFolder.h"

namespace {

// ORLIT_UPDATE_CHECK set to `value` (null: unset) for the object's lifetime, unset afterwards.
class CheckVariable {
public:
    explicit CheckVariable(const char* value) {
        if (value != nullptr)
            qputenv("ORLIT_UPDATE_CHECK", value);
        else
            qunsetenv("ORLIT_UPDATE_CHECK");
    }
    ~CheckVariable() { qunsetenv("ORLIT_UPDATE_CHECK"); }
    CheckVariable(const CheckVariable&) = delete;
    CheckVariable& operator=(const CheckVariable&) = delete;
};

const std::string kShippedOff =
    "the build setting ORLIT_UPDATE_CHECK_DEFAULT=OFF (ORLIT_UPDATE_CHECK=on in the environment or "
    "orlitUpdateCheck = true in system/usrset.txt turns it on)";

TEST(UpdateCheckSwitch, TheBuildDefaultGivesWayToEverySwitch) {
    TempFolder folder;
    // The module folder is the current one, read once: this process's folder is the temporary one.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.path())));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("system")));
    const std::string byEnvironment = "ORLIT_UPDATE_CHECK=";
    const std::string byUserSettings = "orlitUpdateCheck = false in system/usrset.txt";
    const struct {
        const char* label;
        bool shippedOn;
        const char* checkVariable;  // null: unset
        const char* userSettings;   // null: no file
        std::string offBy;          // empty: the check runs
    } cases[] = {
        {"shipped on, nothing set", true, nullptr, nullptr, ""},
        {"shipped on, environment off", true, "Off", nullptr, byEnvironment + "Off in the environment"},
        {"shipped on, usrset off", true, nullptr, "orlitUpdateCheck = false\n", byUserSettings},
        {"shipped on, environment on and usrset off", true, "on", "orlitUpdateCheck = false\n",
         byUserSettings},
        {"shipped off, nothing set", false, nullptr, nullptr, kShippedOff},
        {"shipped off, a value that is no switch", false, "maybe", nullptr, kShippedOff},
        {"shipped off, empty", false, "", nullptr, kShippedOff},
        {"shipped off, usrset without the setting", false, nullptr, "alpha = true\n", kShippedOff},
        {"shipped off, usrset malformed", false, nullptr, "orlitUpdateCheck = yes\n", kShippedOff},
        {"shipped off, environment on", false, "on", nullptr, ""},
        {"shipped off, environment YES", false, "YES", nullptr, ""},
        {"shipped off, environment 1", false, "1", nullptr, ""},
        {"shipped off, environment True", false, "True", nullptr, ""},
        {"shipped off, usrset true", false, nullptr, "orlitUpdateCheck = true\n", ""},
        {"shipped off, environment off and usrset true", false, "no", "orlitUpdateCheck = true\n",
         byEnvironment + "no in the environment"},
        {"shipped off, environment on and usrset off", false, "on", "orlitUpdateCheck = false\n",
         byUserSettings},
    };
    for (const auto& c : cases) {
        CheckVariable check(c.checkVariable);
        QFile::remove(QStringLiteral("system/usrset.txt"));
        if (c.userSettings != nullptr) {
            QFile file(QStringLiteral("system/usrset.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.label;
            file.write(c.userSettings);
        }
        EXPECT_EQ(findUpdateCheckOffSwitch(c.shippedOn), c.offBy) << c.label;
    }
}

}  // namespace
