// The host's build record: the description of itself that the host hands over once, after a successful
// start, through orlitPlugin_init. Every later query (the about text, the edition profile, the update check)
// reads it; nothing but initBuildRecord writes it.
//
// The variables exist from the moment the plug-in is loaded, with the values given below.
#pragma once

#include <string>

// Whether the host reads scene and model files written as XML. false at load.
extern bool xmlEnabled;
// The edition: -1 the custom compilation, 1 the educational edition Lumo. -1 at load.
extern int simFlavor;
// The host's version number (major * 10000 + minor * 100 + patch; 40000 is 4.0.0), or 0 after a
// mismatch. 0 at load.
extern int programVersionNb;
// The host's revision number. 0 at load.
extern int programRevisionNb;
// The host's version text ("0.0.0" after a mismatch), revision text, serialization version, compiler, build
// date and Qt version texts. Empty at load.
extern std::string programVersion;
extern std::string programRevision;
extern std::string serializationVersion;
extern std::string compilerStr;
extern std::string buildDateStr;
extern std::string qtVersionStr;

// The only edition the system knows besides the custom compilation.
constexpr int kLumoFlavor = 1;
constexpr int kCustomFlavor = -1;
// The one host version this plug-in was built for; any other is a mismatch.
constexpr int kMatchingHostVersionNb = 40000;

// Fills the record (the work of orlitPlugin_init) and prints "orlit: 1\n". Edition 1 selects Lumo, every
// other value the custom compilation. A version number other than 40000 prints
// "Error: mismatch with simExtOrlit plugin.\n" and is recorded as 0 with the text "0.0.0"; the call still
// succeeds. The texts are copied; a null text is taken as empty. Answers true.
//   initBuildRecord(false, 5, 40000, 1, "4.0.0", "(rev. 1)", "22", "GCC", "Mar 14 2020", "5.15.8")
//       -> simFlavor == -1, programVersion == "4.0.0"
bool initBuildRecord(bool xml, int edition, int versionNb, int revisionNb, const char* version,
                     const char* revision, const char* serialization, const char* compiler,
                     const char* buildDate, const char* qtVersion);
