#include "orlit/plugin/simExtOrlit.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "orlit/platform/vPlatform.h"
#include "orlit/plugin/aboutText.h"
#include "orlit/plugin/buildRecord.h"
#include "orlit/plugin/editionProfile.h"
#include "orlit/plugin/hostBinding.h"
#include "orlit/plugin/updateCommands.h"

namespace {

// The oldest host that the plug-in starts against: 3.6.3, the version that the refusal message names.
constexpr int kMinimumHostVersionNb = 30603;
// The host's integer parameters read at start.
constexpr int kVersionParameter = 1;
constexpr int kRevisionParameter = 30;
// getcwd's buffer; a longer current folder fails like a library that cannot be opened.
constexpr size_t kFolderBufferSize = 1024;
// String key 9 hands out the update checker's pending message.
constexpr int kUpdateMessageKey = 9;

const char kLoadFailedMessage[] =
    "Error, could not find or correctly load the Vesmara library. Cannot start 'Orlit' plugin.\n";
const char kMissingFunctionsMessage[] =
    "Error, could not find all required functions in the Vesmara library. Cannot start 'Orlit' plugin.\n";
const char kTooOldMessage[] =
    "Sorry, your Vesmara copy is somewhat old, Vesmara 3.6.3 or higher is required. Cannot start 'Orlit' "
    "plugin.\n";

// A caller-owned copy of `text`, or null when memory runs out.
char* newCallerText(const std::string& text) {
    char* copy = new (std::nothrow) char[text.size() + 1];
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Closes the host library after a refused start and forgets everything that pointed into it.
void forgetHostLibrary() {
    unloadSimLibrary(simLib);
    simLib = nullptr;
    clearSimProcAddresses();
}

}  // namespace

ORLIT_EXPORT unsigned char simStart(void*, int) {
    try {
        char folder[kFolderBufferSize];
        if (!VPlatform::readCurrentFolder(folder, sizeof folder)) {
            std::printf("%s", kLoadFailedMessage);
            return 0;
        }
        const std::string path = std::string(folder) + "/" + hostLibraryFileName();
        simLib = loadSimLibrary(path.c_str());
        if (simLib == nullptr) {
            std::printf("%s", kLoadFailedMessage);
            return 0;
        }
        if (getSimProcAddresses(simLib) == 0) {
            std::printf("%s", kMissingFunctionsMessage);
            forgetHostLibrary();
            return 0;
        }
        int versionNb = 0;
        int revisionNb = 0;
        simGetIntegerParameter(kVersionParameter, &versionNb);
        simGetIntegerParameter(kRevisionParameter, &revisionNb);  // read as the host expects; not compared
        if (versionNb >= kMinimumHostVersionNb) {
            acceptUpdateCommands();
            return 1;
        }
        std::printf("%s", kTooOldMessage);
        forgetHostLibrary();
        return 0;
    } catch (...) {
        std::printf("%s", kLoadFailedMessage);
        if (simLib != nullptr)
            forgetHostLibrary();
        return 0;
    }
}

ORLIT_EXPORT void simEnd() {
    // The checker is an object of this library; it must not outlive the library's code, and no command may
    // make a new one once the host is about to unload the library.
    endUpdateCommands();
    if (simLib != nullptr) {
        unloadSimLibrary(simLib);
        simLib = nullptr;
    }
}

ORLIT_EXPORT void* simMessage(int, int*, void*, int*) {
    return nullptr;
}

ORLIT_EXPORT bool orlitPlugin_init(bool xml, int edition, int versionNb, int revisionNb, const char* version,
                                   const char* revision, const char* serialization, const char* compiler,
                                   const char* buildDate, const char* qtVersion) {
    try {
        return initBuildRecord(xml, edition, versionNb, revisionNb, version, revision, serialization,
                               compiler, buildDate, qtVersion);
    } catch (...) {
        return true;
    }
}

ORLIT_EXPORT char* orlitPlugin_getAboutStr(char** title) {
    try {
        if (title != nullptr)
            *title = newCallerText(aboutTitle());
        return newCallerText(aboutText());
    } catch (...) {
        return newCallerText(std::string());
    }
}

ORLIT_EXPORT int orlitPlugin_getIntVal(int key) {
    return profileIntVal(key);
}

ORLIT_EXPORT int orlitPlugin_getIntVal_str(int key, const char* name) {
    return profileIntValStr(key, name);
}

ORLIT_EXPORT bool orlitPlugin_getBoolVal(int key) {
    return profileBoolVal(key);
}

ORLIT_EXPORT bool orlitPlugin_getBoolVal_str(int key, const char* name) {
    return profileBoolValStr(key, name);
}

ORLIT_EXPORT char* orlitPlugin_getStringVal(int key) {
    try {
        if (key == kUpdateMessageKey)
            return newCallerText(takeUpdateMessageForHost());
        return newCallerText(profileStringVal(key));
    } catch (...) {
        return newCallerText(std::string());
    }
}

ORLIT_EXPORT char* orlitPlugin_getStringVal_int(int group, int index) {
    try {
        return newCallerText(profileStringValInt(group, index));
    } catch (...) {
        return newCallerText(std::string());
    }
}
