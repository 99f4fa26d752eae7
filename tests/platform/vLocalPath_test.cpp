// The path rules of the platform layer: the folder part of a path, the making of missing folders and the
// conversion to Qt's paths, on real folders of a temporary folder.
#include "orlit/platform/vLocalPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <string>

#include "support/tempFolder.h"

namespace {

TEST(VLocalPath, FolderOf) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        // a name in a folder, and names without one
        {"a/b", "a"},
        {"a/b/c.cfg", "a/b"},
        {"b", "."},
        {"", "."},
        // the root and doubled slashes
        {"/b", "/"},
        {"//x", "/"},
        {"/", "/"},
        {"a//b", "a/"},
        // a path ending in '/': the folder it names is the folder part, the name is empty
        {"a/", "a"},
        {"./x", "."},
        {"\xC3\xA9/t", "\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLocalPath::folderOf(c.path), c.folder) << "path=\"" << c.path << "\"";
}

TEST(VLocalPath, MakeFolders) {
    TempFolder dir;
    dir.write("plain", "x");
    const struct {
        std::string folder;
        bool made;
    } cases[] = {
        {dir.file("a/b/c"), true},    {dir.file("a/b/c"), true},  // existing already
        {dir.path(), true},           {"/", true},
        {dir.file("plain"), false},   {dir.file("plain/sub"), false},
        {dir.file("bad\xFF"), false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLocalPath::makeFolders(c.folder), c.made) << c.folder;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir.file("a/b/c"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("bad\xEF\xBF\xBD"))));
}

}  // namespace
