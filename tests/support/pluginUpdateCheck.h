// What the tests that drive the update check through the plug-in (in-process, or through orlit-host) share:
// the fixture server's answer of a newer version, the message the host then gets, and a reading of the state
// file's last check time.
#pragma once

#include <QDateTime>
#include <cmath>
#include <cstring>
#include <string>

#include "support/tempFolder.h"

// The path of the update answer on the server.
const char* const kUpdateAnswerPath = "/lastVesmaraVersion.txt";
// An answer naming version 4.1.0, revision 0, with one change note; the tests' host runs 4.0.0.
const char* const kNewVersionAnswer = "last: 40100 rev0\nchange faster\n";
// The message for the host (string key 9) after kNewVersionAnswer, from a plug-in whose maker's web address
// is `makerWebAddress`.
inline std::string newVersionMessage(const std::string& makerWebAddress) {
    return "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in that "
           "version:\nfaster\n\nPlease visit " +
           makerWebAddress + " to download the last Vesmara version.";
}
// The line printed when a check is sent.
const std::string kCheckingLine = "Checking for an updated Vesmara version...\n";

// The last check time in the state file at `path` (two little-endian floats), or -1 without a valid file.
inline float lastCheckTime(const std::string& path) {
    const std::string bytes = TempFolder::read(path).value_or("");
    if (bytes.size() != 8)
        return -1.0f;
    float t = 0.0f;
    std::memcpy(&t, bytes.data(), 4);
    return t;
}

// True for a time within ten minutes of the clock.
inline bool isAboutNow(float t) {
    return std::fabs(t - static_cast<float>(QDateTime::currentSecsSinceEpoch())) < 600;
}
