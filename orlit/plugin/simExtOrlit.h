/// @file
/// The plug-in's C interface: the exported entry points under their plain, undecorated names. They are the
/// only symbols that leave libsimExtOrlit. A host (and every test that loads the plug-in) takes the
/// entry points' types from this header and finds them with OrlitPluginEntryPoints below.
///
/// The host calls them in this order: simStart once after loading the plug-in; if it answered 1,
/// orlitPlugin_init once, then any number of queries, run commands and simMessage calls in any order; simEnd
/// last. Before a successful simStart and after simEnd, orlitPlugin_run does nothing.
///
/// Texts: every char* that an entry point returns (or writes through an out-parameter) is a new
/// zero-terminated array allocated with new[]; the caller owns it and releases it with delete[]. Texts passed
/// in are copied; the caller keeps them. No exception leaves an entry point.
///
/// Threads: the host's thread that loaded the plug-in and runs its Qt event loop, only; the plug-in's state
/// has no lock.
#pragma once

/// The linkage of the entry points: C linkage from C++, so that they keep their plain names.
#ifdef __cplusplus
#define ORLIT_EXTERN_C extern "C"
#else
#include <stdbool.h>
#define ORLIT_EXTERN_C
#endif
/// Marks an entry point: C linkage and default visibility, so that it leaves the library, which hides
/// everything else.
#define ORLIT_EXPORT ORLIT_EXTERN_C __attribute__((visibility("default")))

/// The host library's file name without the platform's shared-library suffix (".so", ".dylib"): simStart
/// opens "<current folder>/libvesmara<suffix>".
#define ORLIT_HOST_LIBRARY_BASE_NAME "libvesmara"

/// Called once after loading. Loads the host library from the current folder, looks up its entry points and
/// checks the host's version; prints one refusal line on standard output when any of that fails. The
/// arguments are the host's and are not read. Answers 1 when started, 0 when refused (the host library is
/// then closed).
ORLIT_EXPORT unsigned char simStart(void* reservedPointer, int reservedInt);

/// Called once, last. Ends the update checker and closes the host library.
ORLIT_EXPORT void simEnd(void);

/// Called at any time between simStart and simEnd with a host message; nothing is read. Answers null.
ORLIT_EXPORT void* simMessage(int message, int* auxiliaryData, void* customData, int* replyData);

/// Called once after a successful start with the host's description of itself: XML flag, edition (1 Lumo,
/// anything else the custom compilation), version and revision numbers, and the version, revision,
/// serialization version, compiler, build date and Qt version texts. Prints "orlit: 1". Answers true.
ORLIT_EXPORT bool orlitPlugin_init(bool xmlEnabled, int edition, int versionNb, int revisionNb,
                                   const char* version, const char* revision,
                                   const char* serializationVersion, const char* compiler,
                                   const char* buildDate, const char* qtVersion);

/// Called after orlitPlugin_init for the about box. Writes the title through `title` and answers the text;
/// the caller owns both arrays and releases each with delete[] (independently of the other).
ORLIT_EXPORT char* orlitPlugin_getAboutStr(char** title);

/// @name Edition profile queries
/// Called after orlitPlugin_init any number of times. Unknown keys get -1, false or an empty text. Returned
/// texts belong to the caller (delete[]).
///@{

/// The profile's number under `key`; -1 for an unknown key.
ORLIT_EXPORT int orlitPlugin_getIntVal(int key);
/// The profile's number under `key` for the file name `name`, such as its file kind by its extension; -1
/// for an unknown key.
ORLIT_EXPORT int orlitPlugin_getIntVal_str(int key, const char* name);
/// The profile's flag under `key`; false for an unknown key.
ORLIT_EXPORT bool orlitPlugin_getBoolVal(int key);
/// The profile's flag under `key` for the file name `name`, such as whether it names a model file; false for
/// an unknown key.
ORLIT_EXPORT bool orlitPlugin_getBoolVal_str(int key, const char* name);
/// The text under `key`: key 9 is the update checker's message, handed out once (later calls answer the
/// empty text until a new message is set aside); every other key is a profile text.
ORLIT_EXPORT char* orlitPlugin_getStringVal(int key);
/// The file extension at `index`, without its dot, of the scene files (group 1) or the model files (group 2)
/// that the host offers; the empty text for an unknown group or index.
ORLIT_EXPORT char* orlitPlugin_getStringVal_int(int group, int index);
///@}

/// Run commands, called after orlitPlugin_init; only Lumo (edition 1) has an update checker:
///   4  create the update checker (a second 4 replaces the first one, which is deleted as by command 5)
///   5  delete the update checker; a request still pending counts as a check (its time is recorded)
///   6  check for an update if a day has passed since the last check (no second request while one is
///      pending)
/// Any other command, every command in the custom compilation, and every command before a successful
/// simStart or after simEnd does nothing. The host's thread must run a Qt event loop between command 6 and
/// the reply; no command waits for the network. No result.
ORLIT_EXPORT void orlitPlugin_run(int command);

#ifdef __cplusplus
/// The entry points of a loaded plug-in, as pointers of the exported functions' own types.
///   OrlitPluginEntryPoints plugin;
///   const char* missing = findOrlitPluginEntryPoints(library, &VPlatform::findSymbol, plugin);
///   if (missing == nullptr) plugin.simStart(nullptr, 0);
struct OrlitPluginEntryPoints {
#define ORLIT_PLUGIN_ENTRY(name) decltype(&::name) name = nullptr;
#include "orlit/plugin/pluginEntryPoints.inc"
#undef ORLIT_PLUGIN_ENTRY
};

/// Fills every member of `entries` with `find(library, name)`. Answers null when all were found, else the
/// first missing name in the list's order (its member is null).
template <typename Finder>
const char* findOrlitPluginEntryPoints(void* library, Finder find, OrlitPluginEntryPoints& entries) {
    const char* missing = nullptr;
#define ORLIT_PLUGIN_ENTRY(name)                                              \
    entries.name = reinterpret_cast<decltype(&::name)>(find(library, #name)); \
    if (entries.name == nullptr && missing == nullptr)                        \
        missing = #name;
#include "orlit/plugin/pluginEntryPoints.inc"
#undef ORLIT_PLUGIN_ENTRY
    return missing;
}
#endif
