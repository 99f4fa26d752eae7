#include "platform/vVarious.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/tempFolder.h"

namespace {

TEST(VVariousPaths, SplitAndAbsoluteTable) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* base;
        const char* extension;
        bool absolute;
    };
    const Case cases[] = {
        {"/home/user/robots/arm.cfg", "/home/user/robots", "arm.cfg", "arm", "cfg", true},
        {"data/archive.tar.gz", "data", "archive.tar.gz", "archive.tar", "gz", false},
        {"notes", ".", "notes", "notes", "", false},
        {"/notes.txt", "", "notes.txt", "notes", "txt", true},
        {"a/b/", "a/b", "", "", "", false},
        {".profile", ".", ".profile", "", "profile", false},
        {"a//b", "a", "b", "b", "", false},
        {"dir\\file.txt", ".", "dir\\file.txt", "dir\\file", "txt", false},
        {"", "", "", "", "", false},
        // beyond the basic table
        {":/icons/logo.png", ":/icons", "logo.png", "logo", "png", true},
        {"/", "", "", "", "", true},
        {"a.b/c", "a.b", "c", "c", "", false},
        {"x/file.", "x", "file.", "file", "", false},
        {"\xC3\xA9/t\xC3\xA9.txt", "\xC3\xA9", "t\xC3\xA9.txt", "t\xC3\xA9", "txt", false},
        // the folder part keeps a final separator that follows a high byte
        {"\xC3\xA9//x", "\xC3\xA9/", "x", "x", "", false},
    };
    for (const Case& c : cases) {
        const std::string path = c.path;
        EXPECT_EQ(VVarious::splitPath_path(path), c.folder) << "path=\"" << c.path << "\"";
        EXPECT_EQ(VVarious::splitPath_fileBaseAndExtension(path), c.name) << "path=\"" << c.path << "\"";
        EXPECT_EQ(VVarious::splitPath_fileBase(path), c.base) << "path=\"" << c.path << "\"";
        EXPECT_EQ(VVarious::splitPath_fileExtension(path), c.extension) << "path=\"" << c.path << "\"";
        EXPECT_EQ(VVarious::isAbsolutePath(path), c.absolute) << "path=\"" << c.path << "\"";
    }
}

TEST(VVariousPaths, RemoveFinalSlashOrBackslash) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"dir/", "dir"},
        {"dir\\", "dir"},
        {"/", ""},
        {"\\", ""},
        {"dir//", "dir/"},
        {"dir", "dir"},
        {"", ""},
        {"a/b", "a/b"},
        // the final separator may be the last byte of a multi-byte character: left alone
        {"caf\xC3\xA9/", "caf\xC3\xA9/"},
        {"\x80\\", "\x80\\"},
        // a high byte further back does not matter
        {"\xC3\xA9x/", "\xC3\xA9x"},
    };
    for (const Case& c : cases) {
        std::string path = c.before;
        VVarious::removePathFinalSlashOrBackslash(path);
        EXPECT_EQ(path, c.after) << "before=\"" << c.before << "\"";
    }
}

// The module path is cached for the whole process, so each case runs in a fresh copy of the test program.
class VVariousModulePath : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs in the child: moves into `first`, asks, moves into `second`, asks again; answers 0 when both answers
// are `expected`, and prints them and answers 1 otherwise.
int askTwice(const QString& first, const QString& second, const std::string& expected) {
    bool moved = QDir::setCurrent(first);
    const std::string a = VVarious::getModulePath();
    moved = QDir::setCurrent(second) && moved;
    const std::string b = VVarious::getModulePath();
    if (moved && a == expected && b == expected)
        return 0;
    std::fprintf(stderr, "moved=%d first=\"%s\" second=\"%s\" expected=\"%s\"\n", moved, a.c_str(), b.c_str(),
                 expected.c_str());
    return 1;
}

TEST_F(VVariousModulePath, KeepsTheFirstCurrentFolder) {
    EXPECT_EXIT(
        {
            // the child leaves by exit(), so the folder is removed by hand
            TempFolder* dir = new TempFolder;
            QDir().mkpath(QString::fromStdString(dir->file("robots/arm")));
            const QString armFolder = QString::fromStdString(dir->file("robots/arm"));
            // the folder as the system names it (a temporary folder may lie behind a symlink)
            const std::string expected = QDir(armFolder).canonicalPath().toStdString();
            const int code = askTwice(armFolder, QString::fromStdString(dir->path()), expected);
            delete dir;
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VVariousModulePath, RootStaysSlash) {
    EXPECT_EXIT(std::exit(askTwice("/", "/tmp", "/")), ::testing::ExitedWithCode(0), "");
}

TEST_F(VVariousModulePath, UnreadableCurrentFolderGivesDot) {
    // A current folder that was removed cannot be read.
    EXPECT_EXIT(
        {
            TempFolder* dir = new TempFolder;
            QDir().mkpath(QString::fromStdString(dir->file("gone")));
            QDir::setCurrent(QString::fromStdString(dir->file("gone")));
            delete dir;  // removes "gone" under our feet
            std::exit(askTwice(".", "/", "."));
        },
        ::testing::ExitedWithCode(0), "");
    // A current folder whose path does not fit 2000 bytes.
    EXPECT_EXIT(
        {
            TempFolder* dir = new TempFolder;
            std::string deep = dir->path();
            while (deep.size() <= 2100)
                deep += "/" + std::string(200, 'd');
            QDir().mkpath(QString::fromStdString(deep));
            const bool moved = QDir::setCurrent(QString::fromStdString(deep));
            const std::string a = VVarious::getModulePath();
            QDir::setCurrent("/");
            const std::string b = VVarious::getModulePath();
            delete dir;
            std::exit(moved && a == "." && b == "." ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
