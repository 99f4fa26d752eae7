// POSIX implementation of VPlatform's file replacement (saveFile, with its decision decideSave) and of the
// non-blocking opening for reading, shared by Linux and macOS.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orlit/platform/vLocalPath.h"
#include "orlit/platform/vPlatform.h"
#include "orlit/platform/vRetry.h"

namespace {

// ---- Where Linux and macOS differ for saving ------------------------------------------------------------
#if defined(__APPLE__)
// fsync leaves the data in the drive's cache; F_FULLFSYNC asks the drive to write it. A file system that
// cannot do that gets the plain fsync.
int syncToDisk(int fd) {
    if (fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
    return fsync(fd);
}

// macOS offers no unnamed file: the save makes a named one.
int openUnnamedFile(int /*folder*/, mode_t /*mode*/) {
    errno = EOPNOTSUPP;
    return -1;
}

bool linkUnnamedFile(int /*fd*/, int /*folder*/, const char* /*name*/) {
    errno = EOPNOTSUPP;
    return false;
}

#if defined(O_SEARCH)
constexpr int kSearchOnly = O_SEARCH;
#else
constexpr int kSearchOnly = O_RDONLY;
#endif

// The umask cannot be read without setting it, which other threads would see.
bool readUmask(mode_t& /*mask*/) {
    return false;
}

// A write to a pipe whose reader has gone answers EPIPE instead of raising SIGPIPE.
bool writeWithoutPipeSignal(int fd, bool (*write)(int, const char*, size_t), const char* bytes, size_t size) {
    fcntl(fd, F_SETNOSIGPIPE, 1);
    return write(fd, bytes, size);
}
#else
int syncToDisk(int fd) {
    return fsync(fd);
}

// A file of the folder that has no name (O_TMPFILE), or -1 with errno set.
int openUnnamedFile(int folder, mode_t mode) {
    return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// Gives the unnamed file `fd` the name `name` in `folder`. Through /proc, which any user may; without
// /proc, AT_EMPTY_PATH, which needs a privilege.
bool linkUnnamedFile(int fd, int folder, const char* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0;
}

constexpr int kSearchOnly = O_PATH;

// The process's umask as /proc tells it ("Umask:\t0022"), without setting it.
bool readUmask(mode_t& mask) {
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return false;
    char line[256];
    bool found = false;
    unsigned value = 0;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
        found = std::sscanf(line, "Umask: %o", &value) == 1;
    std::fclose(status);
    mask = static_cast<mode_t>(value & 0777);
    return found;
}

// A write to a pipe whose reader has gone answers EPIPE; the SIGPIPE it raises is held back for this thread
// only and taken away, so that the process's handling of the signal is never changed.
bool writeWithoutPipeSignal(int fd, bool (*write)(int, const char*, size_t), const char* bytes, size_t size) {
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &pipeSignal, &before) != 0)
        return false;
    const bool written = write(fd, bytes, size);
    const int writeErrno = errno;
    if (!written && writeErrno == EPIPE && sigismember(&before, SIGPIPE) == 0) {
        const timespec none{0, 0};
        retryInterrupted([&] { return sigtimedwait(&pipeSignal, nullptr, &none); });
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = writeErrno;
    return written;
}
#endif
// ---------------------------------------------------------------------------------------------------------

using Way = VPlatform::SaveWay;
using Kind = VPlatform::EntryKind;

constexpr int kMaxSymlinkHops = 40;
// The file's name is cut to at most this length in a temporary name, which so stays within 255 bytes.
constexpr size_t kNameInTemporary = 200;
constexpr const char kTemporaryMark[] = ".saving-";
constexpr size_t kRandomLetters = 6;
constexpr const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

int retryOpenAt(int folder, const char* name, int flags, mode_t mode = 0) {
    return retryInterrupted([&] { return openat(folder, name, flags, mode); });
}

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = retryInterrupted([&] { return write(fd, bytes, size); });
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A file system that has nothing to sync for a file (EINVAL, ENOTSUP) is no failure of the data.
bool syncData(int fd) {
    const int result = retryInterrupted([&] { return syncToDisk(fd); });
    return result == 0 || errno == EINVAL || errno == ENOTSUP;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Kind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return Kind::file;
    if (S_ISDIR(mode))
        return Kind::folder;
    if (S_ISLNK(mode))
        return Kind::symlink;
    return Kind::other;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A path under /proc, or a link of /dev itself or of /dev/fd (/dev/stdout, /dev/fd/1): it names an open
// file of a process, which its text need not name at all ("pipe:[1234]"); the system follows it when it
// is opened. Links that users make in folders below /dev (/dev/shm) are links like any other.
bool namesOpenFile(const std::string& path, bool isLink) {
    const std::string folder = VLocalPath::folderOf(path);
    return startsWith(path, "/proc/") || (isLink && (folder == "/dev" || folder == "/dev/fd"));
}

// Follows the symlinks at `path` to their final target, stopping at a link that names an open file.
bool followLinks(const std::string& path, std::string& target, bool& systemLink) {
    std::string current = path;
    systemLink = false;
    for (int hop = 0; hop <= kMaxSymlinkHops; ++hop) {
        struct stat info {};
        const bool isLink = lstat(current.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        if (namesOpenFile(current, isLink)) {
            systemLink = true;
            target = current;
            return true;
        }
        if (!isLink) {
            target = current;
            return true;
        }
        std::vector<char> buffer(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t got = readlink(current.c_str(), buffer.data(), buffer.size());
        // A link that grew since lstat is read again on the next hop.
        if (got <= 0)
            return false;
        if (static_cast<size_t>(got) == buffer.size())
            continue;
        const std::string link(buffer.data(), static_cast<size_t>(got));
        if (link[0] == '/') {
            current = link;
        } else {
            const size_t slash = current.rfind('/');
            current.erase(slash == std::string::npos ? 0 : slash + 1);
            current += link;
        }
    }
    return false;
}

bool inOwnGroups(gid_t group) {
    if (group == getegid())
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == group)
            return true;
    }
    return false;
}

bool beyondFileSizeLimit(size_t size) {
    rlimit limit{};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           static_cast<uint64_t>(size) > static_cast<uint64_t>(limit.rlim_cur);
}

// The file that a save replaces, with its folder opened to be searched, and what the decision needs.
struct Target {
    std::string path;  // to open, the system following links, when it names an open file
    int folder = -1;
    std::string folderPath;
    std::string name;  // within the folder
    bool exists = false;
    struct stat info {};  // of the entry (not followed), or of the open file at `path`
    VPlatform::SaveFacts facts;

    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (folder >= 0)
            close(folder);
    }
};

// replaceTargetOfSameSize as one of the other two policies, from what stands at `path` now.
VPlatform::SymlinkPolicy policyForSize(const char* path, size_t size) {
    std::string final;
    bool systemLink = false;
    struct stat info {};
    if (!followLinks(path, final, systemLink))
        return VPlatform::SymlinkPolicy::replaceLink;
    const bool isLink = final != path;
    if (lstat(final.c_str(), &info) != 0)
        return isLink && errno == ENOENT ? VPlatform::SymlinkPolicy::replaceTarget
                                         : VPlatform::SymlinkPolicy::replaceLink;
    return S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) == static_cast<uint64_t>(size)
               ? VPlatform::SymlinkPolicy::replaceTarget
               : VPlatform::SymlinkPolicy::replaceLink;
}

// What the decision needs of a file that names an open file: the system follows the links.
bool examineOpenFile(Target& target) {
    VPlatform::SaveFacts& facts = target.facts;
    facts.systemLink = true;
    if (stat(target.path.c_str(), &target.info) != 0) {
        facts.kind = errno == ENOENT ? Kind::missing : Kind::unknown;
        return true;
    }
    target.exists = true;
    facts.kind = kindOf(target.info.st_mode);
    facts.device = S_ISCHR(target.info.st_mode) || S_ISBLK(target.info.st_mode);
    facts.fileWritable = faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) == 0;
    return true;
}

// What the decision needs of the entry `target.name` of the open folder.
void examineEntry(Target& target) {
    VPlatform::SaveFacts& facts = target.facts;
    facts.folderWritable = faccessat(AT_FDCWD, target.folderPath.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (fstatat(target.folder, target.name.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) != 0) {
        facts.kind = errno == ENOENT ? Kind::missing : Kind::unknown;
        return;
    }
    const struct stat& info = target.info;
    target.exists = true;
    facts.kind = kindOf(info.st_mode);
    facts.device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
    facts.linkCount = static_cast<unsigned long>(info.st_nlink);
    const uid_t self = geteuid();
    facts.ownerKept = self == 0 || (info.st_uid == self && inOwnGroups(info.st_gid));
    facts.fileWritable =
        S_ISREG(info.st_mode) && faccessat(target.folder, target.name.c_str(), W_OK, AT_EACCESS) == 0;
    struct stat folder {};
    facts.renameRefused = fstat(target.folder, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
                          self != 0 && folder.st_uid != self && info.st_uid != self;
}

// Finds the file that the policy replaces and gathers the facts for the decision. False for a path that
// names no entry of a folder (a loop, a name "." or "..", a missing folder).
bool findTarget(const char* path, VPlatform::SymlinkPolicy policy, size_t size, Target& target) {
    if (policy == VPlatform::SymlinkPolicy::replaceTargetOfSameSize)
        policy = policyForSize(path, size);
    const bool replaceName = policy == VPlatform::SymlinkPolicy::replaceLink;
    std::string final = path;
    bool systemLink = false;
    if (replaceName) {
        struct stat info {};
        systemLink = namesOpenFile(final, lstat(path, &info) == 0 && S_ISLNK(info.st_mode));
    } else if (!followLinks(path, final, systemLink)) {
        return false;
    }
    target.facts.replaceName = replaceName;
    target.facts.beyondSizeLimit = beyondFileSizeLimit(size);
    target.path = final;
    if (systemLink)
        return examineOpenFile(target);
    target.folderPath = VLocalPath::folderOf(final);
    const size_t slash = final.rfind('/');
    target.name = slash == std::string::npos ? final : final.substr(slash + 1);
    if (target.name.empty() || target.name == "." || target.name == "..")
        return false;
    target.folder = retryOpenAt(AT_FDCWD, target.folderPath.c_str(), kSearchOnly | O_DIRECTORY | O_CLOEXEC);
    if (target.folder < 0)
        return false;
    examineEntry(target);
    return true;
}

// A descriptor of the target's folder that may be read (listed, synced), or -1 where the folder may only be
// searched.
int openFolderForReading(const Target& target) {
    return retryOpenAt(target.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool isTemporaryOf(const std::string& prefix, const char* entry) {
    const size_t length = std::strlen(entry);
    if (length != prefix.size() + kRandomLetters || std::strncmp(entry, prefix.data(), prefix.size()) != 0)
        return false;
    for (size_t i = prefix.size(); i < length; ++i) {
        if (std::strchr(kLetters, entry[i]) == nullptr)
            return false;
    }
    return true;
}

std::string temporaryName(const std::string& prefix) {
    static std::atomic<unsigned long long> counter{0};
    timeval tv{};
    gettimeofday(&tv, nullptr);
    unsigned long long seed = (static_cast<unsigned long long>(tv.tv_sec) << 20) ^
                              static_cast<unsigned long long>(tv.tv_usec) ^
                              (static_cast<unsigned long long>(getpid()) << 40) ^
                              ((counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull);
    std::string name = prefix;
    for (size_t i = 0; i < kRandomLetters; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        name.push_back(kLetters[(seed >> 33) % (sizeof kLetters - 1)]);
    }
    return name;
}

// Removes the temporary `entry` of the folder unless a live writer holds it: every writer keeps a lock on
// its own temporary until it is renamed, and the system drops the lock of a writer that died.
void removeIfAbandoned(int folder, const char* entry) {
    // A temporary has the mode of the file it replaces, which may allow writing only.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = retryOpenAt(folder, entry, O_RDONLY | flags);
    if (fd < 0 && errno == EACCES)
        fd = retryOpenAt(folder, entry, O_WRONLY | flags);
    if (fd < 0)
        return;
    struct stat opened {};
    struct stat named {};
    // The name must still be the file whose lock was taken: another save may have removed it meanwhile,
    // and a new writer taken the name.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
        unlinkat(folder, entry, 0);
    close(fd);
}

void removeAbandonedTemporaries(const Target& target) {
    const int own = openFolderForReading(target);
    if (own < 0)
        return;
    DIR* stream = fdopendir(own);
    if (stream == nullptr) {
        close(own);
        return;
    }
    const std::string prefix = VPlatform::temporaryPrefixOf(target.name);
    std::vector<std::string> found;
    while (const dirent* entry = readdir(stream)) {
        if (isTemporaryOf(prefix, entry->d_name))
            found.emplace_back(entry->d_name);
    }
    closedir(stream);
    for (const std::string& entry : found)
        removeIfAbandoned(target.folder, entry.c_str());
}

// The new file: its descriptor (locked), and its name once it has one.
struct NewFile {
    int fd = -1;
    std::string name;
    int createErrno = 0;  // why it could not be made

    ~NewFile() {
        if (fd >= 0)
            close(fd);
    }
};

enum class Lock { taken, heldByOther, failed };

// Takes, without waiting, the lock by which a writer tells its temporary from an abandoned one. A file
// system without locks lets every writer go on unlocked: nobody can lock an abandoned temporary there
// either, so none is removed.
Lock lockOwnFile(int fd) {
    if (retryInterrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0)
        return Lock::taken;
    if (errno == EWOULDBLOCK)
        return Lock::heldByOther;
    return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ? Lock::taken : Lock::failed;
}

// A named new file, private, created exclusively and locked before anyone could take it for abandoned.
bool createNamed(const Target& target, mode_t mode, NewFile& file) {
    const std::string prefix = VPlatform::temporaryPrefixOf(target.name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(prefix);
        const int fd = retryOpenAt(target.folder, name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            file.createErrno = errno;
            return false;
        }
        const Lock lock = lockOwnFile(fd);
        if (lock == Lock::failed) {
            file.createErrno = errno;
            unlinkat(target.folder, name.c_str(), 0);
            close(fd);
            return false;
        }
        struct stat opened {};
        struct stat named {};
        // Someone else's lock, or a name that no longer leads to this file (another save removed it as
        // abandoned between the creation and the lock, and the name may belong to another writer by now):
        // the file is not ours to use, and the next name is tried.
        if (lock == Lock::taken && fstat(fd, &opened) == 0 &&
            fstatat(target.folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(opened, named)) {
            file.fd = fd;
            file.name = name;
            return true;
        }
        close(fd);
    }
    file.createErrno = EEXIST;
    return false;
}

bool createNewFile(const Target& target, VPlatform::TemporaryKind kind, mode_t mode, NewFile& file) {
    if (kind == VPlatform::TemporaryKind::unnamedWhereOffered) {
        const int fd = retryInterrupted([&] { return openUnnamedFile(target.folder, mode); });
        // Nobody can open an unnamed file to lock it first.
        if (fd >= 0 && lockOwnFile(fd) == Lock::taken) {
            file.fd = fd;
            return true;
        }
        if (fd >= 0)
            close(fd);
        // A folder that may not be written refuses a named file as well.
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            file.createErrno = errno;
            return false;
        }
    }
    return createNamed(target, mode, file);
}

// Gives the new file the old one's owner, group and permission bits (0666 less the umask for a new name).
// False when one of them cannot be set; `finalMode` < 0 leaves the mode as created.
bool setOwnerAndMode(int fd, const Target& target, int finalMode) {
    const bool replacing = target.exists && S_ISREG(target.info.st_mode);
    struct stat made {};
    if (replacing &&
        (fstat(fd, &made) != 0 || ((made.st_uid != target.info.st_uid || made.st_gid != target.info.st_gid) &&
                                   fchown(fd, target.info.st_uid, target.info.st_gid) != 0)))
        return false;
    // After the owner: changing the owner clears the set-user-ID and set-group-ID bits.
    return finalMode < 0 || fchmod(fd, static_cast<mode_t>(finalMode)) == 0;
}

// Puts the complete, synced new file in place of the target's name. A refused rename leaves errno set.
bool putInPlace(const Target& target, NewFile& file) {
    if (file.name.empty()) {
        for (int attempt = 0; file.name.empty() && attempt < 100; ++attempt) {
            const std::string name = temporaryName(VPlatform::temporaryPrefixOf(target.name));
            if (linkUnnamedFile(file.fd, target.folder, name.c_str()))
                file.name = name;
            else if (errno != EEXIST)
                return false;
        }
        if (file.name.empty())
            return false;
    }
    if (renameat(target.folder, file.name.c_str(), target.folder, target.name.c_str()) != 0) {
        const int renameErrno = errno;
        unlinkat(target.folder, file.name.c_str(), 0);
        errno = renameErrno;
        return false;
    }
    // The new name is in place whatever this answers; it only makes the rename itself durable.
    const int folder = openFolderForReading(target);
    if (folder >= 0) {
        syncData(folder);
        close(folder);
    }
    return true;
}

// Opens the existing file for writing without waiting: through the links where it names an open file,
// else as the entry of the folder, never following a link put there since.
int openExisting(const Target& target) {
    const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (target.facts.systemLink)
        return retryInterrupted([&] { return open(target.path.c_str(), flags); });
    return retryOpenAt(target.folder, target.name.c_str(), flags | O_NOFOLLOW);
}

// Writes the existing file itself (see the in-place way in the header).
bool writeInPlace(const Target& target, const char* bytes, size_t size) {
    const int fd = openExisting(target);
    if (fd < 0)
        return false;
    struct stat opened {};
    bool ok = fstat(fd, &opened) == 0 && sameFile(opened, target.info) && writeAll(fd, bytes, size) &&
              ftruncate(fd, static_cast<off_t>(size)) == 0 && syncData(fd);
    ok = close(fd) == 0 && ok;
    return ok;
}

// Writes a device, FIFO or socket (see the stream way in the header).
bool writeStream(const Target& target, const char* bytes, size_t size) {
    // A FIFO without a reader fails the opening at once (ENXIO) instead of waiting for one.
    const int fd = openExisting(target);
    if (fd < 0)
        return false;
    struct stat opened {};
    const int flags = fcntl(fd, F_GETFL);
    // Once open, a reader is there: the writes wait for it as a plain write would.
    bool ok = fstat(fd, &opened) == 0 && sameFile(opened, target.info) && !S_ISREG(opened.st_mode) &&
              flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
              writeWithoutPipeSignal(fd, writeAll, bytes, size);
    ok = close(fd) == 0 && ok;
    return ok;
}

// What a save by rename came to: done, failed, or one of the facts proved other than it looked.
enum class Outcome { saved, failed, retryNamed, folderLocked, renameRefused };

// The mode the new file is created with (private where it replaces a file or where it will be set) and the
// mode it gets before the rename (-1: as created).
void modesOf(const Target& target, mode_t& created, int& finalMode) {
    created = 0600;
    if (target.exists && S_ISREG(target.info.st_mode)) {
        finalMode = static_cast<int>(target.info.st_mode & 07777);
        return;
    }
    mode_t mask = 0;
    if (readUmask(mask)) {
        finalMode = static_cast<int>(0666 & ~mask);
        return;
    }
    created = 0666;
    finalMode = -1;
}

Outcome saveThroughNewFile(const Target& target, VPlatform::TemporaryKind kind, const char* bytes,
                           size_t size) {
    mode_t created = 0600;
    int finalMode = -1;
    modesOf(target, created, finalMode);
    NewFile file;
    if (!createNewFile(target, kind, created, file)) {
        const bool locked =
            file.createErrno == EACCES || file.createErrno == EPERM || file.createErrno == EROFS;
        return locked ? Outcome::folderLocked : Outcome::failed;
    }
    if (!setOwnerAndMode(file.fd, target, finalMode) || !writeAll(file.fd, bytes, size) ||
        !syncData(file.fd)) {
        if (!file.name.empty())
            unlinkat(target.folder, file.name.c_str(), 0);
        return Outcome::failed;
    }
    if (putInPlace(target, file))
        return Outcome::saved;
    if (errno == EPERM || errno == EACCES)
        return Outcome::renameRefused;
    // An unnamed file that could not be linked (no /proc, no privilege): the named way still may work.
    return file.name.empty() && kind == VPlatform::TemporaryKind::unnamedWhereOffered ? Outcome::retryNamed
                                                                                      : Outcome::failed;
}

// The rename, taken again by the decision where the folder or the rename proved refused after all.
bool saveByRename(Target& target, VPlatform::TemporaryKind kind, const char* bytes, size_t size) {
    removeAbandonedTemporaries(target);
    Outcome outcome = saveThroughNewFile(target, kind, bytes, size);
    if (outcome == Outcome::retryNamed)
        outcome = saveThroughNewFile(target, VPlatform::TemporaryKind::named, bytes, size);
    if (outcome == Outcome::folderLocked)
        target.facts.folderWritable = false;
    else if (outcome == Outcome::renameRefused)
        target.facts.renameRefused = true;
    else
        return outcome == Outcome::saved;
    return VPlatform::decideSave(target.facts) == Way::inPlace && writeInPlace(target, bytes, size);
}

}  // namespace

VPlatform::SaveWay VPlatform::decideSave(const SaveFacts& facts) {
    const Kind kind = facts.kind;
    if (kind == Kind::folder || kind == Kind::unknown || (kind == Kind::symlink && !facts.replaceName))
        return Way::refuse;
    // A device is never replaced, nor anything that names an open file; a FIFO or socket only by the name.
    if (kind == Kind::other && (facts.device || facts.systemLink || !facts.replaceName))
        return Way::stream;
    if (facts.beyondSizeLimit)
        return Way::refuse;
    const bool regular = kind == Kind::file;
    if (facts.systemLink)
        return regular && facts.fileWritable ? Way::inPlace : Way::refuse;
    // A new file keeps what a regular file was only with one link and the same owner and group; whatever
    // replaces the name itself need keep nothing.
    const bool renameKeeps = !regular || facts.replaceName || (facts.linkCount <= 1 && facts.ownerKept);
    const bool renameAllowed = facts.folderWritable && (kind == Kind::missing || !facts.renameRefused);
    if (renameKeeps && renameAllowed)
        return Way::rename;
    // Written in place, unless only the name may change and other names would see the content.
    if (!regular || !facts.fileWritable || (facts.replaceName && facts.linkCount > 1))
        return Way::refuse;
    return Way::inPlace;
}

std::string VPlatform::temporaryPrefixOf(const std::string& name) {
    if (name.size() <= kNameInTemporary)
        return "." + name + kTemporaryMark;
    size_t cut = kNameInTemporary;
    // Back to the first byte of the character that the cut would split (UTF-8 continuation bytes are
    // 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0u) == 0x80u)
        --cut;
    // FNV-1a over the whole name.
    uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char digits[16];
    std::snprintf(digits, sizeof digits, "~%08x", static_cast<unsigned>(hash));
    return "." + name.substr(0, cut) + digits + kTemporaryMark;
}

bool VPlatform::saveFile(const char* path, const void* bytes, size_t size, SymlinkPolicy policy,
                         TemporaryKind kind) {
    if (path == nullptr || *path == '\0' || (bytes == nullptr && size > 0))
        return false;
    Target target;
    if (!findTarget(path, policy, size, target))
        return false;
    const char* data = static_cast<const char*>(bytes);
    switch (decideSave(target.facts)) {
        case SaveWay::rename:
            return saveByRename(target, kind, data, size);
        case SaveWay::inPlace:
            return writeInPlace(target, data, size);
        case SaveWay::stream:
            return writeStream(target, data, size);
        case SaveWay::refuse:
            break;
    }
    return false;
}

bool VPlatform::finalSymlinkTarget(const char* path, std::string& target) {
    bool systemLink = false;
    return path != nullptr && followLinks(path, target, systemLink);
}

int VPlatform::openForReading(const char* path) {
    if (path == nullptr)
        return -1;
    const int fd = retryOpenAt(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

void VPlatform::closeDescriptor(int descriptor) {
    if (descriptor >= 0)
        close(descriptor);
}
