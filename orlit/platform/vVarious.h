/// @file
/// VVarious: the module path, the path-text operations, shared libraries loaded at run time and programs
/// started without waiting for them.
///
/// All operations are static and never throw. Paths are byte strings with '/' as the only separator; a
/// backslash is an ordinary byte everywhere except in removePathFinalSlashOrBackslash. The library and
/// program operations report failure by a null result or false and print nothing.
///
/// Threads: any thread, once the first call of getModulePath has completed (it records the folder without a
/// lock); a library object is used by one thread at a time.
///
///   splitPath_path("data/archive.tar.gz") == "data"
///   splitPath_fileBase("data/archive.tar.gz") == "archive.tar"
///   QLibrary* lib = VVarious::openLibrary("libm.so.6");
///   auto c = reinterpret_cast<double (*)(double)>(VVarious::resolveLibraryFuncName(lib, "cos"));
///   VVarious::closeLibrary(lib);
#pragma once

#include <string>

#include "orlit/orlitCoreExport.h"

class QLibrary;

/// The module path, path texts, run-time libraries and detached programs, as static operations.
class ORLIT_CORE_EXPORT VVarious {
public:
    VVarious() = delete;

    /// The process's current folder as it was at the first call, without a final '/' (the root stays "/").
    /// Later calls answer the same text even after the current folder changed. When the current folder
    /// cannot be read at the first call (it is gone, or its path does not fit 2000 bytes) the answer is "."
    /// from then on, so that paths built on it stay relative to the current folder instead of the root.
    /// The first call must complete before another thread calls it.
    static std::string getModulePath();

    /// Removes one final '/' or backslash, unless the byte before it has its high bit set (it may be part of
    /// a multi-byte character).
    ///   "dir//" -> "dir/",  "/" -> "",  "\xC3\xA9/" stays unchanged
    static void removePathFinalSlashOrBackslash(std::string& path);

    /// The folder part: the text before the last '/' without a final separator; "." when there is no '/',
    /// "" for the empty path and for a name directly under the root.
    ///   splitPath_path("a//b") == "a",  splitPath_path("/notes.txt") == ""
    static std::string splitPath_path(const std::string& path);

    /// The file name: the text after the last '/' (the whole text without one).
    ///   splitPath_fileBaseAndExtension("a/b/") == ""
    static std::string splitPath_fileBaseAndExtension(const std::string& path);

    /// The file name without its last extension.
    ///   splitPath_fileBase(".profile") == ""
    static std::string splitPath_fileBase(const std::string& path);

    /// The file name's last extension without the dot; "" when the name has no dot.
    ///   splitPath_fileExtension("archive.tar.gz") == "gz"
    static std::string splitPath_fileExtension(const std::string& path);

    /// True for paths beginning with '/' and for Qt resource paths beginning with ':'.
    static bool isAbsolutePath(const std::string& path);

    // ---- Libraries ----

    /// Loads the shared library `name` (UTF-8; a file name searched as the platform loader does, or a path)
    /// and answers a new library object that the caller hands back to closeLibrary, or null when it cannot
    /// be loaded (a null or empty name included); nothing is left behind on failure.
    static QLibrary* openLibrary(const char* name);

    /// Unloads the library and deletes the object; null does nothing.
    static void closeLibrary(QLibrary* lib);

    /// The address of the exported symbol `funcName` in the loaded library, or null for a null library, a
    /// null name or a symbol that the library does not have.
    static void* resolveLibraryFuncName(QLibrary* lib, const char* funcName);

    // ---- Programs ----

    /// Starts a program detached: the caller neither waits for it nor gets a handle. Answers whether it was
    /// started. No shell is involved: the program gets its arguments exactly as split here.
    ///   - `file`: empty gives no program (false); "@name" means `name` as written, a bare name being looked
    ///     up on the executable search path; a name without '/' is taken as "./name", a program in the
    ///     working folder; a name with '/' is taken unchanged, a relative one counting from the working
    ///     folder (never from the caller's).
    ///   - `arguments`: split at runs of spaces and tabs (tt::extractSpaceSeparatedWord); there is no
    ///     quoting, and quotation marks, ';', '|', '$' or a backquote are ordinary bytes of the word that
    ///     holds them.
    ///   - `workingFolder`: the program's current folder; empty (or null) inherits the caller's. The folder
    ///     is opened once and the program enters that very folder: one that does not exist, is a file or
    ///     may not be entered starts nothing (false), and one that is renamed or locked while the start
    ///     runs gives the program in it or nothing, never a program of the same name elsewhere.
    ///   - `showFlag` plays no part.
    /// Null texts count as empty. A program, folder or argument that the local encoding (UTF-8) cannot carry
    /// exactly (bytes that are not valid UTF-8) starts nothing (false): it would reach the system changed.
    /// The arguments are split in time linear in their length. Safe in a multi-threaded process: between
    /// its fork and the exec only async-signal-safe calls run.
    ///   executeExternalApplication("tool", "-a  -b", "/data", 0)   // starts /data/tool with "-a", "-b"
    static bool executeExternalApplication(const char* file, const char* arguments, const char* workingFolder,
                                           int showFlag);

    /// Answers true and places nothing on the clipboard: this layer links no Qt GUI module, which owns the
    /// system clipboard.
    static bool copyTextToClipboard(const char* text);

private:
    static std::string retVal;
};
