/*
 * Converts byte paths to Qt's by a round trip, which makeFolders requires before it touches the
 * disk; folderOf works on bytes alone.
 */
#include "orlit/platform/vLocalPath.h"

#include <QByteArray>
#include <QDir>

bool VLocalPath::toQtPath(const std::string& path, QString& qtPath) {
    qtPath = QString::fromLocal8Bit(path.data(), static_cast<int>(path.size()));
    if (path.find('\0') != std::string::npos)
        return false;
    const QByteArray back = qtPath.toLocal8Bit();
    // The sizes must match first, since compare reads path.size() bytes from `back`.
    return static_cast<size_t>(back.size()) == path.size() &&
           path.compare(0, path.size(), back.constData(), path.size()) == 0;
}

std::string VLocalPath::folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "//x", slash is 1 and the first other character 2; for "//", npos also passes.
    if (path.find_first_not_of('/') >= slash)
        return "/";
    return path.substr(0, slash);
}

bool VLocalPath::makeFolders(const std::string& folder) {
    QString qtFolder;
    // Empty text would survive the round trip, so it is refused separately.
    if (folder.empty() || !toQtPath(folder, qtFolder))
        return false;
    // mkpath answers true when the folder exists already, and false when a file stands in the way.
    return QDir().mkpath(qtFolder) && QDir(qtFolder).exists();
}
