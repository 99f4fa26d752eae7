// VPlatform's loader: a library that is kept loaded stays in the process after its last handle is closed,
// while one that is not kept leaves with it.
#include "orlit/platform/vPlatform.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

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

}  // namespace
