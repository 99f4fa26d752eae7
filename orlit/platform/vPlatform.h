/// @file
/// The one seam between the system and the operating system.
///
/// Every call that differs between Linux and macOS (dynamic loading, the current folder, the wall clock,
/// threads and their scheduling, saving files, starting programs) goes through VPlatform; the rest of the
/// code base uses no platform headers and no `#ifdef` of its own. The POSIX implementation is in
/// vPlatform_posix.cpp, vPlatform_saveFile.cpp (saving) and vPlatform_spawn.cpp (starting programs); each
/// keeps its few Linux/macOS differences in one marked block.
///
/// Error convention: functions answer null, false or -1 on failure and never throw.
///
/// Threads: any thread, at any time; VPlatform keeps no state (a descriptor or library handle is used as the
/// system allows it).
///
/// The seam is internal to orlit::core: the header is not installed and a shared core exports none of it,
/// so that it may change with the platform code. The plug-in, orlit-host and the tests of internal steps
/// link the core's static copy; the other libraries reach the file system through VFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The operating system's calls that differ between Linux and macOS, as static functions.
class VPlatform {
public:
    /// What a folder entry is, as the folder itself or a look-up tells it.
    enum class EntryKind {
        unknown,  ///< the folder did not tell (look the entry up), or the entry cannot be examined
        missing,  ///< nothing stands at the path (entryKind only)
        file,     ///< a regular file
        folder,
        symlink,
        other,  ///< a socket, pipe or device
    };

    /// One entry of a folder listing: its name as the file system holds it, and its kind as the folder tells
    /// it (a symlink is reported as such, not as what it points to).
    struct FolderEntry {
        std::string name;                     ///< the bytes of the name, without the folder
        EntryKind kind = EntryKind::unknown;  ///< unknown when the folder did not tell
    };

    /// What a look-up of one entry tells.
    struct EntryStatus {
        EntryKind kind = EntryKind::unknown;  ///< what stands there, a symlink followed when asked
        int64_t modificationSeconds =
            0;  ///< last modification, whole seconds since 1970-01-01 UTC, rounded down
    };

    /// File name suffix of shared libraries: ".so" on Linux, ".dylib" on macOS.
    static const char* sharedLibrarySuffix();

    /// Opens a shared library with the platform loader, lazy binding (RTLD_LAZY) and no other flag.
    /// Answers the handle, or null when the file is missing or cannot be loaded.
    static void* openLibrary(const char* path);

    /// The same, and on failure the loader's reason (dlerror) in `reason`, for a message to a person;
    /// `reason` is left alone on success.
    ///   openLibrary("/nonexistent/libx.so", r) == nullptr, r == "/nonexistent/libx.so: cannot open shared
    ///   object file: No such file or directory"
    static void* openLibrary(const char* path, std::string& reason);

    /// The address of the exported symbol `name` in an open library, or null.
    static void* findSymbol(void* library, const char* name);

    /// Closes a library handle; answers the platform loader's result (0 on success). A null handle gives -1.
    static int closeLibrary(void* library);

    /// Keeps the already loaded shared library that holds `address` (a function or object in it) in the
    /// process until the process ends, even after every handle to it was closed. For a library whose code
    /// outlives its users, e.g. clean-up code registered with an object that is destroyed later. Answers
    /// false when `address` lies in no loaded library or the loader refuses.
    ///   VPlatform::keepLibraryLoaded(&QNetworkAccessManager::staticMetaObject);  // Qt Network stays
    static bool keepLibraryLoaded(const void* address);

    /// Writes the process's current folder, zero-terminated, into `buffer` of `size` bytes.
    /// Answers false (and leaves the buffer unspecified) when the folder cannot be read or does not fit.
    static bool readCurrentFolder(char* buffer, size_t size);

    /// The wall clock as seconds and microseconds since 1970-01-01 00:00:00 UTC (gettimeofday).
    /// Answers false when the clock cannot be read.
    static bool readWallClock(int64_t& seconds, int32_t& microseconds);

    /// A thread id of the platform (pthread_t on POSIX), carried in an integer so that no platform header
    /// leaves this seam. Compare ids with areThreadIdsSame, never with ==.
    typedef uintptr_t ThreadId;

    /// The calling thread's id (pthread_self).
    static ThreadId currentThreadId();

    /// True when the two ids name the same thread (pthread_equal).
    static bool areThreadIdsSame(ThreadId a, ThreadId b);

    /// Starts a new thread with default attributes that runs `routine(argument)`; the thread is not detached
    /// and its id is not kept (the routine detaches itself with detachCurrentThread). Answers false when the
    /// thread could not be started, or for a null routine.
    static bool startThread(void* (*routine)(void*), void* argument);

    /// Detaches the calling thread, so that its resources are freed when it ends without being joined.
    static void detachCurrentThread();

    /// Gives up the rest of the calling thread's time slice.
    static void yieldThread();

    /// Suspends the calling thread for the given number of microseconds.
    static void sleepMicroseconds(uint32_t microseconds);

    /// Opens the folder at `path` for listing (readFolderEntries) and look-ups by name (examineEntryAt);
    /// answers its descriptor, or -1 when `path` is null, missing, not a folder or cannot be opened. Close it
    /// with closeFolder. The descriptor is not inherited by launched programs.
    static int openFolder(const char* path);

    /// Opens the folder at `path` only to be searched: to be entered (fchdir) or to reach its entries by
    /// name (openat), never to be listed, so that a folder that may be entered but not read opens too
    /// (O_PATH on Linux, O_SEARCH on macOS; where the system has neither, the folder must be readable).
    /// Answers the descriptor, or -1 as openFolder does; the rights to enter the folder are checked when it
    /// is used. Close it with closeFolder. The descriptor is not inherited by launched programs.
    static int openFolderToSearch(const char* path);

    /// Appends every entry of the open folder `folder` (from openFolder), "." and ".." included, in the order
    /// the file system gives them, to `entries`; the folder's descriptor stays open and unmoved. Answers
    /// false (with the entries read so far appended) when the folder cannot be read.
    static bool readFolderEntries(int folder, std::vector<FolderEntry>& entries);

    /// Looks up the entry `name` of the open folder `folder`: with `followSymlink` a symlink is followed and
    /// its target described, otherwise the entry itself. Answers false when the entry cannot be examined
    /// (also for a folder of -1 or a null name); `status` is then unchanged.
    ///   examineEntryAt(f, "link-to-dir", true, s)  -> s.kind == EntryKind::folder
    ///   examineEntryAt(f, "link-to-dir", false, s) -> s.kind == EntryKind::symlink
    static bool examineEntryAt(int folder, const char* name, bool followSymlink, EntryStatus& status);

    /// Closes a descriptor from openFolder; -1 is ignored.
    static void closeFolder(int folder);

    /// Reads the whole regular file at `path` into `content` when it holds at most `maxBytes` bytes. Never
    /// blocks, and follows a symlink at `path` only with `followSymlink`: without it a symlink (dangling or
    /// not) answers false at once, as do a folder, a FIFO, a socket or a device (at a link's end too), a
    /// larger file, a null path and a read error. `content` is written only on success.
    ///   readSmallRegularFile("updtChck.dat", 8, bytes)   // true, bytes.size() <= 8
    static bool readSmallRegularFile(const char* path, size_t maxBytes, std::string& content,
                                     bool followSymlink = false);

    // ---- Replacing a file ----
    //
    // saveFile is the one way the system replaces a file's content. How it does so is one decision
    // (decideSave, below) from what the system tells of the name, its file and its folder. The path is
    // walked once: each folder on the way is opened, the name is looked at in that opened folder without
    // being followed (on Linux the entry itself is opened, O_PATH | O_NOFOLLOW, which opens nothing that
    // could block or act), and a symlink is read there to find the next name, hop by hop. The decision is
    // made on what that walk saw and the write goes to that very entry: its own descriptor is reopened to
    // write in place, or its name in its opened folder is replaced by rename (where links were followed,
    // after a check that the name still holds that entry; a name that is itself replaced is replaced
    // whatever stands there by then). A link flipped meanwhile never redirects a write to another file;
    // the save answers false (ESTALE) where the file it decided on is no longer there.
    //
    // - By rename, wherever the folder may be changed and a new file keeps what the old one was (one link,
    //   the owner and group the process may give it, its extended attributes and ACL, a regular file named
    //   by a path rather than by a link to an open file): the content goes to a new file in the target's
    //   folder, private (mode 0600) from its creation and made with O_EXCL | O_NOFOLLOW | O_CLOEXEC, so that
    //   nothing planted there is ever opened in its place. That one descriptor is given the old file's
    //   owner, group and permission bits (a new file gets 0666 less the umask), then exactly the old file's
    //   extended attributes (on Linux the ACL is one of them, so the mode's group bits stay the ACL's mask;
    //   on macOS the ACL is copied on its own), written, synced to the disk and renamed over the name; the
    //   folder is synced after the rename where it may be opened for reading. A reader sees the old content
    //   or the new, never a part; a failure (disk full, an error of the disk, a mode that cannot be set, a
    //   rename that is refused) answers false, removes the new file and leaves the old one as it was.
    //   Where the owner cannot be given (root without CAP_CHOWN, an owner outside a user namespace), an
    //   attribute cannot be read or set (a file that may not be read, an attribute only a privilege may
    //   set) or the name cannot be renamed over (EBUSY: a file mounted on its name, as containers mount
    //   one configuration file; EXDEV), the decision is taken again and the file written in place.
    // - In place, as a plain write by that user would, where a rename would change what the file is: a file
    //   with several hard links (its other names keep seeing the content), a file whose owner, group or
    //   attributes the process may not keep, a file in a folder the process may not change (a read-only
    //   folder, a sticky one where neither the file nor the folder is the process's), a mount point, a file
    //   reached through a link to an open file (a link of /dev or /dev/fd such as /dev/stdout, a path under
    //   /proc). The file is opened once, and only if it is the file the walk saw; the new size is reserved
    //   first on Linux (fallocate with FALLOC_FL_KEEP_SIZE), so that a full disk answers false before any
    //   byte changes; then it is written from its start, cut to the new length and synced. That gives up
    //   what the rename gives: a reader may see a part, and an error of the disk or a crash part-way leaves
    //   a damaged file, as does a full disk where the file system cannot reserve space (no fallocate; on
    //   macOS only the growth is reserved, and APFS writes every block anew). The file's owner, group,
    //   mode, links and extended attributes stay as they were, since it stays the same file.
    // - Written as a stream: a device, a FIFO or a socket is opened for writing without waiting (a FIFO
    //   without a reader answers false at once) and written, never synced, renamed or replaced (but see
    //   SymlinkPolicy::replaceLink for FIFOs and sockets, and replaceTargetOfSameSize, which never streams).
    //   A reader that goes away answers false; the process gets no SIGPIPE from it.
    // - Refused: a folder at the name, a regular file that the process may not open for writing (its owner
    //   made it read-only: 0444, 0400), a link that the policy does not follow found where links were
    //   already followed, a new size beyond the process's file-size limit (RLIMIT_FSIZE: checked first, so
    //   that the system never sends SIGXFSZ).
    //
    // Leftovers of the rename: on Linux the new file has no name until its content is complete and synced
    // (O_TMPFILE); it is then linked under a temporary name and renamed at once. Where the system offers no
    // unnamed file (macOS, some file systems) it is made under a temporary name from the start. Either way
    // the temporary name is temporaryPrefixOf(name) + six letters or digits, and each save first removes
    // the temporaries of that name that no live writer holds (each writer holds a lock on its own, taken
    // without waiting: a temporary that someone else locked first is left alone and another name is
    // picked), so a writer that was killed leaves at most one temporary, until the next save of the same
    // file. A folder that may be searched but not read (mode 0711 or 0311) cannot be listed, so its
    // temporaries stay; its saves work all the same, the folder being opened only to be searched (O_PATH
    // on Linux, O_SEARCH where the system has it).
    //
    // Descriptors: every file and folder the save opens gets a descriptor above 2, close-on-exec, even
    // when the caller has closed standard input, output or error.
    //
    // On macOS the syncs use F_FULLFSYNC (fsync alone leaves the data in the drive's cache), falling back to
    // fsync where a file system refuses it; the walk looks at each name with fstatat (macOS has no O_PATH)
    // and the opening for the write checks that it opened that same file. Paths are byte strings; a
    // relative path counts from the current folder. Links of /dev and /dev/fd and paths under /proc are
    // recognised by their absolute path.

    /// What a save does with a symlink at its path.
    enum class SymlinkPolicy {
        /// Follow the link, through every hop (at most 40): its final target gets the new content and the
        /// link stays. The target must be a regular file, a device, a FIFO or nothing (a dangling link's
        /// target is created).
        replaceTarget,
        /// Replace the name itself: a symlink, FIFO or socket there is replaced by the new file and never
        /// opened; a link's target is never touched, and a file with several hard links becomes a new file
        /// under this name (its other names keep the old content). A device is written, never replaced.
        replaceLink,
        /// For files of one fixed size (a state file): replaceTarget when what stands at the name (its links
        /// followed, on the same walk as the write) is a regular file of exactly the new content's size, or
        /// a link whose target does not exist in a folder that does; replaceLink for anything else, whatever
        /// its links. Nothing is ever streamed: a FIFO, socket or device at the name is replaced, never
        /// opened, and a link is never followed to one.
        replaceTargetOfSameSize,
    };

    /// How the new file of a save by rename is made.
    enum class TemporaryKind {
        unnamedWhereOffered,  ///< unnamed until complete where the system offers it, named elsewhere
        named,                ///< named from the start everywhere (as on macOS); for tests of that way
    };

    /// How a save puts the new content in place (see above).
    enum class SaveWay { rename, inPlace, stream, refuse };

    /// What a save has learnt of the name, its file and its folder, for decideSave.
    struct SaveFacts {
        EntryKind kind = EntryKind::missing;  ///< at the name (a link followed unless the name is replaced)
        bool device = false;                  ///< for `other`: a character or block device
        bool replaceName = false;             ///< the policy replaces the name itself (replaceLink)
        bool systemLink = false;      ///< reached through a link in /dev or a path under /proc (an open file)
        unsigned long linkCount = 1;  ///< hard links of a regular file
        bool ownerKept = true;        ///< the process may give a new file the file's owner and group
        bool fileWritable = false;    ///< the process may open the existing file for writing
        bool folderWritable = false;  ///< the process may make, rename and remove entries of the folder
        bool renameRefused = false;   ///< sticky folder; neither it nor the entry is the process's
        bool beyondSizeLimit = false;  ///< the new content is larger than RLIMIT_FSIZE allows
        bool neverStream = false;  ///< replaceTargetOfSameSize: whatever is not a regular file is replaced
        bool carriedKept = true;   ///< a new file can be given the file's extended attributes and ACL
        bool renameBusy = false;   ///< the name cannot be renamed over (EBUSY: a mount point; EXDEV)
    };

    /// The way a save with these facts takes; a pure function, the rule of the list above.
    ///   decideSave({file, ..., linkCount = 2, folderWritable = true, fileWritable = true}) == inPlace
    ///   decideSave({missing, ..., folderWritable = false}) == refuse
    static SaveWay decideSave(const SaveFacts& facts);

    /// The beginning of every temporary name of the file `name`: "." + the name + ".saving-". A name
    /// longer than 200 bytes is cut there, back to the start of a UTF-8 character, and followed by "~" and
    /// eight hex digits of a hash of the whole name, so that two long names that begin alike get temporaries
    /// of their own and the whole stays within 255 bytes.
    ///   temporaryPrefixOf("a.cfg") == ".a.cfg.saving-"
    static std::string temporaryPrefixOf(const std::string& name);

    /// Replaces the content of the file at `path` by `size` bytes from `bytes` (see above). False for a null
    /// or empty path, a null `bytes` with a size, a symlink loop, a missing folder, and whenever decideSave
    /// refuses or the content cannot be put in place; then nothing at the path has changed, except by a
    /// write in place or as a stream that failed part-way.
    ///   saveFile("cfg/a.txt", text.data(), text.size(), SymlinkPolicy::replaceTarget)
    static bool saveFile(const char* path, const void* bytes, size_t size, SymlinkPolicy policy,
                         TemporaryKind kind = TemporaryKind::unnamedWhereOffered);

    /// The same, and why it failed in `error`: the errno of the call that failed (ENOSPC, EIO, EACCES,
    /// EROFS, ...), or for a refusal EISDIR (a folder), EACCES or EPERM (no right to write or replace),
    /// ELOOP (a link loop or one not followed), EFBIG (beyond the file-size limit), EMLINK (other names
    /// would see it), ESTALE (the entry changed under the save), EINVAL (no path); 0 on success.
    ///   int why = 0;
    ///   if (!saveFile("a.cfg", t.data(), t.size(), SymlinkPolicy::replaceTarget, kind, why))
    ///   use(errorText(why));
    static bool saveFile(const char* path, const void* bytes, size_t size, SymlinkPolicy policy,
                         TemporaryKind kind, int& error);

    /// Opens the file at `path` for reading only, without waiting: O_NONBLOCK, so that a FIFO with no writer
    /// or a device neither blocks the opening nor, later, a read (a read with nothing waiting answers
    /// EAGAIN). Answers the descriptor (not inherited by launched programs), or -1 (also for a folder). Close
    /// it with closeDescriptor, or hand it to an owner that closes it.
    static int openForReading(const char* path);

    /// Opens (creating it with 0666 less the umask where it is missing) and empties the file at `path` for
    /// writing, and for reading too with `alsoRead`, as a plain write does: a symlink is followed, and the
    /// opening of a FIFO waits for a reader. Answers the descriptor (above 2, not inherited by launched
    /// programs), or -1. For the plain write of VFile::CREATE_WRITE; saveFile is the safe way.
    static int openForWriting(const char* path, bool alsoRead);

    /// The system's text for the errno value `error` (strerror_r, so any thread may ask), e.g. "No space left
    /// on device" for ENOSPC.
    static std::string errorText(int error);

    /// Closes a descriptor; -1 is ignored.
    static void closeDescriptor(int descriptor);

    /// A descriptor just opened by the platform layer, moved above 2 (close-on-exec) when it took the place
    /// of standard input, output or error that the caller had closed, so that no console line ever lands in
    /// a file; any other descriptor, and -1, is answered as it is. -1 (errno set) when it cannot be moved;
    /// the original is closed then.
    ///   const int fd = keepOffStandardStreams(open(path, O_RDONLY | O_CLOEXEC));
    static int keepOffStandardStreams(int descriptor);

    /// The kind of the entry at `path` without opening it, so that a FIFO, a device or a socket can be
    /// refused before an opening that could block. `missing` when nothing is there (a dangling symlink when
    /// followed), `other` for FIFOs, devices and sockets, `unknown` when the entry cannot be examined or
    /// `path` is null.
    ///   entryKind("/dev/null", true) == EntryKind::other
    static EntryKind entryKind(const char* path, bool followSymlinks);

    // ---- Starting a program ----

    /// Starts `program` detached: the caller neither waits for it nor gets a handle, and the program is not
    /// the caller's child. `program` is argv[0]; a name with '/' is taken as a path (a relative one counts
    /// from the working folder), a bare name is looked up on the executable search path (PATH, or
    /// "/bin:/usr/bin" without one) as execvp does, an empty entry there meaning the working folder.
    /// `arguments` follow it unchanged. `workingFolder` (null or empty: the caller's current folder) is
    /// opened once and the program enters that very folder, so that renaming it or changing its
    /// permissions meanwhile never makes the program run elsewhere: it runs there, or nothing starts. The
    /// program gets the process's environment, an empty signal mask and every signal's default disposition (a
    /// signal that the caller ignores is not ignored by the program), in
    /// a session of its own.
    /// Answers true once the program's exec succeeded; false for a null or empty program, a folder that
    /// cannot be opened or entered, a program that is missing or may not run, and when no process can be
    /// made. Prints nothing. Descriptors that are not close-on-exec are inherited, as with any exec.
    ///   startDetachedProgram("./tool", {"-a", "-b"}, "/data")   // /data/tool -a -b, in /data
    static bool startDetachedProgram(const char* program, const std::vector<std::string>& arguments,
                                     const char* workingFolder);
};
