// VPlatform's loader: a library that is kept loaded stays in the process after its last handle is closed,
// while one that is not kept leaves with it. And the answers of the seam to arguments it cannot use.
#include "orlit/platform/vPlatform.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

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

}  // namespace
