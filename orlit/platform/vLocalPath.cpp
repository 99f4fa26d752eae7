/*
 * Accepts a path only if decoding and re-encoding it restores the same bytes.
 */
#include "orlit/platform/vLocalPath.h"

#include <QByteArray>

bool VLocalPath::toQtPath(const std::string& path, QString& qtPath) {
    qtPath = QString::fromLocal8Bit(path.data(), static_cast<int>(path.size()));
    if (path.find('\0') != std::string::npos)
        return false;
    const QByteArray back = qtPath.toLocal8Bit();
    // In UTF-8, "caf\xe9.txt" has 8 bytes but comes back as 10, U+FFFD taking three.
    return static_cast<size_t>(back.size()) == path.size() &&
           path.compare(0, path.size(), back.constData(), path.size()) == 0;
}
