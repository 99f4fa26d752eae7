/*
 * Keeps the host's self-description in plain globals that one init call overwrites together, with
 * the texts copied so that the record does not depend on the caller's buffers.
 */
#include "orlit/plugin/buildRecord.h"

#include <cstdio>

bool xmlEnabled = false;
int simFlavor = kCustomFlavor;
int programVersionNb = 0;
int programRevisionNb = 0;
std::string programVersion;
std::string programRevision;
std::string serializationVersion;
std::string compilerStr;
std::string buildDateStr;
std::string qtVersionStr;

namespace {

// The host promises valid texts; a null one is taken as empty rather than read through.
std::string copyText(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

bool initBuildRecord(bool xml, int edition, int versionNb, int revisionNb, const char* version,
                     const char* revision, const char* serialization, const char* compiler,
                     const char* buildDate, const char* qtVersion) {
    xmlEnabled = xml;
    // From here on simFlavor holds one of two values, so a test for "not custom" and a test for
    // "Lumo" agree.
    simFlavor = edition == kLumoFlavor ? kLumoFlavor : kCustomFlavor;
    std::printf("orlit: %i\n", 1);

    programVersionNb = versionNb;
    programRevisionNb = revisionNb;
    programVersion = copyText(version);
    programRevision = copyText(revision);
    // The match is exact: 40001 fails just as 39999 does. Only the version number and its text are
    // replaced; the revision keeps what the host gave.
    if (programVersionNb != kMatchingHostVersionNb) {
        std::printf("Error: mismatch with simExtOrlit plugin.\n");
        programVersionNb = 0;
        programVersion = "0.0.0";
    }

    serializationVersion = copyText(serialization);
    compilerStr = copyText(compiler);
    buildDateStr = copyText(buildDate);
    qtVersionStr = copyText(qtVersion);
    return true;
}
