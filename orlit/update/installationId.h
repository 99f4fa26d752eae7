/// @file
/// The texts by which an update request identifies the computer and the installation, without personal data.
///
/// The computer's identifier text is the operating system's machine identifier (QSysInfo::machineUniqueId():
/// /etc/machine-id or the D-Bus machine id on Linux, the IOPlatformUUID on macOS). Where the system gives
/// none, it is "host:" followed by the computer's host name (QSysInfo::machineHostName()), and "unknown" when
/// that is empty too; each is stable from one run to the next. Only its djb2 hash leaves the computer.
///
/// The installation identifier text is the first 16 bytes of the SHA-256 digest of the computer's identifier
/// text, a zero byte and the module path, written as 32 lower-case hexadecimal digits: stable for one folder
/// on one computer, different for another folder, and telling nothing about either.
///
/// Threads: any thread, at any time; no state is kept.
#pragma once

#include <cstdint>
#include <string>

#include "orlit/orlitUpdateExport.h"

/// The computer's identifier text (see above). Never empty.
ORLIT_UPDATE_EXPORT std::string getComputerIdentifierText();

/// The same text made of the two sources given: the machine identifier if it is not empty, else "host:" and
/// the host name if that is not empty, else "unknown".
///   getComputerIdentifierText("", "lab-3") == "host:lab-3";  getComputerIdentifierText("", "") == "unknown"
ORLIT_UPDATE_EXPORT std::string getComputerIdentifierText(const std::string& machineId,
                                                          const std::string& hostName);

/// The djb2 hash: start from 5381; for each byte, multiply by 33 and add the byte taken as a signed 8-bit
/// value; unsigned 64-bit arithmetic that wraps.
///   getDjb2Hash("") == 5381; getDjb2Hash("a") == 177670; getDjb2Hash("\xff") == 177572
ORLIT_UPDATE_EXPORT uint64_t getDjb2Hash(const std::string& text);

/// The installation identifier text for a computer identifier and a module path (see above).
///   getInstallationIdentifierText("id", "/opt/vesmara").size() == 32
ORLIT_UPDATE_EXPORT std::string getInstallationIdentifierText(const std::string& computerIdentifier,
                                                              const std::string& modulePath);
