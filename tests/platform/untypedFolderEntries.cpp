// Linked into a second build of the folder-listing tests with readdir wrapped (GNU ld's --wrap): every
// entry the folder gives then has the type DT_UNKNOWN, as on file systems that do not keep entry types
// (some network, FUSE and older local file systems), and the listing has to look each entry up.
#include <gtest/gtest.h>

#include <dirent.h>

#include <vector>

#include "orlit/platform/vPlatform.h"
#include "support/tempFolder.h"

extern "C" {
dirent* __real_readdir(DIR* stream);

dirent* __wrap_readdir(DIR* stream) {
    dirent* entry = __real_readdir(stream);
    if (entry != nullptr)
        entry->d_type = DT_UNKNOWN;
    return entry;
}
}

// The other tests of this program only mean something if the seam really reports no kinds.
TEST(UntypedFolderEntries, TheSeamReportsNoKinds) {
    TempFolder dir;
    dir.write("file", "x");
    const int folder = VPlatform::openFolder(dir.path().c_str());
    ASSERT_GE(folder, 0);
    std::vector<VPlatform::FolderEntry> entries;
    EXPECT_TRUE(VPlatform::readFolderEntries(folder, entries));
    VPlatform::closeFolder(folder);
    ASSERT_EQ(entries.size(), 3u);  // ".", ".." and "file"
    for (const VPlatform::FolderEntry& entry : entries)
        EXPECT_EQ(entry.kind, VPlatform::EntryKind::unknown) << entry.name;
}
