// The system's byte-string paths: their conversion to Qt's paths, their folder part and the making of
// missing folders, each decided here once for the platform layer and the configuration files. Paths are in
// the local 8-bit encoding (UTF-8 on the target platforms).
//
// A byte path is handed to Qt only when the encoding carries it exactly: Qt would put replacement
// characters in place of bytes that are not valid in the encoding, and so name another file; and the file
// system reads a path only up to a zero byte.
//
//   QString p;
//   VLocalPath::toQtPath("caf\xc3\xa9.txt", p) == true      // "café.txt"
//   VLocalPath::toQtPath("caf\xe9.txt", p) == false         // not valid UTF-8
//
// Threads: any; nothing here keeps state. Nothing throws.
#pragma once

#include <QString>
#include <string>

class VLocalPath {
public:
    // Writes the Qt form of `path` into `qtPath`; false when the local encoding cannot carry the path
    // exactly or the path holds a zero byte (then `qtPath` must not be used).
    static bool toQtPath(const std::string& path, QString& qtPath);

    // The folder in which the entry named by `path` lies, as the system opens it: the text before the last
    // '/', "/" when only slashes stand before it, and "." (the current folder) when the path has no '/' or
    // is empty. Slashes doubled before the name stay (the system reads "a//" as "a").
    //   folderOf("a/b") == "a",   folderOf("/b") == "/",   folderOf("//x") == "/",
    //   folderOf("b") == ".",     folderOf("") == ".",     folderOf("a/") == "a"
    static std::string folderOf(const std::string& path);

    // Makes the folder `folder` and every missing folder above it (mode 0777 less the umask). True when a
    // folder stands at `folder` afterwards; false for an empty text, a path the encoding cannot carry, or
    // when a file is in the way or a folder cannot be made (the folders made so far stay).
    //   makeFolders("out/logs/2027") -> true, and "out", "out/logs", "out/logs/2027" exist
    static bool makeFolders(const std::string& folder);
};
