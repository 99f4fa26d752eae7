/// @file
/// CSimpleUserSettings: single typed questions answered straight from the host's user-settings file.
///
/// The file is "<module path>/system/usrset.txt" (VVarious::getModulePath(), no normalisation), a
/// configuration file as CConfReaderAndWriter reads it. Every look-up reads the whole file anew through a
/// fresh reader and keeps nothing, so an edit is seen by the very next call. Names match exactly and
/// case-sensitively; when a name is defined more than once the last definition counts.
///
/// Error convention: false with the output unchanged for a missing file, a missing setting or a text that
/// does not convert; a file that cannot be read (a folder, a FIFO or a device in its place, which are refused
/// without opening them, so that a look-up never blocks the host's thread) also prints the file-exception
/// line "File exception error: %s\n".
///
/// Threads: any thread, once VVarious::getModulePath() has answered once (its first call must complete before
/// another thread calls it); the look-ups share nothing else.
///
///   usrset.txt: "alpha = true"
///   getBooleanFromFileDirectly("alpha", v) == true, v == true
///   getBooleanFromFileDirectly("Alpha", v) == false
#pragma once

#include <string>

#include "orlit/orlitSettingsExport.h"

/// Look-ups in the host's user-settings file, as static functions; an instance holds nothing.
class ORLIT_SETTINGS_EXPORT CSimpleUserSettings {
public:
    CSimpleUserSettings();
    virtual ~CSimpleUserSettings();

    /// "TRUE" or "FALSE" in any letter case.
    static bool getBooleanFromFileDirectly(const char* varName, bool& varValue);

    /// The whole value is the number (tt::getValidInt): "12abc" fails.
    static bool getIntegerFromFileDirectly(const char* varName, int& varValue);

    /// The whole value is the number (tt::getValidFloat).
    static bool getFloatFromFileDirectly(const char* varName, float& varValue);

    /// The value text as stored.
    static bool getStringFromFileDirectly(const char* varName, std::string& varValue);

    /// The path of the user-settings file: the module path, "/", "system", "/", "usrset.txt".
    static std::string getUserSettingsFilename();
};
