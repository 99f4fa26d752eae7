// VPlatform's loader: a library that is kept loaded stays in the process after its last handle is closed,
// while one that is not kept leaves with it. The signals a started program begins with. And the answers of
// the seam to arguments it cannot use.
#include "orlit/platform/vPlatform.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>

#include "support/tempFolder.h"
#include "support/unprivileged.h"

namespace {

// Whether `address` still lies in a loaded library.
bool isMapped(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0;
}

TEST(VPlatformLibraries, KeptLibraryOutlivesItsLastHandle) {
    // Two different files, so that the one kept loaded cannot hide the unloading of the other.
    struct Case {
        const char* path;
        bool keep;
    } const cases[] = {
        {ORLIT_TEST_LIBRARY_A, false},
        {ORLIT_TEST_LIBRARY_B, true},
    };
    for (const Case& c : cases) {
        void* library = VPlatform::openLibrary(c.path);
        ASSERT_NE(library, nullptr) << c.path;
        const void* symbol = VPlatform::findSymbol(library, "simRunSimulator");
        ASSERT_NE(symbol, nullptr) << c.path;
        if (c.keep) {
            EXPECT_TRUE(VPlatform::keepLibraryLoaded(symbol)) << c.path;
        }
        EXPECT_EQ(VPlatform::closeLibrary(library), 0) << c.path;
        EXPECT_EQ(isMapped(symbol), c.keep) << c.path;
        void* again = dlopen(c.path, RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_EQ(again != nullptr, c.keep) << c.path;
        if (again != nullptr)
            dlclose(again);
    }
}

TEST(VPlatformLibraries, KeepingAnAddressOutsideEveryLibraryFails) {
    int onTheStack = 0;
    EXPECT_FALSE(VPlatform::keepLibraryLoaded(nullptr));
    EXPECT_FALSE(VPlatform::keepLibraryLoaded(&onTheStack));
}

// The current folder is written only into a buffer that exists; a caller that went on after a wrong true
// would read bytes never written.
TEST(VPlatformFolders, CurrentFolderNeedsABuffer) {
    char buffer[4096];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_FALSE(VPlatform::readCurrentFolder(nullptr, sizeof buffer));
    EXPECT_FALSE(VPlatform::readCurrentFolder(buffer, 0));
    EXPECT_EQ(buffer[0], 'x');
    char expected[4096];
    ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
    ASSERT_TRUE(VPlatform::readCurrentFolder(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), std::string(expected));
    // one byte short of the terminating zero
    EXPECT_FALSE(VPlatform::readCurrentFolder(buffer, std::string(expected).size()));
}

TEST(VPlatformFolders, FoldersThatCannotBeOpenedGiveMinusOne) {
    TempFolder dir;
    const std::string file = dir.write("plain.txt", "a file\n");
    const char* const paths[] = {nullptr, "", "/orlit-no-such-folder", file.c_str()};
    for (int (*open)(const char*) : {&VPlatform::openFolder, &VPlatform::openFolderToSearch}) {
        for (const char* path : paths) {
            const int folder = open(path);
            EXPECT_EQ(folder, -1) << "path=" << (path != nullptr ? path : "(null)");
            VPlatform::closeFolder(folder);
        }
        const int folder = open(dir.path().c_str());
        EXPECT_GE(folder, 0);
        VPlatform::closeFolder(folder);
    }
}

// A folder that may be entered but not read opens to be searched, not to be listed (for a user without
// privileges; root reads every folder).
TEST(VPlatformFolders, SearchOnlyFolderOpensToBeSearched) {
    TempFolder dir;
    const std::string folder = dir.file("searchOnly");
    ASSERT_EQ(mkdir(folder.c_str(), 0311), 0);
    ASSERT_TRUE(giveToUnprivileged(dir.path()));
    ASSERT_TRUE(giveToUnprivileged(folder));
    EXPECT_EQ(runUnprivileged([&] {
                  ChildReport report;
                  const int listing = VPlatform::openFolder(folder.c_str());
                  report.expect(listing == -1, "opened for listing");
                  VPlatform::closeFolder(listing);
                  const int searching = VPlatform::openFolderToSearch(folder.c_str());
                  report.expect(searching >= 0, "not opened to be searched");
                  report.expect(searching < 0 || fchdir(searching) == 0, "not entered");
                  VPlatform::closeFolder(searching);
                  return report.result();
              }),
              0);
}

// A caller that ignores signals (a shell started with nohup, a daemon that ignores SIGCHLD) and blocks
// some: the program it starts has every signal's default disposition and an empty mask, as it would from
// a fresh shell, so that kill -TERM stops it and it sees the status of its own children. The program
// reports what it began with from /proc (Linux; elsewhere the test is skipped).
TEST(VPlatformPrograms, StartWithDefaultSignalsAndAnEmptyMask) {
    if (!QFile::exists("/proc/self/status"))
        GTEST_SKIP() << "no /proc to read a program's signals from";
    TempFolder dir;
    const std::string report = dir.file("signals.txt");
    std::fflush(stdout);
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        for (const int ignored : {SIGHUP, SIGINT, SIGQUIT, SIGCHLD, SIGTERM, SIGUSR2})
            ::signal(ignored, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigaddset(&blocked, SIGTERM);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        const std::string script = "grep -E '^Sig(Ign|Blk)' /proc/self/status > " + report + ".part && mv " +
                                   report + ".part " + report;
        _exit(VPlatform::startDetachedProgram("/bin/sh", {"-c", "exec sh -c \"" + script + "\""},
                                              dir.path().c_str())
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(caller, &status, 0), caller);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program did not start";
    // The program runs on its own; its report comes within seconds, even on a busy machine.
    for (int i = 0; i < 600 && !QFile::exists(QString::fromStdString(report)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(TempFolder::read(report), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

}  // namespace
