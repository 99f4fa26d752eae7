// POSIX implementation of VPlatform's file replacement (saveFile, with its decision decideSave) and of the
// non-blocking opening for reading, shared by Linux and macOS.
//
// A save walks its path once: the folder of each name is opened, the name is looked at in that opened
// folder without following it, and a symlink there is read in that same folder to find the next name. The
// decision is made on what that walk saw, and the write goes to that very entry: its own descriptor is
// reopened for an in-place write, or its name in its opened folder is replaced by rename. No path is
// walked twice, so a link flipped meanwhile never redirects a write.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__APPLE__)
#include <sys/acl.h>
#endif

#include "orlit/platform/vLocalPath.h"
#include "orlit/platform/vPlatform.h"
#include "orlit/platform/vRetry.h"

namespace {

// Keeps errno across clean-up calls that must not hide why a save failed.
class ErrnoKept {
public:
    ErrnoKept() : _saved(errno) {}
    ~ErrnoKept() { errno = _saved; }
    ErrnoKept(const ErrnoKept&) = delete;
    ErrnoKept& operator=(const ErrnoKept&) = delete;

private:
    int _saved;
};

void closeKeepingErrno(int fd) {
    if (fd >= 0) {
        const ErrnoKept kept;
        close(fd);
    }
}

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

// macOS has no descriptor of an entry that is not opened: the walk looks at the name (fstatat) and the
// write opens it and checks that it is still the file looked at.
int openEntryItself(int /*folder*/, const char* /*name*/) {
    errno = EOPNOTSUPP;
    return -1;
}

int reopenEntry(int /*entry*/, int folder, const char* name, int flags) {
    return retryInterrupted([&] { return openat(folder, name, flags | O_NOFOLLOW); });
}

ssize_t readEntryLink(int /*entry*/, int folder, const char* name, char* buffer, size_t size) {
    return readlinkat(folder, name, buffer, size);
}

// The umask cannot be read without setting it, which other threads would see.
bool readUmask(mode_t& /*mask*/) {
    return false;
}

// A write to a pipe whose reader has gone answers EPIPE instead of raising SIGPIPE.
bool writeWithoutPipeSignal(int fd, bool (*write)(int, const char*, size_t), const char* bytes, size_t size) {
    fcntl(fd, F_SETNOSIGPIPE, 1);
    return write(fd, bytes, size);
}

ssize_t listAttributes(int fd, char* names, size_t size) {
    return flistxattr(fd, names, size, 0);
}

ssize_t readAttribute(int fd, const char* name, void* value, size_t size) {
    return fgetxattr(fd, name, value, size, 0, 0);
}

int writeAttribute(int fd, const char* name, const void* value, size_t size) {
    return fsetxattr(fd, name, value, size, 0, 0);
}

int removeAttribute(int fd, const char* name) {
    return fremovexattr(fd, name, 0);
}

// macOS keeps an ACL apart from the extended attributes: it is copied on its own.
bool copyAccessList(int from, int to) {
    acl_t list = acl_get_fd_np(from, ACL_TYPE_EXTENDED);
    if (list == nullptr)
        return errno == ENOENT || errno == ENOTSUP || errno == EINVAL;
    const bool copied = acl_set_fd_np(to, list, ACL_TYPE_EXTENDED) == 0;
    acl_free(list);
    return copied;
}

// Reserves the blocks that the new content needs beyond the old size. APFS writes every block anew (copy on
// write), so an overwrite of the old blocks can still find the disk full: no promise is made for those.
bool reserveSpace(int fd, off_t oldSize, size_t newSize) {
    if (static_cast<off_t>(newSize) <= oldSize)
        return true;
    fstore_t store{};
    store.fst_flags = F_ALLOCATEALL;
    store.fst_posmode = F_PEOFPOSMODE;
    store.fst_offset = 0;
    store.fst_length = static_cast<off_t>(newSize) - oldSize;
    return fcntl(fd, F_PREALLOCATE, &store) != -1 || errno == ENOTSUP || errno == EINVAL;
}
#else
int syncToDisk(int fd) {
    return fsync(fd);
}

// A file of the folder that has no name (O_TMPFILE), or -1 with errno set.
int openUnnamedFile(int folder, mode_t mode) {
    return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

std::string selfPathOf(int fd) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return self;
}

// Gives the unnamed file `fd` the name `name` in `folder`. Through /proc, which any user may; without
// /proc, AT_EMPTY_PATH, which needs a privilege.
bool linkUnnamedFile(int fd, int folder, const char* name) {
    if (linkat(AT_FDCWD, selfPathOf(fd).c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0;
}

constexpr int kSearchOnly = O_PATH;

// The entry itself, whatever it is (a symlink, a FIFO, a device too), without opening what it is: no
// permission is needed and nothing happens to it.
int openEntryItself(int folder, const char* name) {
    return retryInterrupted([&] { return openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
}

// The entry that `entry` holds, opened for reading or writing: through /proc, which reopens that very file
// whatever its name leads to by now; without /proc by its name (the caller checks that it is the same).
int reopenEntry(int entry, int folder, const char* name, int flags) {
    if (entry >= 0) {
        const int fd = retryInterrupted([&] { return open(selfPathOf(entry).c_str(), flags); });
        if (fd >= 0 || errno != ENOENT)
            return fd;
    }
    return retryInterrupted([&] { return openat(folder, name, flags | O_NOFOLLOW); });
}

ssize_t readEntryLink(int entry, int folder, const char* name, char* buffer, size_t size) {
    if (entry >= 0)
        return readlinkat(entry, "", buffer, size);
    return readlinkat(folder, name, buffer, size);
}

// The process's umask as /proc tells it ("Umask:\t0022"), without setting it.
bool readUmask(mode_t& mask) {
    const int fd = VPlatform::keepOffStandardStreams(
        retryInterrupted([] { return open("/proc/self/status", O_RDONLY | O_CLOEXEC); }));
    if (fd < 0)
        return false;
    std::string status;
    char chunk[1024];
    for (ssize_t got; (got = retryInterrupted([&] { return read(fd, chunk, sizeof chunk); })) > 0;)
        status.append(chunk, static_cast<size_t>(got));
    close(fd);
    const size_t at = status.find("\nUmask:");
    unsigned value = 0;
    if (at == std::string::npos || std::sscanf(status.c_str() + at + 1, "Umask: %o", &value) != 1)
        return false;
    mask = static_cast<mode_t>(value & 0777);
    return true;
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

ssize_t listAttributes(int fd, char* names, size_t size) {
    return flistxattr(fd, names, size);
}

ssize_t readAttribute(int fd, const char* name, void* value, size_t size) {
    return fgetxattr(fd, name, value, size);
}

int writeAttribute(int fd, const char* name, const void* value, size_t size) {
    return fsetxattr(fd, name, value, size, 0);
}

int removeAttribute(int fd, const char* name) {
    return fremovexattr(fd, name);
}

// Linux keeps a file's ACL among its extended attributes (system.posix_acl_access): copied with them.
bool copyAccessList(int /*from*/, int /*to*/) {
    return true;
}

// Reserves every block of the new content before the first byte is written (FALLOC_FL_KEEP_SIZE: the size
// stays, so the old content is whole until it is overwritten): a disk that is full answers ENOSPC here,
// with nothing changed. A file system without fallocate makes no such promise.
bool reserveSpace(int fd, off_t /*oldSize*/, size_t newSize) {
    if (newSize == 0)
        return true;
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) == 0)
        return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}
#endif
// ---------------------------------------------------------------------------------------------------------

using Way = VPlatform::SaveWay;
using Kind = VPlatform::EntryKind;
using Policy = VPlatform::SymlinkPolicy;

constexpr int kMaxSymlinkHops = 40;
// The file's name is cut to at most this length in a temporary name, which so stays within 255 bytes.
constexpr size_t kNameInTemporary = 200;
constexpr const char kTemporaryMark[] = ".saving-";
constexpr size_t kRandomLetters = 6;
constexpr const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

int retryOpenAt(int folder, const char* name, int flags, mode_t mode = 0) {
    return VPlatform::keepOffStandardStreams(
        retryInterrupted([&] { return openat(folder, name, flags, mode); }));
}

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = retryInterrupted([&] { return write(fd, bytes, size); });
        if (n == 0)
            errno = EIO;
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

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path under /proc, or a link of /dev itself or of /dev/fd (/dev/stdout, /dev/fd/1): it names an open
// file of a process, which its text need not name at all ("pipe:[1234]"); the system follows it when it
// is opened. Links that users make in folders below /dev (/dev/shm) are links like any other.
bool namesOpenFile(const std::string& path, bool isLink) {
    const std::string folder = VLocalPath::folderOf(path);
    return startsWith(path, "/proc/") || (isLink && (folder == "/dev" || folder == "/dev/fd"));
}

// One name in its opened folder, as the walk saw it.
struct Entry {
    std::string path;  // the path text that led here (to open it, the system following links, for an
                       // entry that names an open file)
    std::string name;  // within the folder
    int folder = -1;   // opened to be searched
    int itself = -1;   // the entry's own descriptor where the system offers one (O_PATH), else -1
    bool exists = false;
    bool namesOpenFile = false;
    int lookError = 0;    // why the entry could not be examined, when it could not
    struct stat info {};  // of the entry itself, never followed (followed when it names an open file)

    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    Entry(Entry&& other) noexcept { *this = std::move(other); }
    Entry& operator=(Entry&& other) noexcept {
        if (this != &other) {
            release();
            path = std::move(other.path);
            name = std::move(other.name);
            folder = other.folder;
            itself = other.itself;
            exists = other.exists;
            namesOpenFile = other.namesOpenFile;
            lookError = other.lookError;
            info = other.info;
            other.folder = -1;
            other.itself = -1;
        }
        return *this;
    }
    ~Entry() { release(); }

    bool isLink() const { return exists && S_ISLNK(info.st_mode); }

private:
    void release() {
        closeKeepingErrno(itself);
        closeKeepingErrno(folder);
        itself = -1;
        folder = -1;
    }
};

// Looks at the entry `entry.name` of its opened folder, never following it.
void examine(Entry& entry) {
    entry.itself = VPlatform::keepOffStandardStreams(openEntryItself(entry.folder, entry.name.c_str()));
    int result = -1;
    if (entry.itself >= 0)
        result = fstat(entry.itself, &entry.info);
    else if (errno == EOPNOTSUPP)
        result = fstatat(entry.folder, entry.name.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW);
    if (result == 0) {
        entry.exists = true;
        return;
    }
    entry.lookError = errno;
}

// What the system follows itself: the file that a link of /dev or a path under /proc names, looked at
// through the links.
void examineOpenFile(Entry& entry) {
    entry.namesOpenFile = true;
    if (stat(entry.path.c_str(), &entry.info) == 0)
        entry.exists = true;
    else
        entry.lookError = errno;
}

// Opens the folder of `path` (relative to `base`, a folder or AT_FDCWD) and looks at the entry there.
// `shown` is the path as the walk reached it. False (errno set) where no folder holds such a name.
bool reach(int base, const std::string& path, const std::string& shown, Entry& entry) {
    entry.path = shown;
    entry.name = nameOf(path);
    if (entry.name.empty() || entry.name == "." || entry.name == "..") {
        errno = EISDIR;
        return false;
    }
    entry.folder =
        retryOpenAt(base, VLocalPath::folderOf(path).c_str(), kSearchOnly | O_DIRECTORY | O_CLOEXEC);
    if (entry.folder < 0)
        return false;
    examine(entry);
    if (namesOpenFile(shown, entry.isLink())) {
        closeKeepingErrno(entry.itself);
        entry.itself = -1;
        entry.exists = false;
        entry.lookError = 0;
        examineOpenFile(entry);
    }
    return true;
}

// The next name after the symlink `link`: its text, read from the link itself, counted from the link's own
// opened folder when it is relative.
bool followOneLink(const Entry& link, Entry& next) {
    std::vector<char> buffer(static_cast<size_t>(link.info.st_size > 0 ? link.info.st_size : 255) + 1);
    ssize_t got = 0;
    for (;;) {
        got = readEntryLink(link.itself, link.folder, link.name.c_str(), buffer.data(), buffer.size());
        if (got <= 0 || static_cast<size_t>(got) < buffer.size())
            break;
        // The link changed since it was looked at (macOS reads it by name): a larger buffer.
        buffer.resize(buffer.size() * 2);
    }
    if (got <= 0) {
        if (got == 0)
            errno = ENOENT;
        return false;
    }
    const std::string text(buffer.data(), static_cast<size_t>(got));
    if (text[0] == '/')
        return reach(AT_FDCWD, text, text, next);
    const std::string folder = VLocalPath::folderOf(link.path);
    return reach(link.folder, text, folder == "." ? text : folder + "/" + text, next);
}

// Walks `path` once: `first` is the name itself, `last` what its symlinks lead to (with `follow`; the same
// as `first` otherwise, left empty then). False (errno set) for a name that no folder holds, a loop, a link
// that cannot be read, and a link into a folder that does not exist. `hops` counts the links followed.
bool walk(const std::string& path, bool follow, Entry& first, Entry& last, int& hops) {
    hops = 0;
    if (!reach(AT_FDCWD, path, path, first))
        return false;
    if (!follow || !first.isLink() || first.namesOpenFile)
        return true;
    Entry current;
    if (!followOneLink(first, current))
        return false;
    for (hops = 1; current.isLink() && !current.namesOpenFile; ++hops) {
        if (hops >= kMaxSymlinkHops) {
            errno = ELOOP;
            return false;
        }
        Entry next;
        if (!followOneLink(current, next))
            return false;
        current = std::move(next);
    }
    last = std::move(current);
    return true;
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

// The entry that a save writes or replaces, and what the decision needs of it.
struct Target {
    Entry entry;
    VPlatform::SaveFacts facts;
};

// What the decision needs of the entry of its opened folder.
void gatherFacts(Target& target) {
    const Entry& entry = target.entry;
    VPlatform::SaveFacts& facts = target.facts;
    facts.systemLink = entry.namesOpenFile;
    if (!entry.exists) {
        facts.kind = entry.lookError == ENOENT ? Kind::missing : Kind::unknown;
    } else {
        facts.kind = kindOf(entry.info.st_mode);
        facts.device = S_ISCHR(entry.info.st_mode) || S_ISBLK(entry.info.st_mode);
    }
    if (entry.namesOpenFile) {
        facts.fileWritable = entry.exists && faccessat(AT_FDCWD, entry.path.c_str(), W_OK, AT_EACCESS) == 0;
        return;
    }
    facts.folderWritable = faccessat(entry.folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
    if (!entry.exists)
        return;
    const struct stat& info = entry.info;
    facts.linkCount = static_cast<unsigned long>(info.st_nlink);
    const uid_t self = geteuid();
    facts.ownerKept = self == 0 || (info.st_uid == self && inOwnGroups(info.st_gid));
    facts.fileWritable =
        S_ISREG(info.st_mode) && faccessat(entry.folder, entry.name.c_str(), W_OK, AT_EACCESS) == 0;
    struct stat folder {};
    facts.renameRefused = fstat(entry.folder, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && self != 0 &&
                          folder.st_uid != self && info.st_uid != self;
}

// Finds the entry that the policy writes, in one walk of the path, and gathers the facts for the decision.
// False (errno set) for a path that names no entry of a folder (a loop, a name "." or "..", a missing
// folder).
bool findTarget(const char* path, Policy policy, size_t size, Target& target) {
    Entry first;
    Entry last;
    int hops = 0;
    const bool walked = walk(path, policy != Policy::replaceLink, first, last, hops);
    if (policy == Policy::replaceTargetOfSameSize) {
        // A state file (a regular file of the size), or nothing yet at the end of a link, is followed to;
        // anything else is replaced by a new file under the name itself.
        target.facts.neverStream = true;
        // A loop, or a link into a folder that does not exist, leads to no state file: the name is
        // replaced. A link that cannot be read fails the save.
        const bool leadsNowhere = errno == ELOOP || errno == ENOENT || errno == ENOTDIR || errno == EISDIR;
        if (!walked && (first.folder < 0 || !leadsNowhere))
            return false;
        const Entry& end = hops > 0 ? last : first;
        // What cannot be looked at is not known to be no state file.
        if (walked && !end.exists && end.lookError != ENOENT) {
            errno = end.lookError;
            return false;
        }
        const bool stateFile = walked && !end.namesOpenFile && end.exists && S_ISREG(end.info.st_mode) &&
                               static_cast<uint64_t>(end.info.st_size) == static_cast<uint64_t>(size);
        const bool nothingYet =
            walked && hops > 0 && !last.namesOpenFile && !last.exists && last.lookError == ENOENT;
        policy = stateFile || nothingYet ? Policy::replaceTarget : Policy::replaceLink;
    } else if (!walked) {
        return false;
    }
    target.facts.replaceName = policy == Policy::replaceLink;
    target.facts.beyondSizeLimit = beyondFileSizeLimit(size);
    target.entry = std::move(hops > 0 && policy == Policy::replaceTarget ? last : first);
    gatherFacts(target);
    return true;
}

// A descriptor of the target's folder that may be read (listed, synced), or -1 where the folder may only be
// searched.
int openFolderForReading(const Entry& entry) {
    return retryOpenAt(entry.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// Best effort: a temporary that cannot be removed now is removed by a later save.
void removeAbandonedTemporaries(const Entry& target) {
    const ErrnoKept kept;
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

// The new file: its descriptor (locked), and its name once it has one. Its name is removed and its
// descriptor closed when it is given up.
struct NewFile {
    int fd = -1;
    int folder = -1;
    std::string name;
    bool placed = false;

    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        const ErrnoKept kept;
        if (!placed && !name.empty())
            unlinkat(folder, name.c_str(), 0);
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
bool createNamed(const Entry& target, mode_t mode, NewFile& file) {
    const std::string prefix = VPlatform::temporaryPrefixOf(target.name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(prefix);
        const int fd = retryOpenAt(target.folder, name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        const Lock lock = lockOwnFile(fd);
        if (lock == Lock::failed) {
            const ErrnoKept kept;
            unlinkat(target.folder, name.c_str(), 0);
            close(fd);
            return false;
        }
        struct stat opened {};
        struct stat named {};
        // Someone else's lock, or a name that no longer leads to this file (another save removed it as
        // abandoned between the creation and the lock, and the name may belong to another writer by now):
        // the file is not ours to use, and the next name is tried.
        if (lock == Lock::taken && fstat(fd, &opened) != 0) {
            // The file cannot be told from another writer's: it stays, unlocked, for the next save.
            closeKeepingErrno(fd);
            return false;
        }
        const bool named_ = fstatat(target.folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (lock == Lock::taken && !named_ && errno != ENOENT) {
            closeKeepingErrno(fd);
            return false;
        }
        if (lock == Lock::taken && named_ && sameFile(opened, named)) {
            file.fd = fd;
            file.name = name;
            return true;
        }
        close(fd);
    }
    errno = EEXIST;
    return false;
}

bool createNewFile(const Entry& target, VPlatform::TemporaryKind kind, mode_t mode, NewFile& file) {
    file.folder = target.folder;
    if (kind == VPlatform::TemporaryKind::unnamedWhereOffered) {
        const int fd = VPlatform::keepOffStandardStreams(
            retryInterrupted([&] { return openUnnamedFile(target.folder, mode); }));
        // Nobody can open an unnamed file to lock it first.
        if (fd >= 0 && lockOwnFile(fd) == Lock::taken) {
            file.fd = fd;
            return true;
        }
        closeKeepingErrno(fd);
        // A folder that may not be written refuses a named file as well.
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            return false;
    }
    return createNamed(target, mode, file);
}

enum class Given { all, ownerRefused, failed };

// Gives the new file the old one's owner, group and permission bits (0666 less the umask for a new name).
// ownerRefused where the system refuses this process the owner or group (no CAP_CHOWN, an id outside its
// user namespace); `finalMode` < 0 leaves the mode as created.
Given setOwnerAndMode(int fd, const Entry& target, int finalMode) {
    const bool replacing = target.exists && S_ISREG(target.info.st_mode);
    struct stat made {};
    if (replacing && fstat(fd, &made) != 0)
        return Given::failed;
    if (replacing && (made.st_uid != target.info.st_uid || made.st_gid != target.info.st_gid) &&
        fchown(fd, target.info.st_uid, target.info.st_gid) != 0)
        return errno == EPERM || errno == EINVAL ? Given::ownerRefused : Given::failed;
    // After the owner: changing the owner clears the set-user-ID and set-group-ID bits.
    return finalMode < 0 || fchmod(fd, static_cast<mode_t>(finalMode)) == 0 ? Given::all : Given::failed;
}

// The names of the extended attributes of `fd`, each ending in a zero byte; false (errno set) when they
// cannot be listed. A file system without extended attributes has none.
bool attributeNames(int fd, std::vector<char>& names) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = listAttributes(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
            names.clear();
            return true;
        }
        if (size < 0)
            return false;
        names.resize(static_cast<size_t>(size));
        if (size == 0)
            return true;
        const ssize_t got = listAttributes(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}

bool hasName(const std::vector<char>& names, const char* name) {
    for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        if (std::strcmp(&names[at], name) == 0)
            return true;
    }
    return false;
}

bool copyAttribute(int from, int to, const char* name) {
    std::vector<char> value;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = readAttribute(from, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = readAttribute(from, name, value.data(), value.size());
        if (got >= 0)
            return writeAttribute(to, name, value.data(), static_cast<size_t>(got)) == 0;
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Gives the new file `to` exactly the extended attributes (and with them, on Linux, the ACL) of the old
// file `from`, the ones it got from its folder (a default ACL) taken away. False (errno set) when that
// cannot be done, for instance for an attribute that only a privilege may set.
bool copyCarried(int from, int to) {
    std::vector<char> old;
    std::vector<char> made;
    if (!attributeNames(from, old) || !attributeNames(to, made))
        return false;
    for (size_t at = 0; at < made.size(); at += std::strlen(&made[at]) + 1) {
        if (!hasName(old, &made[at]) && removeAttribute(to, &made[at]) != 0)
            return false;
    }
    for (size_t at = 0; at < old.size(); at += std::strlen(&old[at]) + 1) {
        if (!copyAttribute(from, to, &old[at]))
            return false;
    }
    return copyAccessList(from, to);
}

// Opens the target's file, the very one the walk looked at, with `flags`. -1 with errno set; ESTALE when
// its name leads to another file by now.
int openTarget(const Entry& target, int flags) {
    int fd = -1;
    if (target.namesOpenFile)
        fd = VPlatform::keepOffStandardStreams(
            retryInterrupted([&] { return open(target.path.c_str(), flags); }));
    else
        fd = VPlatform::keepOffStandardStreams(
            reopenEntry(target.itself, target.folder, target.name.c_str(), flags));
    struct stat opened {};
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !sameFile(opened, target.info))) {
        closeKeepingErrno(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

// What a save by rename came to: done, failed, or one of the facts proved other than it looked.
enum class Outcome {
    saved,
    failed,
    retryNamed,
    folderLocked,
    renameRefused,
    renameBusy,
    ownerLost,
    carriedLost
};

// Puts the complete, synced new file in place of the target's name. A refused rename leaves errno set.
bool putInPlace(const Entry& target, NewFile& file) {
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
    if (renameat(target.folder, file.name.c_str(), target.folder, target.name.c_str()) != 0)
        return false;
    file.placed = true;
    // The new name is in place whatever this answers; it only makes the rename itself durable.
    const ErrnoKept kept;
    const int folder = openFolderForReading(target);
    if (folder >= 0) {
        syncData(folder);
        close(folder);
    }
    return true;
}

// The mode the new file is created with (private where it replaces a file or where it will be set) and the
// mode it gets before the rename (-1: as created).
void modesOf(const Entry& target, mode_t& created, int& finalMode) {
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

// Copies what the old file carries to the new one. False with `outcome` telling why.
bool carryOver(const Entry& target, int fd, Outcome& outcome) {
    if (!target.exists || !S_ISREG(target.info.st_mode))
        return true;
    const int old = openTarget(target, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const bool copied = old >= 0 && copyCarried(old, fd);
    closeKeepingErrno(old);
    // A file that may not be read cannot tell what it carries, and an attribute may need a privilege or
    // a file system that takes it: the file is written in place instead. Any other error fails the save.
    const bool refused = errno == EACCES || errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP;
    if (!copied)
        outcome = refused ? Outcome::carriedLost : Outcome::failed;
    return copied;
}

// `anyEntry`: the name is replaced whatever stands there by then; otherwise it must still be the entry the
// decision was made on.
Outcome saveThroughNewFile(const Entry& target, bool anyEntry, VPlatform::TemporaryKind kind,
                           const char* bytes, size_t size) {
    mode_t created = 0600;
    int finalMode = -1;
    modesOf(target, created, finalMode);
    NewFile file;
    if (!createNewFile(target, kind, created, file))
        return errno == EACCES || errno == EPERM || errno == EROFS ? Outcome::folderLocked : Outcome::failed;
    const Given given = setOwnerAndMode(file.fd, target, finalMode);
    if (given != Given::all)
        return given == Given::ownerRefused ? Outcome::ownerLost : Outcome::failed;
    Outcome outcome = Outcome::failed;
    if (!carryOver(target, file.fd, outcome))
        return outcome;
    if (!writeAll(file.fd, bytes, size) || !syncData(file.fd))
        return Outcome::failed;
    struct stat now {};
    // The name must still be the entry the decision was made on, or still nothing.
    const bool moved =
        !anyEntry && (fstatat(target.folder, target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                          ? !target.exists || !sameFile(now, target.info)
                          : target.exists || errno != ENOENT);
    if (moved) {
        errno = ESTALE;
        return Outcome::failed;
    }
    if (putInPlace(target, file))
        return Outcome::saved;
    if (errno == EPERM || errno == EACCES)
        return Outcome::renameRefused;
    // A name that is a mount point, or a rename that the file system cannot make.
    if (errno == EBUSY || errno == EXDEV)
        return Outcome::renameBusy;
    // An unnamed file that could not be linked (no /proc, no privilege): the named way still may work.
    return file.name.empty() && kind == VPlatform::TemporaryKind::unnamedWhereOffered ? Outcome::retryNamed
                                                                                      : Outcome::failed;
}

// Writes the existing file itself (see the in-place way in the header).
bool writeInPlace(const Entry& target, const char* bytes, size_t size) {
    const int fd = openTarget(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat opened {};
    bool ok = fstat(fd, &opened) == 0 && reserveSpace(fd, opened.st_size, size) &&
              writeAll(fd, bytes, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 && syncData(fd);
    const ErrnoKept kept;
    ok = close(fd) == 0 && ok;
    return ok;
}

// Writes a device, FIFO or socket (see the stream way in the header).
bool writeStream(const Entry& target, const char* bytes, size_t size) {
    // A FIFO without a reader fails the opening at once (ENXIO) instead of waiting for one.
    const int fd = openTarget(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat opened {};
    const int flags = fcntl(fd, F_GETFL);
    // Once open, a reader is there: the writes wait for it as a plain write would.
    bool ok = fstat(fd, &opened) == 0 && !S_ISREG(opened.st_mode) && flags != -1 &&
              fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
              writeWithoutPipeSignal(fd, writeAll, bytes, size);
    const ErrnoKept kept;
    ok = close(fd) == 0 && ok;
    return ok;
}

// The rename, taken again by the decision where the folder, the rename, the owner or what the file carries
// proved to be other than it looked.
bool saveByRename(Target& target, VPlatform::TemporaryKind kind, const char* bytes, size_t size) {
    removeAbandonedTemporaries(target.entry);
    const bool anyEntry = target.facts.replaceName;
    Outcome outcome = saveThroughNewFile(target.entry, anyEntry, kind, bytes, size);
    if (outcome == Outcome::retryNamed)
        outcome = saveThroughNewFile(target.entry, anyEntry, VPlatform::TemporaryKind::named, bytes, size);
    VPlatform::SaveFacts& facts = target.facts;
    switch (outcome) {
        case Outcome::saved:
            return true;
        case Outcome::folderLocked:
            facts.folderWritable = false;
            break;
        case Outcome::renameRefused:
            facts.renameRefused = true;
            break;
        case Outcome::renameBusy:
            facts.renameBusy = true;
            break;
        case Outcome::ownerLost:
            facts.ownerKept = false;
            break;
        case Outcome::carriedLost:
            facts.carriedKept = false;
            break;
        case Outcome::failed:
        case Outcome::retryNamed:
            return false;
    }
    const int why = errno;
    if (VPlatform::decideSave(facts) == Way::inPlace)
        return writeInPlace(target.entry, bytes, size);
    errno = why;
    return false;
}

// Why the decision refused: an errno for the caller.
int refusalOf(const VPlatform::SaveFacts& facts, int lookError) {
    if (facts.kind == Kind::folder)
        return EISDIR;
    if (facts.kind == Kind::unknown)
        return lookError != 0 ? lookError : EIO;
    if (facts.kind == Kind::symlink && !facts.replaceName)
        return ELOOP;
    if (facts.beyondSizeLimit)
        return EFBIG;
    if (facts.kind == Kind::file && facts.linkCount > 1 && facts.replaceName)
        return EMLINK;
    return facts.renameRefused && !facts.fileWritable ? EPERM : EACCES;
}

bool save(const char* path, const char* bytes, size_t size, Policy policy, VPlatform::TemporaryKind kind) {
    Target target;
    if (!findTarget(path, policy, size, target))
        return false;
    switch (VPlatform::decideSave(target.facts)) {
        case Way::rename:
            return saveByRename(target, kind, bytes, size);
        case Way::inPlace:
            return writeInPlace(target.entry, bytes, size);
        case Way::stream:
            return writeStream(target.entry, bytes, size);
        case Way::refuse:
            break;
    }
    errno = refusalOf(target.facts, target.entry.lookError);
    return false;
}

}  // namespace

VPlatform::SaveWay VPlatform::decideSave(const SaveFacts& facts) {
    const Kind kind = facts.kind;
    if (kind == Kind::folder || kind == Kind::unknown || (kind == Kind::symlink && !facts.replaceName))
        return Way::refuse;
    // A device is never replaced, nor anything that names an open file; a FIFO or socket only by the name.
    // Where nothing may be streamed into, whatever is not a regular file is replaced by the name, or refused.
    if (kind == Kind::other && !facts.neverStream && (facts.device || facts.systemLink || !facts.replaceName))
        return Way::stream;
    if (kind == Kind::other && facts.systemLink)
        return Way::refuse;
    if (facts.beyondSizeLimit)
        return Way::refuse;
    const bool regular = kind == Kind::file;
    // A file that may not be opened for writing is not replaced either: its owner made it read-only.
    if (regular && !facts.fileWritable)
        return Way::refuse;
    if (facts.systemLink)
        return regular ? Way::inPlace : Way::refuse;
    // A new file keeps what a regular file was only with one link (unless the name alone gets the content),
    // the same owner and group, and what the file carries (extended attributes, an ACL); whatever is not a
    // regular file need keep nothing.
    const bool renameKeeps =
        !regular || ((facts.linkCount <= 1 || facts.replaceName) && facts.ownerKept && facts.carriedKept);
    const bool renameAllowed = facts.folderWritable && !(regular && facts.renameBusy) &&
                               (kind == Kind::missing || !facts.renameRefused);
    if (renameKeeps && renameAllowed)
        return Way::rename;
    // Written in place, unless only the name may change and other names would see the content.
    if (!regular || (facts.replaceName && facts.linkCount > 1))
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
    int unused = 0;
    return saveFile(path, bytes, size, policy, kind, unused);
}

bool VPlatform::saveFile(const char* path, const void* bytes, size_t size, SymlinkPolicy policy,
                         TemporaryKind kind, int& error) {
    error = 0;
    if (path == nullptr || *path == '\0' || (bytes == nullptr && size > 0)) {
        error = EINVAL;
        return false;
    }
    errno = 0;
    if (save(path, static_cast<const char*>(bytes), size, policy, kind))
        return true;
    error = errno != 0 ? errno : EIO;
    return false;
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

int VPlatform::keepOffStandardStreams(int descriptor) {
    if (descriptor < 0 || descriptor > 2)
        return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    closeKeepingErrno(descriptor);
    return moved;
}
