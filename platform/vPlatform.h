// The one seam between the system and the operating system.
//
// Every call that differs between Linux and macOS (dynamic loading, the current folder, the wall clock,
// thread scheduling) goes through VPlatform; the rest of the code base uses no platform headers and no
// #ifdef of its own. The POSIX implementation is in vPlatform_posix.cpp, with the few Linux/macOS
// differences in one marked block there.
//
// Error convention: functions answer null, false or -1 on failure and never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VPlatform {
public:
    // What a folder entry is, as the folder itself or a look-up tells it.
    enum class EntryKind {
        unknown,  // the folder did not tell; look the entry up
        file,     // a regular file
        folder,
        symlink,
        other,  // a socket, pipe or device
    };

    // One entry of a folder listing: its name as the file system holds it, and its kind as the folder tells
    // it (a symlink is reported as such, not as what it points to).
    struct FolderEntry {
        std::string name;
        EntryKind kind = EntryKind::unknown;
    };

    // What a look-up of one entry tells.
    struct EntryStatus {
        EntryKind kind = EntryKind::unknown;
        int64_t modificationSeconds =
            0;  // last modification, whole seconds since 1970-01-01 UTC, rounded down
    };

    // File name suffix of shared libraries: ".so" on Linux, ".dylib" on macOS.
    static const char* sharedLibrarySuffix();

    // The host library's file name: "libvesmara.so" on Linux, "libvesmara.dylib" on macOS.
    static std::string hostLibraryFileName();

    // Opens a shared library with the platform loader, lazy binding (RTLD_LAZY) and no other flag.
    // Answers the handle, or null when the file is missing or cannot be loaded.
    static void* openLibrary(const char* path);

    // The address of the exported symbol `name` in an open library, or null.
    static void* findSymbol(void* library, const char* name);

    // Closes a library handle; answers the platform loader's result (0 on success). A null handle gives -1.
    static int closeLibrary(void* library);

    // Writes the process's current folder, zero-terminated, into `buffer` of `size` bytes.
    // Answers false (and leaves the buffer unspecified) when the folder cannot be read or does not fit.
    static bool readCurrentFolder(char* buffer, size_t size);

    // The wall clock as seconds and microseconds since 1970-01-01 00:00:00 UTC (gettimeofday).
    // Answers false when the clock cannot be read.
    static bool readWallClock(int64_t& seconds, int32_t& microseconds);

    // Gives up the rest of the calling thread's time slice.
    static void yieldThread();

    // Suspends the calling thread for the given number of microseconds.
    static void sleepMicroseconds(uint32_t microseconds);

    // The last modification time of the entry at `path` (a symlink is followed) in whole seconds since
    // 1970-01-01 00:00:00 UTC, rounded down. Answers false when the entry cannot be examined.
    static bool readModificationTime(const char* path, int64_t& seconds);

    // Opens the folder at `path` for look-ups of its entries by name (readModificationTimeAt) and answers its
    // descriptor, or -1 when `path` is null, missing, not a folder or cannot be opened. Close it with
    // closeFolder. The descriptor is not inherited by launched programs.
    static int openFolder(const char* path);

    // As readModificationTime for the entry `name` of the open folder `folder` (from openFolder): one look-up
    // of a single name instead of a walk along the whole path. Answers false for a folder of -1 or a null
    // name, and when the entry cannot be examined.
    //   int f = VPlatform::openFolder("configs");
    //   VPlatform::readModificationTimeAt(f, "a.txt", seconds);  // as readModificationTime("configs/a.txt")
    static bool readModificationTimeAt(int folder, const char* name, int64_t& seconds);

    // Appends every entry of the open folder `folder` (from openFolder), "." and ".." included, in the order
    // the file system gives them, to `entries`; the folder's descriptor stays open and unmoved. Answers false
    // (with the entries read so far appended) when the folder cannot be read.
    static bool readFolderEntries(int folder, std::vector<FolderEntry>& entries);

    // Looks up the entry `name` of the open folder `folder`: with `followSymlink` a symlink is followed and
    // its target described, otherwise the entry itself. Answers false when the entry cannot be examined
    // (also for a folder of -1 or a null name); `status` is then unchanged.
    //   examineEntryAt(f, "link-to-dir", true, s)  -> s.kind == EntryKind::folder
    //   examineEntryAt(f, "link-to-dir", false, s) -> s.kind == EntryKind::symlink
    static bool examineEntryAt(int folder, const char* name, bool followSymlink, EntryStatus& status);

    // Closes a descriptor from openFolder; -1 is ignored.
    static void closeFolder(int folder);
};
