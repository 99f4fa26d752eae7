// VVarious: the module path and the path-text operations.
//
// All operations are static and never throw. Paths are byte strings with '/' as the only separator; a
// backslash is an ordinary byte everywhere except in removePathFinalSlashOrBackslash. (The library and
// process operations of this class are added separately.)
//
//   splitPath_path("data/archive.tar.gz") == "data"
//   splitPath_fileBase("data/archive.tar.gz") == "archive.tar"
#pragma once

#include <string>

class VVarious {
public:
    VVarious() = delete;

    // The process's current folder as it was at the first call, without a final '/' (the root stays "/").
    // Later calls answer the same text even after the current folder changed. When the current folder
    // cannot be read at the first call (it is gone, or its path does not fit 2000 bytes) the answer is "."
    // from then on, so that paths built on it stay relative to the current folder instead of the root.
    // The first call must complete before another thread calls it.
    static std::string getModulePath();

    // Removes one final '/' or backslash, unless the byte before it has its high bit set (it may be part of
    // a multi-byte character).
    //   "dir//" -> "dir/",  "/" -> "",  "\xC3\xA9/" stays unchanged
    static void removePathFinalSlashOrBackslash(std::string& path);

    // The folder part: the text before the last '/' without a final separator; "." when there is no '/',
    // "" for the empty path and for a name directly under the root.
    //   splitPath_path("a//b") == "a",  splitPath_path("/notes.txt") == ""
    static std::string splitPath_path(const std::string& path);

    // The file name: the text after the last '/' (the whole text without one).
    //   splitPath_fileBaseAndExtension("a/b/") == ""
    static std::string splitPath_fileBaseAndExtension(const std::string& path);

    // The file name without its last extension.
    //   splitPath_fileBase(".profile") == ""
    static std::string splitPath_fileBase(const std::string& path);

    // The file name's last extension without the dot; "" when the name has no '.'.
    //   splitPath_fileExtension("archive.tar.gz") == "gz"
    static std::string splitPath_fileExtension(const std::string& path);

    // True for paths beginning with '/' and for Qt resource paths beginning with ':'.
    static bool isAbsolutePath(const std::string& path);

private:
    static std::string retVal;
};
