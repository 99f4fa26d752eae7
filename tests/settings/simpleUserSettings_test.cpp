/*
 * Tests how CSimpleUserSettings reads "name = value" lines from system/usrset.txt under the module
 * folder, and what it answers when that file is missing, edited or replaced by something else. A
 * global environment first moves the process into a temporary folder, so that path resolves there.
 * Tests put content at the path and compare the string that lookUp builds from four typed look-ups
 * and their console output. The fixture's TearDown deletes "system", so no test sees what another
 * left.
 */
#include "orlit/settings/simpleUserSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "orlit/platform/vVarious.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"

namespace {

// The module path is the current folder at its first use: the whole program runs in a fresh folder, made
// current before anything asks for the module path, and every test leaves it without "system".
class ModuleFolder : public ::testing::Environment {
public:
    void SetUp() override {
        _folder.reset(new TempFolder);
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        // Set only once getcwd has succeeded: an empty _previous tells TearDown that there is no
        // folder to return to.
        _previous = buffer;
        ASSERT_EQ(chdir(_folder->path().c_str()), 0);
        ASSERT_EQ(VVarious::getModulePath(), _folder->path());
    }
    void TearDown() override {
        if (!_previous.empty()) {
            EXPECT_EQ(chdir(_previous.c_str()), 0);
        }
        // Released only after the process has left it, so the current folder is not the one being
        // given up.
        _folder.reset();
    }
    static std::string path() { return VVarious::getModulePath(); }

private:
    std::unique_ptr<TempFolder> _folder;
    std::string _previous;
};

::testing::Environment* const moduleFolder = ::testing::AddGlobalTestEnvironment(new ModuleFolder);

class UserSettings : public ::testing::Test {
protected:
    void TearDown() override {
        // Recursive because a test may leave a directory in place of the file, as the last one
        // does.
        QDir(QString::fromStdString(ModuleFolder::path() + "/system")).removeRecursively();
    }

    static void writeSettings(const std::string& bytes) {
        // mkpath also succeeds when the folder exists, so a test can call this again to replace
        // the content.
        QDir().mkpath(QString::fromStdString(ModuleFolder::path() + "/system"));
        QFile file(QString::fromStdString(ModuleFolder::path() + "/system/usrset.txt"));
        // Opened without the Text flag, so "\r\n" reaches the disk as given. The file closes on
        // return, before a look-up reads it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
                  static_cast<qint64>(bytes.size()));
    }

    // Every look-up for `name`, from untouched outputs; answers "b=<ok>,<value> i=... f=... s=..." and what
    // was printed.
    static std::string lookUp(const char* name) {
        // The start values show whether a failed look-up left its output alone. For the boolean
        // only the ok flag tells: FALSE gives "b=1,0", a missing name "b=0,0".
        bool b = false;
        int i = -1;
        float f = -1.0f;
        std::string s = "none";
        StdoutCapture capture;
        const bool bOk = CSimpleUserSettings::getBooleanFromFileDirectly(name, b);
        const bool iOk = CSimpleUserSettings::getIntegerFromFileDirectly(name, i);
        const bool fOk = CSimpleUserSettings::getFloatFromFileDirectly(name, f);
        const bool sOk = CSimpleUserSettings::getStringFromFileDirectly(name, s);
        std::string printed = capture.finish();
        return "b=" + std::to_string(bOk) + "," + std::to_string(b) + " i=" + std::to_string(iOk) + "," +
               std::to_string(i) + " f=" + std::to_string(fOk) + "," + std::to_string(f) +
               " s=" + std::to_string(sOk) + "," + s + (printed.empty() ? "" : " printed: " + printed);
    }
};

TEST_F(UserSettings, PathIsUnderTheModuleFolder) {
    EXPECT_EQ(CSimpleUserSettings::getUserSettingsFilename(), ModuleFolder::path() + "/system/usrset.txt");
}

TEST_F(UserSettings, LookUps) {
    writeSettings(
        "// user settings\r\n"
        "alpha = true\r\n"
        "beta = 12abc\r\n"
        "gamma = 2.5\r\n"
        "delta = -7\r\n"
        "twice = 1\r\n"
        "epsilon = FALSE // not now\r\n"
        "twice = 2\r\n");
    struct Case {
        const char* name;
        const char* result;
    };
    // A number must fill the whole value: "12abc" is neither integer nor float, and 2.5 is not cut
    // to 2. Numbers are not booleans, so twice gives "b=0,0". The strings come back without the
    // "\r", surrounding spaces or trailing // comment.
    const Case cases[] = {
        {"alpha", "b=1,1 i=0,-1 f=0,-1.000000 s=1,true"},
        {"Alpha", "b=0,0 i=0,-1 f=0,-1.000000 s=0,none"},  // names are case-sensitive
        {"beta", "b=0,0 i=0,-1 f=0,-1.000000 s=1,12abc"},
        {"gamma", "b=0,0 i=0,-1 f=1,2.500000 s=1,2.5"},
        {"delta", "b=0,0 i=1,-7 f=1,-7.000000 s=1,-7"},
        {"epsilon", "b=1,0 i=0,-1 f=0,-1.000000 s=1,FALSE"},
        {"twice", "b=0,0 i=1,2 f=1,2.000000 s=1,2"},  // the last definition counts
        {"missing", "b=0,0 i=0,-1 f=0,-1.000000 s=0,none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookUp(c.name), c.result) << c.name;
}

// The expected string has no "printed:" part, so any output would fail the comparison.
TEST_F(UserSettings, MissingFolderOrFileAnswersFalseSilently) {
    const char* const none = "b=0,0 i=0,-1 f=0,-1.000000 s=0,none";
    EXPECT_EQ(lookUp("alpha"), none);
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(ModuleFolder::path() + "/system")));
    EXPECT_EQ(lookUp("alpha"), none);
}

TEST_F(UserSettings, EditBetweenTwoLookUpsIsSeen) {
    writeSettings("alpha = 1\n");
    EXPECT_EQ(lookUp("alpha"), "b=0,0 i=1,1 f=1,1.000000 s=1,1");
    writeSettings("alpha = 22\n");
    EXPECT_EQ(lookUp("alpha"), "b=0,0 i=1,22 f=1,22.000000 s=1,22");
    // Removal must be seen as well: a value remembered from the previous look-up would still
    // answer 22.
    QFile::remove(QString::fromStdString(CSimpleUserSettings::getUserSettingsFilename()));
    EXPECT_EQ(lookUp("alpha"), "b=0,0 i=0,-1 f=0,-1.000000 s=0,none");
}

// Whatever stands in place of the file, a look-up answers at once: it runs on the host's thread.
TEST_F(UserSettings, NoFileInPlaceIsRefusedAtOnce) {
    const std::string file = CSimpleUserSettings::getUserSettingsFilename();
    // One message for each of the four look-ups in lookUp, with every output untouched.
    const char* const refused =
        "b=0,0 i=0,-1 f=0,-1.000000 s=0,none printed: File exception error: std::exception\n"
        "File exception error: std::exception\nFile exception error: std::exception\n"
        "File exception error: std::exception\n";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ModuleFolder::path() + "/system")));

    // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lookUp("alpha"), refused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(unlink(file.c_str()), 0);

    // /dev/zero opens at once but never reaches an end or a newline, so reading it through would
    // not finish.
    ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0);
    EXPECT_EQ(lookUp("alpha"), refused);
    ASSERT_EQ(unlink(file.c_str()), 0);

    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(file)));
    EXPECT_EQ(lookUp("alpha"), refused);
}

}  // namespace
