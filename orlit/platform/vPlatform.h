// The one seam between the system and the operating system.
//
// Every call that differs between Linux and macOS (dynamic loading, the current folder, the wall clock,
// threads and their scheduling) goes through VPlatform; the rest of the code base uses no platform headers
// and no `#ifdef` of its own. The POSIX implementation is in vPlatform_posix.cpp, with the few Linux/macOS
// differences in one marked block there.
//
// Error convention: functions answer null, false or -1 on failure and never throw.
//
// Threads: any thread, at any time; VPlatform keeps no state (a descriptor or library handle is used as the
// system allows it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The operating system's calls that differ between Linux and macOS, as static functions.
class VPlatform {
public:
    // What a folder entry is, as the folder itself or a look-up tells it.
    enum class EntryKind {
        unknown,  // the folder did not tell (look the entry up), or the entry cannot be examined
        missing,  // nothing stands at the path (entryKind only)
        file,     // a regular file
        folder,
        symlink,
        other,  // a socket, pipe or device
    };

    // One entry of a folder listing: its name as the file system holds it, and its kind as the folder tells
    // it (a symlink is reported as such, not as what it points to).
    struct FolderEntry {
        std::string name;                     // the bytes of the name, without the folder
        EntryKind kind = EntryKind::unknown;  // unknown when the folder did not tell
    };

    // What a look-up of one entry tells.
    struct EntryStatus {
        EntryKind kind = EntryKind::unknown;  // what stands there, a symlink followed when asked
        int64_t modificationSeconds =
            0;  // last modification, whole seconds since 1970-01-01 UTC, rounded down
    };

    // File name suffix of shared libraries: ".so" on Linux, ".dylib" on macOS.
    static const char* sharedLibrarySuffix();

    // Opens a shared library with the platform loader, lazy binding (RTLD_LAZY) and no other flag.
    // Answers the handle, or null when the file is missing or cannot be loaded.
    static void* openLibrary(const char* path);

    // The address of the exported symbol `name` in an open library, or null.
    static void* findSymbol(void* library, const char* name);

    // Closes a library handle; answers the platform loader's result (0 on success). A null handle gives -1.
    static int closeLibrary(void* library);

    // Keeps the already loaded shared library that holds `address` (a function or object in it) in the
    // process until the process ends, even after every handle to it was closed. For a library whose code
    // outlives its users, e.g. clean-up code registered with an object that is destroyed later. Answers false
    // when `address` lies in no loaded library or the loader refuses.
    //   VPlatform::keepLibraryLoaded(&QNetworkAccessManager::staticMetaObject);  // Qt Network stays
    static bool keepLibraryLoaded(const void* address);

    // Writes the process's current folder, zero-terminated, into `buffer` of `size` bytes.
    // Answers false (and leaves the buffer unspecified) when the folder cannot be read or does not fit.
    static bool readCurrentFolder(char* buffer, size_t size);

    // The wall clock as seconds and microseconds since 1970-01-01 00:00:00 UTC (gettimeofday).
    // Answers false when the clock cannot be read.
    static bool readWallClock(int64_t& seconds, int32_t& microseconds);

    // A thread id of the platform (pthread_t on POSIX), carried in an integer so that no platform header
    // leaves this seam. Compare ids with areThreadIdsSame, never with ==.
    typedef uintptr_t ThreadId;

    // The calling thread's id (pthread_self).
    static ThreadId currentThreadId();

    // True when the two ids name the same thread (pthread_equal).
    static bool areThreadIdsSame(ThreadId a, ThreadId b);

    // Starts a new thread with default attributes that runs `routine(argument)`; the thread is not detached
    // and its id is not kept (the routine detaches itself with detachCurrentThread). Answers false when the
    // thread could not be started, or for a null routine.
    static bool startThread(void* (*routine)(void*), void* argument);

    // Detaches the calling thread, so that its resources are freed when it ends without being joined.
    static void detachCurrentThread();

    // Gives up the rest of the calling thread's time slice.
    static void yieldThread();

    // Suspends the calling thread for the given number of microseconds.
    static void sleepMicroseconds(uint32_t microseconds);

    // Opens the folder at `path` for listing (readFolderEntries) and look-ups by name (examineEntryAt);
    // answers its descriptor, or -1 when `path` is null, missing, not a folder or cannot be opened. Close it
    // with closeFolder. The descriptor is not inherited by launched programs.
    static int openFolder(const char* path);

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

    // Reads the whole regular file at `path` into `content` when it holds at most `maxBytes` bytes. Never
    // blocks and never follows a symlink at `path`: a symlink (dangling or not), a folder, a FIFO, a socket
    // or a device there answers false at once, as do a larger file, a null path and a read error. `content`
    // is written only on success.
    //   readSmallRegularFile("updtChck.dat", 8, bytes)   // true, bytes.size() <= 8
    static bool readSmallRegularFile(const char* path, size_t maxBytes, std::string& content);

    // Replaces the entry at `path` by a new regular file holding `size` bytes from `bytes`: they are written
    // to a new file in the same folder (created exclusively, permissions 0666 less the umask), which is then
    // renamed over `path`. Whatever `path` was (a file, a hard link, a symlink, a FIFO), only the name is
    // replaced: no other file is opened or truncated, and a reader sees the old content or the new, never
    // a part. Answers false when the new file cannot be made or written, or the rename fails (a folder at
    // `path`); the new file is then removed and `path` left as it was. Nothing is forced to the disk: after
    // a power loss the name may hold an empty file.
    static bool replaceFile(const char* path, const void* bytes, size_t size);

    // The kind of the entry at `path` without opening it, so that a FIFO, a device or a socket can be refused
    // before an opening that could block. `missing` when nothing is there (a dangling symlink when followed),
    // `other` for FIFOs, devices and sockets, `unknown` when the entry cannot be examined or `path` is null.
    //   entryKind("/dev/null", true) == EntryKind::other
    static EntryKind entryKind(const char* path, bool followSymlinks);

    // The text stored in the symlink at `path` (readlink), unchanged: a relative target counts from the
    // link's folder. False when `path` is not a symlink or cannot be read.
    static bool readSymlinkTarget(const char* path, std::string& target);

    // The permission bits (mode & 07777) of the entry at `path`, a symlink followed; false when it cannot be
    // examined.
    static bool readPermissions(const char* path, unsigned int& permissions);

    // Sets the permission bits of the entry at `path` (chmod); false on failure.
    static bool setPermissions(const char* path, unsigned int permissions);

    // Creates a new, empty file whose name is `prefix` followed by six characters chosen so that no entry of
    // that name exists (O_CREAT | O_EXCL, never through a symlink), with the permissions a new file gets from
    // the process's umask. Answers the name in `path`, or false when no such file can be made.
    //   createUniqueFile("cfg/.a.txt.", p) -> p == "cfg/.a.txt.k3Xq9Z"
    static bool createUniqueFile(const std::string& prefix, std::string& path);

    // Writes the file's data held by the system to the disk (fsync) for the open descriptor `descriptor`;
    // false when that fails (a descriptor of -1 too). A file system that cannot sync such a file (EINVAL,
    // ENOTSUP) counts as success: there is nothing more to wait for.
    static bool syncFile(int descriptor);

    // Writes the folder's entries (a rename in it) to the disk; false on failure.
    static bool syncFolder(const char* path);

    // Renames `from` to `to` in one step (rename): an entry at `to` is replaced, a symlink at `to` is
    // replaced itself, not followed. False on failure, and nothing changed.
    static bool renameEntry(const char* from, const char* to);
};
