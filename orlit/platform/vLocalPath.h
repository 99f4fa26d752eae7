// Conversions between the system's byte-string paths and Qt's paths, in the local 8-bit encoding (UTF-8
// on the target platforms).
//
// A byte path is handed to Qt only when the encoding carries it exactly: Qt would put replacement
// characters in place of bytes that are not valid in the encoding, and so name another file; and the file
// system reads a path only up to a zero byte.
//
//   QString p;
//   VLocalPath::toQtPath("caf\xc3\xa9.txt", p) == true      // "café.txt"
//   VLocalPath::toQtPath("caf\xe9.txt", p) == false         // not valid UTF-8
#pragma once

#include <QString>
#include <string>

class VLocalPath {
public:
    // Writes the Qt form of `path` into `qtPath`; false when the local encoding cannot carry the path
    // exactly or the path holds a zero byte (then `qtPath` must not be used).
    static bool toQtPath(const std::string& path, QString& qtPath);
};
