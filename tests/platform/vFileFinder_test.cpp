#include "orlit/platform/vFileFinder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileInfoList>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/stdoutCapture.h"
#include "support/tempFolder.h"

namespace {

QString q(const std::string& path) {
    return QString::fromStdString(path);
}

// Names of the last search, in order, joined by ' '; folders get a final '/'.
std::string listed(VFileFinder& finder, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const SFileOrFolder* item = finder.getFoundItem(i);
        if (item == nullptr)
            return out + " <null at " + std::to_string(i) + ">";
        if (!out.empty())
            out += ' ';
        out += item->name + (item->isFile ? "" : "/");
    }
    return out;
}

// The fixture folder: files differing in case and extension, hidden entries, a sub-folder named like a file,
// a symlink to a folder, one to a file and one to nothing.
class VFileFinderFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.TXT", "b.txt", "c.txt.bak", ".txt", ".hidden", "Zeta", "-x", "f..txt"})
            dir.write(name, "x");
        QDir().mkdir(q(dir.file("d.txt")));
        QDir().mkdir(q(dir.file("sub")));
        QFile::link(q(dir.file("sub")), q(dir.file("linkdir")));
        QFile::link(q(dir.file("b.txt")), q(dir.file("e.txt")));
        QFile::link(q(dir.file("nowhere")), q(dir.file("dangling.txt")));
    }
    TempFolder dir;
};

TEST_F(VFileFinderFolder, ModesFiltersAndOrder) {
    struct Case {
        int mode;  // 0 files with extension, 1 folders, 2 files and folders
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {0, "txt", ".txt a.TXT b.txt e.txt f..txt"},
        {0, "TXT", ".txt a.TXT b.txt e.txt f..txt"},
        {0, ".txt", "f..txt"},
        {0, "bak", "c.txt.bak"},
        {0, "t?t", ".txt a.TXT b.txt e.txt f..txt"},  // wildcards in the extension act as wildcards
        {0, "zip", ""},
        {0, "", "-x .hidden .txt a.TXT b.txt c.txt.bak e.txt f..txt Zeta"},
        {1, "", "./ ../ d.txt/ sub/"},
        {2, "", "-x ./ ../ .hidden .txt a.TXT b.txt c.txt.bak d.txt/ e.txt f..txt linkdir/ sub/ Zeta"},
    };
    for (const Case& c : cases) {
        VFileFinder finder;
        int count = 0;
        if (c.mode == 0)
            count = finder.searchFilesWithExtension(dir.path(), c.extension);
        else if (c.mode == 1)
            count = finder.searchFolders(dir.path());
        else
            count = finder.searchFilesOrFolders(dir.path());
        EXPECT_EQ(listed(finder, count), c.expected) << "mode=" << c.mode << " extension=" << c.extension;
        EXPECT_EQ(finder.getFoundItem(count), nullptr);
        EXPECT_EQ(finder.getFoundItem(-1), nullptr);
    }
}

// Qt's own listing of plain ASCII names, files and folders, and symlinks to both, agrees with ours on every
// Qt from 5.15 to 6.11 (names with other characters, pipes and the like do not: see
// ListingsFollowTheListingRules).
TEST_F(VFileFinderFolder, QtsOwnListingOfPlainNamesAgrees) {
    struct Case {
        int mode;  // 0 files with extension, 1 folders, 2 files and folders
        const char* extension;
    };
    const Case cases[] = {{0, "txt"}, {0, "TXT"}, {0, "t?t"}, {0, ""}, {1, ""}, {2, ""}};
    for (const Case& c : cases) {
        QDir qt(q(dir.path()));
        QDir::Filters filters = QDir::Hidden;
        filters |= c.mode == 0   ? QDir::Files
                   : c.mode == 1 ? QDir::Dirs | QDir::NoSymLinks
                                 : QDir::Files | QDir::Dirs;
        qt.setFilter(filters);
        qt.setSorting(QDir::Name | QDir::IgnoreCase);
        if (c.mode == 0 && c.extension[0] != '\0')
            qt.setNameFilters(QStringList(QStringLiteral("*.") + QString::fromLatin1(c.extension)));
        std::string qts;
        for (const QFileInfo& info : qt.entryInfoList())
            qts += (qts.empty() ? "" : " ") + info.fileName().toStdString() + (info.isDir() ? "/" : "");
        VFileFinder finder;
        const int count = c.mode == 0   ? finder.searchFilesWithExtension(dir.path(), c.extension)
                          : c.mode == 1 ? finder.searchFolders(dir.path())
                                        : finder.searchFilesOrFolders(dir.path());
        EXPECT_EQ(listed(finder, count), qts) << "mode=" << c.mode << " extension=" << c.extension;
    }
}

TEST_F(VFileFinderFolder, ExtensionsThatMakeNoValidPattern) {
    dir.write("x.[", "x");  // a name an unclosed '[' would not match either
    struct Case {
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        // an unclosed '[' makes no pattern: nothing is listed
        {"[", ""},
        {"c[pp", ""},
        {"t[xt", ""},
        {"*[", ""},
        // closed brackets are wildcards, also around '['
        {"t[xX]t", ".txt a.TXT b.txt e.txt f..txt"},
        {"[[]", "x.["},
        {"[!z]xt", ".txt a.TXT b.txt e.txt f..txt"},
    };
    for (const Case& c : cases) {
        VFileFinder finder;
        ASSERT_EQ(finder.searchFilesOrFolders(dir.path()), 15);  // records of an earlier search go
        StderrCapture capture;
        const int count = finder.searchFilesWithExtension(dir.path(), c.extension);
        EXPECT_EQ(capture.finish(), "") << "extension=" << c.extension;
        EXPECT_EQ(listed(finder, count), c.expected) << "extension=" << c.extension;
        EXPECT_EQ(finder.getFoundItem(count), nullptr) << "extension=" << c.extension;
    }
}

TEST_F(VFileFinderFolder, PathsJoinTheFolderText) {
    struct Case {
        std::string folder;
        std::string expectedPath;  // of "b.txt"
    };
    const Case cases[] = {
        {dir.path(), dir.path() + "/b.txt"},
        {dir.path() + "/", dir.path() + "/b.txt"},
        {dir.path() + "//", dir.path() + "//b.txt"},
        {dir.path() + "/sub/..", dir.path() + "/sub/../b.txt"},
        {"", "./b.txt"},
        {".", "./b.txt"},
    };
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(q(dir.path())));
    for (const Case& c : cases) {
        VFileFinder finder;
        ASSERT_EQ(finder.searchFilesWithExtension(c.folder, "txt"), 5) << c.folder;
        const SFileOrFolder* item = finder.getFoundItem(2);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->name, "b.txt");
        EXPECT_EQ(item->path, c.expectedPath) << c.folder;
        EXPECT_TRUE(item->isFile);
        EXPECT_TRUE(QFile::exists(q(item->path))) << item->path;
    }
    QDir::setCurrent(saved);
}

TEST_F(VFileFinderFolder, Counts) {
    EXPECT_EQ(VFileFinder::countFiles(dir.path().c_str()), 9);
    EXPECT_EQ(VFileFinder::countFolders(dir.path().c_str()), 3);  // d.txt, sub and the symlink to sub
    EXPECT_EQ(VFileFinder::countFolders(dir.file("sub").c_str()), 0);
    EXPECT_EQ(VFileFinder::countFiles(dir.file("sub").c_str()), 0);

    TempFolder logs;
    for (const char* name : {"log1.txt", "log", "Log2.txt", "mylog.txt", "lo"})
        logs.write(name, "");
    QDir().mkdir(q(logs.file("logs")));
    struct Case {
        const char* prefix;
        int count;
    };
    const Case cases[] = {{"log", 2}, {"Log", 1}, {"", 5}, {"lo", 3}, {"log1.txt", 1}, {"log1.txt.", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VFileFinder::countFilesWithPrefix(logs.path().c_str(), c.prefix), c.count) << c.prefix;
}

TEST(VFileFinder, LastWriteTime) {
    struct Case {
        qint64 secondsSince1970;
        long long expected;
    };
    const Case cases[] = {
        {0, 0},
        {1000000000, 1000000000},
        {4294967294LL, 4294967294LL},  // 2106-02-07 06:28:14 UTC, the last time that fits
        {4294967295LL, 4294967295LL},
        {4294967296LL + 5, 4294967295LL},  // would wrap to 5
        {-1, 4294967295LL},
        {-4294967296LL + 7, 4294967295LL},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir.write("f", "x");
        {
            QFile file(q(path));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(c.secondsSince1970, QTimeZone::utc()),
                                         QFileDevice::FileModificationTime));
        }
        VFileFinder finder;
        ASSERT_EQ(finder.searchFilesWithExtension(dir.path(), ""), 1);
        EXPECT_EQ(finder.getFoundItem(0)->lastWriteTime, c.expected) << "seconds=" << c.secondsSince1970;
    }
}

TEST(VFileFinder, RecordsAgreeWithQtsOwnReading) {
    // The folder lies one level down, so that its ".." is a quiet folder of the test and not the busy
    // temporary folder. Every file gets a time of its own; the symlink "e.txt" must report the time of
    // "b.txt", which it points to, not its own; the names cover ASCII, UTF-8 and both cases.
    TempFolder root;
    ASSERT_TRUE(QDir().mkpath(q(root.file("list/sub"))));
    const std::string folder = root.file("list");
    const char* const files[] = {
        "a.TXT", "b.txt", ".hidden", "Caf\xC3\xA9.txt", "\xE6\x97\xA5\xE6\x9C\xAC.dat", "Zeta"};
    qint64 seconds = 1000000000;
    for (const char* name : files) {
        QFile file(q(root.write(std::string("list/") + name, "x")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()),
                                     QFileDevice::FileModificationTime));
        seconds += 86400 + 7;
    }
    ASSERT_TRUE(QFile::link(q(folder + "/b.txt"), q(folder + "/e.txt")));
    ASSERT_TRUE(QFile::link(q(folder + "/sub"), q(folder + "/linkdir")));
    const long long timeOfB = 1000000000 + 86400 + 7;

    struct Case {
        std::string folder;
        int entries;  // of the full listing
    };
    const Case cases[] = {
        {folder, 11},
        {folder + "/", 11},
        {folder + "/sub/..", 11},
        {folder + "/linkdir/..", 11},  // the parent of what the symlink points to
        {"", 11},
        {".", 11},
        {"sub", 2},
        {"linkdir", 2},
    };
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(q(folder)));
    for (const Case& c : cases) {
        VFileFinder finder;
        const int count = finder.searchFilesOrFolders(c.folder);
        EXPECT_EQ(count, c.entries) << "folder=" << c.folder;
        bool sawUtf8Name = false;
        for (int i = 0; i < count; ++i) {
            const SFileOrFolder* item = finder.getFoundItem(i);
            ASSERT_NE(item, nullptr);
            const QFileInfo info(q(item->path));
            ASSERT_TRUE(info.exists()) << item->path;
            EXPECT_EQ(item->name, item->path.substr(item->path.rfind('/') + 1)) << item->path;
            EXPECT_EQ(item->isFile, !info.isDir()) << item->path;
            EXPECT_EQ(item->lastWriteTime, info.lastModified().toSecsSinceEpoch()) << item->path;
            if (item->name == "e.txt") {
                EXPECT_EQ(item->lastWriteTime, timeOfB) << "folder=" << c.folder;
            }
            sawUtf8Name = sawUtf8Name || item->name == "Caf\xC3\xA9.txt";
        }
        EXPECT_EQ(sawUtf8Name, c.entries == 11) << "folder=" << c.folder;
    }
    QDir::setCurrent(saved);

    VFileFinder finder;
    ASSERT_EQ(finder.searchFilesWithExtension(folder, "txt"), 4);
    EXPECT_EQ(listed(finder, 4), "a.TXT b.txt Caf\xC3\xA9.txt e.txt");
    EXPECT_EQ(finder.getFoundItem(1)->lastWriteTime, timeOfB);
    EXPECT_EQ(finder.getFoundItem(3)->lastWriteTime, timeOfB);
}

TEST(VFileFinder, EveryRecordOfALargeListingHasItsOwnTime) {
    // Grown through sizes of a few thousand entries, every record must carry the time of its own file, not
    // one of a neighbour's: file "f<i>" was last written at 1000000000 + i seconds.
    TempFolder dir;
    int files = 0;
    const int listingSizes[] = {2047, 2048, 4095, 4097, 6145, 16384, 16386, 18433};  // "." and ".." included
    for (const int size : listingSizes) {
        for (; files + 2 < size; ++files) {
            QFile file(q(dir.file("f" + std::to_string(files))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + files, QTimeZone::utc()),
                                         QFileDevice::FileModificationTime));
        }
        VFileFinder finder;
        ASSERT_EQ(finder.searchFilesOrFolders(dir.path()), size);
        int wrong = 0;
        std::string firstWrong;
        for (int i = 0; i < size; ++i) {
            const SFileOrFolder* item = finder.getFoundItem(i);
            ASSERT_NE(item, nullptr);
            if (item->name == "." || item->name == "..")
                continue;  // their times change as the test runs
            const long long expected = 1000000000 + std::stoll(item->name.substr(1));
            if (item->lastWriteTime != expected && wrong++ == 0)
                firstWrong =
                    item->name + " at " + std::to_string(i) + ": " + std::to_string(item->lastWriteTime);
        }
        EXPECT_EQ(wrong, 0) << "listing of " << size << " entries, first wrong: " << firstWrong;
    }
}

// Sets the modification time of `path` itself (a symlink's own, not its target's) to `seconds`.
void setTime(const std::string& path, long long seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(VFileFinder, ListingsFollowTheListingRules) {
    // Names whose order, matching or decoding is easy to get wrong, and entries of every kind, made with
    // the system's own calls. The folder lies one level down, so that its ".." is a quiet folder of the
    // test; every entry gets a time of its own, ".." and "." last.
    TempFolder root;
    const std::string folder = root.file("list");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/sub.txt").c_str(), 0700), 0);
    const char* const files[] = {
        "plain.txt",
        "UPPER.TXT",
        "Mixed.Txt",
        "-dash.txt",
        ".hidden.txt",
        "x.[",
        "with space.txt",
        "caf\xC3\xA9.txt",               // é
        "CAF\xC3\x89.TXT.bak",           // É
        "\xC4\xB0stanbul.txt",           // İ, whose lower case is two code units
        "a.\xE2\x84\xAAs",               // "a.", Kelvin sign, "s": "ks" without regard to case
        "b.k\xC5\xBF",                   // "b.k", long s: "ks" without regard to case
        "\xEF\xBB\xBF\x62om.txt",        // a byte order mark, a character here, and "bom.txt"
        "\xF0\x9F\x98\x80.txt",          // an emoji: surrogates sort below U+E000..U+FFFF
        "\xEF\xBC\xA1.txt",              // fullwidth A
        "\xE6\x97\xA5\xE6\x9C\xAC.dat",  // CJK
        "\xE6\x97\xA5\xE6\x9C\xAC",      // CJK, no extension
        "\xC3\x89",                      // É: its lower case sorts after à, its bytes before
        "\xC3\xA0",                      // à
        "note.\xC3\xA9",                 // an extension that is not ASCII
        "bad\xFFname.txt",               // not UTF-8: left out
        "bad\xC0\xAFname.txt",           // an overlong '/': left out
        "\xFF",                          // not UTF-8: left out
    };
    long long seconds = 1000000000;
    for (const char* name : files) {
        const std::string path = folder + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << name;
        std::fclose(f);
        setTime(path, seconds++);
    }
    ASSERT_EQ(mkfifo((folder + "/pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe.txt", (folder + "/linkToPipe.txt").c_str()), 0);
    ASSERT_EQ(symlink("plain.txt", (folder + "/linkToFile.txt").c_str()), 0);
    ASSERT_EQ(symlink("sub.txt", (folder + "/linkToFolder.txt").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (folder + "/dangling.txt").c_str()), 0);
    setTime(folder + "/linkToFile.txt", 1700000000);  // its own time; the listing gives plain.txt's
    setTime(folder + "/sub.txt", 1100000000);
    setTime(folder, 1200000000);
    setTime(root.path(), 1300000000);

    // Every entry the full listing gives, in its order: name, "/" for a folder, and its time. Pipes,
    // symlinks to pipes, dangling symlinks and names that are not UTF-8 are left out; a symlink counts
    // as what it points to, with that entry's time.
    const std::string everything =
        "-dash.txt 1000000003, ./ 1200000000, ../ 1300000000, .hidden.txt 1000000004, "
        "a.\xE2\x84\xAAs 1000000010, b.k\xC5\xBF 1000000011, caf\xC3\xA9.txt 1000000007, "
        "CAF\xC3\x89.TXT.bak 1000000008, \xC4\xB0stanbul.txt 1000000009, linkToFile.txt 1000000000, "
        "linkToFolder.txt/ 1100000000, Mixed.Txt 1000000002, note.\xC3\xA9 1000000019, plain.txt 1000000000, "
        "sub.txt/ 1100000000, "
        "UPPER.TXT 1000000001, with space.txt 1000000006, x.[ 1000000005, \xC3\xA0 1000000018, "
        "\xC3\x89 1000000017, \xE6\x97\xA5\xE6\x9C\xAC 1000000016, \xE6\x97\xA5\xE6\x9C\xAC.dat 1000000015, "
        "\xF0\x9F\x98\x80.txt 1000000013, \xEF\xBB\xBF\x62om.txt 1000000012, \xEF\xBC\xA1.txt 1000000014";
    VFileFinder finder;
    const int count = finder.searchFilesOrFolders(folder);
    std::string records;
    for (int i = 0; i < count; ++i) {
        const SFileOrFolder* item = finder.getFoundItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->path, folder + "/" + item->name);
        records += (i > 0 ? ", " : "") + item->name + (item->isFile ? " " : "/ ") +
                   std::to_string(item->lastWriteTime);
    }
    EXPECT_EQ(records, everything);

    const std::string txt =
        "-dash.txt .hidden.txt caf\xC3\xA9.txt \xC4\xB0stanbul.txt linkToFile.txt Mixed.Txt plain.txt "
        "UPPER.TXT with space.txt \xF0\x9F\x98\x80.txt \xEF\xBB\xBF\x62om.txt \xEF\xBC\xA1.txt";
    struct Case {
        int mode;  // 0 files with extension, 1 folders
        const char* extension;
        std::string expected;
    };
    const Case cases[] = {
        {1, "", "./ ../ sub.txt/"},
        {0, "",
         "-dash.txt .hidden.txt a.\xE2\x84\xAAs b.k\xC5\xBF caf\xC3\xA9.txt CAF\xC3\x89.TXT.bak "
         "\xC4\xB0stanbul.txt linkToFile.txt Mixed.Txt note.\xC3\xA9 plain.txt UPPER.TXT with space.txt x.[ "
         "\xC3\xA0 "
         "\xC3\x89 \xE6\x97\xA5\xE6\x9C\xAC \xE6\x97\xA5\xE6\x9C\xAC.dat \xF0\x9F\x98\x80.txt "
         "\xEF\xBB\xBF\x62om.txt \xEF\xBC\xA1.txt"},
        {0, "txt", txt},
        {0, "TXT", txt},
        {0, "t?t", txt},
        {0, "[tT]x[!y]", txt},
        {0, "*",
         "-dash.txt .hidden.txt a.\xE2\x84\xAAs b.k\xC5\xBF caf\xC3\xA9.txt CAF\xC3\x89.TXT.bak "
         "\xC4\xB0stanbul.txt linkToFile.txt Mixed.Txt note.\xC3\xA9 plain.txt UPPER.TXT with space.txt x.[ "
         "\xE6\x97\xA5\xE6\x9C\xAC.dat \xF0\x9F\x98\x80.txt \xEF\xBB\xBF\x62om.txt \xEF\xBC\xA1.txt"},
        {0, ".txt", ""},
        {0, "ks", "a.\xE2\x84\xAAs b.k\xC5\xBF"},  // case folding joins the Kelvin sign and k, ſ and s
        {0, "KS", "a.\xE2\x84\xAAs b.k\xC5\xBF"},
        {0, "txt.bak", "CAF\xC3\x89.TXT.bak"},
        {0, "\xC3\x89", "note.\xC3\xA9"},  // É: é without regard to case
        {0, "x]", ""},
        {0, "[", ""},
    };
    for (const Case& c : cases) {
        const int found =
            c.mode == 0 ? finder.searchFilesWithExtension(folder, c.extension) : finder.searchFolders(folder);
        EXPECT_EQ(listed(finder, found), c.expected) << "mode=" << c.mode << " extension=" << c.extension;
    }
}

TEST(VFileFinder, FoldersThatCannotBeListed) {
    TempFolder dir;
    const std::string plain = dir.write("plain.txt", "x");
    QDir().mkpath(q(dir.file("bad\xEF\xBF\xBDname")));
    dir.write("bad\xEF\xBF\xBDname/inner", "");  // where Qt would take a folder text that is not UTF-8
    const std::string cases[] = {dir.file("missing"), plain, dir.file("plain.txt/x"),
                                 dir.file("bad\xFFname")};
    for (const std::string& folder : cases) {
        VFileFinder finder;
        EXPECT_EQ(finder.searchFilesOrFolders(folder), 0) << folder;
        EXPECT_EQ(finder.searchFolders(folder), 0) << folder;
        EXPECT_EQ(finder.searchFilesWithExtension(folder, ""), 0) << folder;
        EXPECT_EQ(finder.getFoundItem(0), nullptr) << folder;
        EXPECT_EQ(VFileFinder::countFiles(folder.c_str()), 0) << folder;
        EXPECT_EQ(VFileFinder::countFolders(folder.c_str()), 0) << folder;
        EXPECT_EQ(VFileFinder::countFilesWithPrefix(folder.c_str(), ""), 0) << folder;
    }
    EXPECT_EQ(VFileFinder::countFiles(nullptr), 0);
    EXPECT_EQ(VFileFinder::countFilesWithPrefix(dir.path().c_str(), nullptr), 0);
}

TEST(VFileFinder, NewSearchReplacesTheRecords) {
    TempFolder dir;
    dir.write("one.txt", "");
    dir.write("two.txt", "");
    QDir().mkdir(q(dir.file("sub")));
    VFileFinder finder;
    ASSERT_EQ(finder.searchFilesOrFolders(dir.path()), 5);
    ASSERT_EQ(finder.searchFolders(dir.path()), 3);
    EXPECT_EQ(listed(finder, 3), "./ ../ sub/");
    EXPECT_EQ(finder.getFoundItem(3), nullptr);
    ASSERT_EQ(finder.searchFilesOrFolders(dir.file("missing")), 0);
    EXPECT_EQ(finder.getFoundItem(0), nullptr);
}

TEST(VFileFinder, FolderVanishingDuringListings) {
    // One thread keeps making and removing a folder of files while the other lists it: every listing must
    // be whole in itself (no null record, no empty name), whatever part of the folder it saw.
    TempFolder dir;
    const std::string folder = dir.file("busy");
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            QDir().mkpath(q(folder));
            for (int i = 0; i < 50; ++i)
                static_cast<void>(QFile(q(folder + "/f" + std::to_string(i))).open(QIODevice::WriteOnly));
            QDir(q(folder)).removeRecursively();
        }
    });
    for (int round = 0; round < 300; ++round) {
        VFileFinder finder;
        const int count = finder.searchFilesOrFolders(folder);
        for (int i = 0; i < count; ++i) {
            const SFileOrFolder* item = finder.getFoundItem(i);
            ASSERT_NE(item, nullptr);
            ASSERT_FALSE(item->name.empty());
            ASSERT_EQ(item->path, folder + "/" + item->name);
        }
    }
    stop = true;
    churn.join();
}

}  // namespace
