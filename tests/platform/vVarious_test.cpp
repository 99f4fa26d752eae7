#include "orlit/platform/vVarious.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QString>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orlit/platform/vPlatform.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"
#include "support/unprivileged.h"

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

// ---- Libraries -----------------------------------------------------------------------------------------

// The system's mathematics library, named for this platform.
std::string mathLibraryName() {
    return std::string(VPlatform::sharedLibrarySuffix()) == ".dylib" ? "libm.dylib" : "libm.so.6";
}

TEST(VVariousLibraries, OpenResolveAndCloseASystemLibrary) {
    QLibrary* lib = VVarious::openLibrary(mathLibraryName().c_str());
    ASSERT_NE(lib, nullptr) << mathLibraryName();
    EXPECT_TRUE(lib->isLoaded());
    typedef double (*MathFunction)(double);
    const MathFunction cosine = reinterpret_cast<MathFunction>(VVarious::resolveLibraryFuncName(lib, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(VVarious::resolveLibraryFuncName(lib, "orlit_no_such_symbol"), nullptr);
    EXPECT_EQ(VVarious::resolveLibraryFuncName(lib, ""), nullptr);
    EXPECT_EQ(VVarious::resolveLibraryFuncName(lib, nullptr), nullptr);
    VVarious::closeLibrary(lib);
}

TEST(VVariousLibraries, RefusalsHaveNoEffect) {
    TempFolder dir;
    const std::string notALibrary =
        dir.write(std::string("plain") + VPlatform::sharedLibrarySuffix(), "text");
    const std::string missing = dir.file(std::string("libmissing") + VPlatform::sharedLibrarySuffix());
    const char* names[] = {nullptr, "", "liborlit-no-such-library", missing.c_str(), notALibrary.c_str()};
    StderrCapture errors;
    for (const char* name : names)
        EXPECT_EQ(VVarious::openLibrary(name), nullptr) << "name=" << (name != nullptr ? name : "(null)");
    EXPECT_EQ(VVarious::resolveLibraryFuncName(nullptr, "cos"), nullptr);
    VVarious::closeLibrary(nullptr);
    EXPECT_EQ(errors.finish(), "");
    EXPECT_TRUE(VVarious::copyTextToClipboard("anything"));
    EXPECT_TRUE(VVarious::copyTextToClipboard(nullptr));
}

// ---- External programs
// -------------------------------------------------------------------------------------

// The names in a folder, joined by spaces.
std::string entriesOf(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
        .join(' ')
        .toStdString();
}

// A folder with a program that writes its current folder and then each argument on a line of its own into
// "received.txt" in its current folder (through a temporary name, so that a reader sees all or nothing).
class VVariousPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("work"))));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("bin"))));
        const std::string script =
            "#!/bin/sh\n"
            "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > received.part\n"
            "mv received.part received.txt\n";
        for (const char* place : {"work/tool.sh", "bin/tool.sh"}) {
            const QString path = QString::fromStdString(dir.write(place, script));
            ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner));
        }
    }

    // The folder as the system names it, as pwd -P prints it.
    std::string canonical(const std::string& relative) const {
        return QDir(QString::fromStdString(dir.file(relative))).canonicalPath().toStdString();
    }

    // What the program wrote in `folder`, waiting up to 30 s for it (a loaded machine may be slow to start a
    // program); nothing when nothing came.
    static std::optional<std::string> received(const std::string& folder) {
        const std::string path = folder + "/received.txt";
        QElapsedTimer elapsed;
        elapsed.start();
        while (!QFile::exists(QString::fromStdString(path)) && elapsed.elapsed() < 30000)
            QThread::msleep(5);
        return TempFolder::read(path);
    }

    TempFolder dir;
};

TEST_F(VVariousPrograms, ArgumentsArriveLiterallySplitOnlyAtSpacesAndTabs) {
    const std::string work = canonical("work");
    const char* arguments =
        "-a  -b\t \t;id |cat $(touch${IFS}injected) `touch${IFS}injected` \"two words\" 'x' "
        "a;b|c&&d $HOME \\n \xC3\xA9";
    ASSERT_TRUE(VVarious::executeExternalApplication("tool.sh", arguments, work.c_str(), 1));
    EXPECT_EQ(received(work),
              work +
                  "\n-a\n-b\n;id\n|cat\n$(touch${IFS}injected)\n`touch${IFS}injected`\n\"two\n"
                  "words\"\n'x'\na;b|c&&d\n$HOME\n\\n\n\xC3\xA9\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(work + "/injected")));
}

TEST_F(VVariousPrograms, ProgramTextAndWorkingFolder) {
    const std::string root = canonical("");
    const std::string work = canonical("work");
    const std::string bin = canonical("bin");
    // A name with '/' is taken as it is, relative to the working folder.
    ASSERT_TRUE(VVarious::executeExternalApplication("bin/tool.sh", " \t ", root.c_str(), 0));
    EXPECT_EQ(received(root), root + "\n");
    QFile::remove(QString::fromStdString(root + "/received.txt"));
    // The at sign: the rest as written, here an absolute path.
    ASSERT_TRUE(VVarious::executeExternalApplication(("@" + bin + "/tool.sh").c_str(), "x", root.c_str(), 0));
    EXPECT_EQ(received(root), root + "\nx\n");
    // The at sign and a bare name: found on the executable search path, run in the working folder.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + oldPath);
    const bool started = VVarious::executeExternalApplication("@tool.sh", "found", work.c_str(), 0);
    qputenv("PATH", oldPath);
    ASSERT_TRUE(started);
    EXPECT_EQ(received(work), work + "\nfound\n");
    QFile::remove(QString::fromStdString(work + "/received.txt"));
    // An empty entry of the search path is the current folder, which is then the working folder.
    qputenv("PATH", ":" + oldPath);
    const bool startedHere = VVarious::executeExternalApplication("@tool.sh", "here", work.c_str(), 0);
    qputenv("PATH", oldPath);
    ASSERT_TRUE(startedHere);
    EXPECT_EQ(received(work), work + "\nhere\n");
}

TEST_F(VVariousPrograms, ProgramsThatCannotStartGiveFalse) {
    const std::string work = canonical("work");
    const std::string bin = canonical("bin");
    const std::string plain = dir.write("work/plain.txt", "not a program\n");
    struct Case {
        const char* file;
        std::string workingFolder;
    };
    const Case cases[] = {
        {nullptr, work},
        {"", work},
        {"@", work},
        {"orlit-no-such-tool", work},      // ./orlit-no-such-tool
        {"@orlit-no-such-tool", work},     // not on the search path
        {"tool.sh", bin + "/../no-such"},  // a working folder that does not exist
        {"plain.txt", work},               // not executable
    };
    StderrCapture errors;
    for (const Case& c : cases)
        EXPECT_FALSE(VVarious::executeExternalApplication(c.file, "a b", c.workingFolder.c_str(), 0))
            << "file=" << (c.file != nullptr ? c.file : "(null)") << " folder=" << c.workingFolder;
    EXPECT_EQ(errors.finish(), "");
    // "tool.sh" is in bin/ but the program is looked for in the working folder only.
    EXPECT_FALSE(VVarious::executeExternalApplication("tool.sh", "", canonical("").c_str(), 0));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(work + "/received.txt")));
}

// Entering a folder takes its search permission only: a folder that may be entered but not listed serves
// a user without privileges, one that may not be entered starts nothing.
TEST_F(VVariousPrograms, WorkingFolderNeedsOnlyItsSearchPermission) {
    const std::string work = canonical("work");
    for (const std::string& path : {dir.path(), work, work + "/tool.sh"}) {
        ASSERT_TRUE(giveToUnprivileged(path)) << path;
    }
    struct Case {
        mode_t mode;
        bool starts;
    } const cases[] = {
        {0700, true},
        {0300, true},  // entered and written, not listed
        {0600, false},
        {0000, false},
    };
    for (const Case& c : cases) {
        QFile::remove(QString::fromStdString(work + "/received.txt"));
        ASSERT_EQ(chmod(work.c_str(), c.mode), 0);
        const int result = runUnprivileged(
            [&] { return VVarious::executeExternalApplication("tool.sh", "x", work.c_str(), 0) ? 0 : 1; });
        ASSERT_EQ(chmod(work.c_str(), 0755), 0);
        EXPECT_EQ(result, c.starts ? 0 : 1) << "mode " << std::oct << c.mode;
        if (c.starts) {
            EXPECT_EQ(received(work), work + "\nx\n") << "mode " << std::oct << c.mode;
        }
    }
}

// The caller does not wait for the program, which is no child of the caller: the program here waits for a
// file that the test makes only once the start has returned.
TEST_F(VVariousPrograms, ProgramIsDetached) {
    const std::string work = canonical("work");
    const QString script = QString::fromStdString(
        dir.write("work/waits.sh", "#!/bin/sh\nwhile [ ! -e release ]; do sleep 0.01; done\n: > finished\n"));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner));
    std::future<bool> start = std::async(std::launch::async, [&] {
        return VVarious::executeExternalApplication("waits.sh", "", work.c_str(), 0);
    });
    const bool returned = start.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(work + "/finished")));
    dir.write("work/release", "");
    EXPECT_TRUE(returned) << "the start waited for the program to end";
    EXPECT_TRUE(start.get());
    const std::string finished = work + "/finished";
    for (int waited = 0; access(finished.c_str(), F_OK) != 0 && waited < 30000; waited += 5)
        QThread::msleep(5);
    EXPECT_EQ(access(finished.c_str(), F_OK), 0);
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The program starts with the signal state that a program expects, whatever the caller set: no signal
// blocked, SIGPIPE at its default. A caller that ignores SIGCHLD (and so has no child to wait for) starts
// programs all the same. Linux tells a process's signal state in /proc; grep, a program of its own (a
// shell may set its mask itself), prints it into the standard output it shares with the test.
TEST(VVariousProgramSignals, ProgramGetsDefaultSignalsWhateverTheCallerSet) {
    if (access("/proc/self/status", R_OK) != 0)
        GTEST_SKIP() << "no /proc/self/status";
    TempFolder dir;
    const std::string path = dir.file("signals.txt");
    for (const bool changed : {false, true}) {
        const int output = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(output, 0);
        std::fflush(stdout);
        const int savedStdout = dup(1);
        ASSERT_GE(savedStdout, 0);
        ASSERT_EQ(dup2(output, 1), 1);
        close(output);
        sigset_t blocked;
        sigset_t previousMask;
        sigemptyset(&blocked);
        if (changed)
            sigaddset(&blocked, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
        void (*previousPipe)(int) = signal(SIGPIPE, changed ? SIG_IGN : SIG_DFL);
        void (*previousChild)(int) = signal(SIGCHLD, changed ? SIG_IGN : SIG_DFL);
        const bool started =
            VVarious::executeExternalApplication("@grep", "-E ^Sig(Blk|Ign): /proc/self/status", "", 0);
        signal(SIGCHLD, previousChild);
        signal(SIGPIPE, previousPipe);
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        dup2(savedStdout, 1);
        close(savedStdout);
        ASSERT_TRUE(started) << "changed=" << changed;
        unsigned long long blockedBits = ~0ull;
        unsigned long long ignoredBits = ~0ull;
        int fields = 0;
        for (int waited = 0; fields != 2 && waited < 30000; waited += 5) {
            QThread::msleep(5);
            fields = std::sscanf(TempFolder::read(path).value_or("").c_str(), "SigBlk: %llx\nSigIgn: %llx",
                                 &blockedBits, &ignoredBits);
        }
        ASSERT_EQ(fields, 2) << TempFolder::read(path).value_or("");
        EXPECT_EQ(blockedBits, 0u) << "changed=" << changed;
        EXPECT_EQ(ignoredBits & (1ull << (SIGPIPE - 1)), 0u) << "changed=" << changed;
    }
}

// What must never start: a program of the same name in the caller's folder, when the working folder given
// cannot be used; and the program, folder or argument that Qt would make of bytes that are not UTF-8
// (U+FFFD, written EF BF BD). Each decoy writes its mark into "marks/"; after the refused starts, a program
// that may start runs and is waited for, so that a decoy started before it would have had its time too.
class VVariousRefusedStarts : public VVariousPrograms {
protected:
    void SetUp() override {
        VVariousPrograms::SetUp();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("marks"))));
        marks = canonical("marks");
        for (const char* place : {"caller", "bin", "work\xEF\xBF\xBD"})
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file(place))));
        plantDecoy("caller/tool.sh", "caller");
        plantDecoy("bin/\xEF\xBF\xBD", "replacement-name");
        plantDecoy("work\xEF\xBF\xBD/tool.sh", "replacement-folder");
    }

    void plantDecoy(const std::string& place, const std::string& mark) {
        const QString path =
            QString::fromStdString(dir.write(place, "#!/bin/sh\necho ran > '" + marks + "/" + mark + "'\n"));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner));
    }

    std::string marks;
};

TEST_F(VVariousRefusedStarts, NothingStartsAndNoDecoyRuns) {
    const std::string work = canonical("work");
    const std::string plain = dir.write("plain.txt", "a file, not a folder\n");
    struct Case {
        const char* what;
        std::string file;
        std::string arguments;
        std::string folder;
    };
    const Case cases[] = {
        // the working folder cannot be used: "./tool.sh" must not be the caller's
        {"missing working folder", "tool.sh", "", canonical("") + "/no-such-folder"},
        {"working folder that is a file", "tool.sh", "", plain},
        // bytes that are not UTF-8
        {"program name", "bin/\xFF", "", canonical("")},
        {"working folder", "tool.sh", "", canonical("") + "/work\xFF"},
        {"argument", "tool.sh", "a \xFF b", work},
        {"long argument", "tool.sh", std::string(252, 'x') + "\xFF", work},
        {"argument cut in a character", "tool.sh", "caf\xC3", work},
    };
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(canonical("caller"))));
    for (const Case& c : cases)
        EXPECT_FALSE(
            VVarious::executeExternalApplication(c.file.c_str(), c.arguments.c_str(), c.folder.c_str(), 0))
            << c.what;
    // the control: the same caller starts a program that may start, and sees it run
    const bool started = VVarious::executeExternalApplication("tool.sh", "done", work.c_str(), 0);
    QDir::setCurrent(previous);
    ASSERT_TRUE(started);
    EXPECT_EQ(received(work), work + "\ndone\n");
    QThread::msleep(200);
    EXPECT_EQ(entriesOf(marks), "");
}

// A working folder that changes under the starts: a thread of the test process (root) takes the folder's
// search permission away and gives it back, and renames the folder away and back, while programs "tool" are
// started in it from a caller's folder that holds a decoy "tool" of its own. Each start must run the
// folder's tool in that very folder, or start nothing: the decoy never runs. The folder's tool is a copy of
// touch and leaves the mark it is given; the decoy leaves that mark plus ".decoy". The permission bites only
// for a user without privileges (root may enter any folder), a folder renamed away for every user.
class VVariousChangingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* place : {"work", "caller", "marks"})
            ASSERT_EQ(mkdir(dir.file(place).c_str(), 0755), 0) << place;
        work = dir.file("work");
        marks = dir.file("marks");
        caller = dir.file("caller");
        ASSERT_TRUE(QFile::copy("/usr/bin/touch", QString::fromStdString(work + "/tool")));
        dir.write("caller/tool", "#!/bin/sh\ntouch \"$1.decoy\"\n");
        for (const std::string& path : {dir.path(), work, marks, caller, work + "/tool", caller + "/tool"}) {
            ASSERT_TRUE(giveToUnprivileged(path)) << path;
        }
        ASSERT_EQ(chmod((work + "/tool").c_str(), 0755), 0);
        ASSERT_EQ(chmod((caller + "/tool").c_str(), 0755), 0);
    }

    void TearDown() override {
        stopChanging();
        chmod(work.c_str(), 0755);
    }

    // Changes the folder on a thread of its own until stopChanging, in steps of 50 to 800 µs.
    void startChanging() {
        changer = std::thread([this] {
            const std::string away = work + ".away";
            unsigned pause = 1;
            for (unsigned step = 0; !stop.load(); ++step) {
                if (step % 4 == 0)
                    chmod(work.c_str(), 0600);
                else if (step % 4 == 1)
                    chmod(work.c_str(), 0755);
                else if (step % 4 == 2)
                    rename(work.c_str(), away.c_str());
                else
                    rename(away.c_str(), work.c_str());
                pause = pause * 1103515245u + 12345u;
                usleep(50 + (pause >> 16) % 750);
            }
            rename(away.c_str(), work.c_str());
            chmod(work.c_str(), 0755);
        });
    }

    void stopChanging() {
        stop.store(true);
        if (changer.joinable())
            changer.join();
    }

    // The names in `folder` that end (or do not end) in ".decoy".
    static int countMarks(const std::string& folder, bool decoys) {
        int count = 0;
        DIR* stream = opendir(folder.c_str());
        if (stream == nullptr)
            return -1;
        while (const dirent* entry = readdir(stream)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const bool decoy = name.size() > 6 && name.compare(name.size() - 6, 6, ".decoy") == 0;
            count += decoy == decoys ? 1 : 0;
        }
        closedir(stream);
        return count;
    }

    // From the caller's folder, starts `count` tools in the working folder; then waits for the mark of each
    // start that answered true and looks for decoys. Uses no Qt and no thread, so that it also runs in a
    // child forked from this test. Answers 0 when all held, as runUnprivileged's bodies do.
    int startFromTheCallersFolder(int count) const {
        ChildReport report;
        char previous[4096];
        report.expect(getcwd(previous, sizeof previous) != nullptr && chdir(caller.c_str()) == 0,
                      "cannot move into the caller's folder");
        int started = 0;
        unsigned pause = 7;
        for (int i = 0; i < count; ++i) {
            const std::string mark = marks + "/" + std::to_string(i);
            started += VVarious::executeExternalApplication("tool", mark.c_str(), work.c_str(), 0) ? 1 : 0;
            // A refused start is quick: without a pause most starts would fall in the folder's bad phases.
            pause = pause * 1103515245u + 12345u;
            usleep((pause >> 16) % 600);
        }
        report.expect(chdir(previous) == 0, "cannot move back");
        // A loaded machine may be slow to run what was started.
        for (int waited = 0; countMarks(marks, false) < started && waited < 30000; waited += 5)
            usleep(5000);
        usleep(200000);  // time for a decoy started late to leave its mark
        const int ran = countMarks(marks, false);
        const int decoys = countMarks(marks, true);
        report.expect(ran == started, std::to_string(started) + " starts answered true but " +
                                          std::to_string(ran) + " tools ran in the working folder");
        report.expect(decoys == 0, std::to_string(decoys) + " of " + std::to_string(count) +
                                       " starts ran the caller's decoy");
        return report.result();
    }

    TempFolder dir;
    std::string work;
    std::string marks;
    std::string caller;
    std::atomic<bool> stop{false};
    std::thread changer;
};

TEST_F(VVariousChangingFolder, AsThisUserTheDecoyNeverRuns) {
    startChanging();
    EXPECT_EQ(startFromTheCallersFolder(150), 0);
}

TEST_F(VVariousChangingFolder, WithoutPrivilegesTheDecoyNeverRuns) {
    startChanging();
    // The child starts from the test's own folder, which it was given: the folder this test runs in may lie
    // where the child cannot come back to (a tree in root's home, mode 0700).
    EXPECT_EQ(runUnprivileged([this] {
                  if (chdir(dir.path().c_str()) != 0) {
                      std::fputs("cannot move into the test's folder\n", stderr);
                      return 2;
                  }
                  return startFromTheCallersFolder(150);
              }),
              0);
}

}  // namespace
