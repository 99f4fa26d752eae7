// The texts by which an update request identifies the computer and the installation, without personal data.
//
// The computer's identifier text is the operating system's machine identifier (QSysInfo::machineUniqueId():
// /etc/machine-id or the D-Bus machine id on Linux, the IOPlatformUUID on macOS). Where the system gives
// none, it is "host:" followed by the computer's host name (QSysInfo::machineHostName()), and "unknown" when
// that is empty too; each is stable from one run to the next. Only its djb2 hash leaves the computer.
//
// The installation identifier text is the first 16 bytes of the SHA-256 digest of the computer's identifier
// text, a zero byte and the module path, written as 32 lower-case hexadecimal digits: stable for one folder
// on one computer, different for another folder, and telling nothing about either.
//
// Threads: any thread, at any time; no state is kept.
#pragma once

#include <cstdint>
#include <string>

// The computer's identifier text (see above). Never empty.
std::string getComputerIdentifierText();

// The djb2 hash: start from 5381; for each byte, multiply by 33 and add the byte taken as a signed 8-bit
// value; unsigned 64-bit arithmetic that wraps.
//   getDjb2Hash("") == 5381; getDjb2Hash("a") == 177670; getDjb2Hash("\xff") == 177572
uint64_t getDjb2Hash(const std::string& text);

// The installation identifier text for a computer identifier and a module path (see above).
//   getInstallationIdentifierText("id", "/opt/vesmara").size() == 32
std::string getInstallationIdentifierText(const std::string& computerIdentifier,
                                          const std::string& modulePath);
