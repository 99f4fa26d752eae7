/*
 * Turns the machine id, or a fallback, into a computer text, which callers can hash or combine
 * with a module path into an installation text.
 */
#include "orlit/update/installationId.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QSysInfo>

std::string getComputerIdentifierText() {
    const QByteArray machineId = QSysInfo::machineUniqueId();
    return getComputerIdentifierText(machineId.toStdString(),
                                     machineId.isEmpty() ? QSysInfo::machineHostName().toStdString() : "");
}

std::string getComputerIdentifierText(const std::string& machineId, const std::string& hostName) {
    if (!machineId.empty())
        return machineId;
    // The prefix keeps a host name distinct from an equal machine id.
    if (!hostName.empty())
        return "host:" + hostName;
    return "unknown";
}

uint64_t getDjb2Hash(const std::string& text) {
    uint64_t hash = 5381;
    // Sign extension makes the result independent of whether plain char is signed: 0xff adds -1,
    // giving 5381 * 33 - 1 = 177572.
    for (char c : text)
        hash = hash * 33 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    return hash;
}

std::string getInstallationIdentifierText(const std::string& computerIdentifier,
                                          const std::string& modulePath) {
    QByteArray input(computerIdentifier.data(), static_cast<int>(computerIdentifier.size()));
    // Without this separator, "ab" with "c" and "a" with "bc" would give the same digest.
    input.append('\0');
    input.append(modulePath.data(), static_cast<int>(modulePath.size()));
    return QCryptographicHash::hash(input, QCryptographicHash::Sha256).left(16).toHex().toStdString();
}
