// The plug-in's exported C entry points, under their plain, undecorated names. They are the only symbols
// that leave libsimExtOrlit.
//
// The host calls them in this order: simStart once after loading the plug-in; if it answered 1,
// orlitPlugin_init once, then any number of queries and simMessage calls in any order; simEnd last. After a
// refused start the host calls nothing more.
//
// Texts: every char* that an entry point returns (or writes through an out-parameter) is a new
// zero-terminated array allocated with new[]; the caller owns it and releases it with delete[]. Texts passed
// in are copied; the caller keeps them. No exception leaves an entry point.
#pragma once

#define ORLIT_EXPORT extern "C" __attribute__((visibility("default")))

// Called once after loading. Loads the host library from the current folder, looks up its entry points and
// checks the host's version; prints one refusal line on standard output when any of that fails. The
// arguments are the host's and are not read. Answers 1 when started, 0 when refused (the host library is
// then closed).
ORLIT_EXPORT unsigned char simStart(void* reservedPointer, int reservedInt);

// Called once, last. Closes the host library.
ORLIT_EXPORT void simEnd();

// Called at any time between simStart and simEnd with a host message; nothing is read. Answers null.
ORLIT_EXPORT void* simMessage(int message, int* auxiliaryData, void* customData, int* replyData);

// Called once after a successful start with the host's description of itself: XML flag, edition (1 Lumo,
// anything else the custom compilation), version and revision numbers, and the version, revision,
// serialization version, compiler, build date and Qt version texts. Prints "orlit: 1". Answers true.
ORLIT_EXPORT bool orlitPlugin_init(bool xmlEnabled, int edition, int versionNb, int revisionNb,
                                   const char* version, const char* revision,
                                   const char* serializationVersion, const char* compiler,
                                   const char* buildDate, const char* qtVersion);

// Called after orlitPlugin_init for the about box. Writes the title through `title` and answers the text;
// the caller owns both arrays and releases each with delete[] (independently of the other).
ORLIT_EXPORT char* orlitPlugin_getAboutStr(char** title);

// Edition profile queries, called after orlitPlugin_init any number of times. Unknown keys get -1, false
// or an empty text. Returned texts belong to the caller (delete[]).
ORLIT_EXPORT int orlitPlugin_getIntVal(int key);
ORLIT_EXPORT int orlitPlugin_getIntVal_str(int key, const char* name);
ORLIT_EXPORT bool orlitPlugin_getBoolVal(int key);
ORLIT_EXPORT bool orlitPlugin_getBoolVal_str(int key, const char* name);
// Key 9 is the update message (see orlitPlugin_run in updateCommands.h); every other key is a profile text.
ORLIT_EXPORT char* orlitPlugin_getStringVal(int key);
ORLIT_EXPORT char* orlitPlugin_getStringVal_int(int group, int index);
