// POSIX implementation of VPlatform's file replacement (saveFile) and of the non-blocking opening for
// reading, shared by Linux and macOS.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

#include "orlit/platform/vPlatform.h"

namespace {

// ---- The only block that tells Linux and macOS apart ----------------------------------------------------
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
#endif
// ---------------------------------------------------------------------------------------------------------

constexpr int kMaxSymlinkHops = 40;
// The file's name is cut to this length in a temporary name, which so stays within 255 bytes.
constexpr size_t kNameInTemporary = 200;
constexpr const char kTemporaryMark[] = ".saving-";
constexpr size_t kRandomLetters = 6;
constexpr const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

int retryOpenAt(int folder, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A file system that has nothing to sync for a file (EINVAL, ENOTSUP) is no failure of the data.
bool syncData(int fd) {
    int result;
    do {
        result = syncToDisk(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL || errno == ENOTSUP;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file that a save replaces, with its open folder.
struct Target {
    int folder = -1;
    std::string name;  // within the folder
    bool exists = false;
    struct stat info {};  // of the existing entry, not followed

    ~Target() {
        if (folder >= 0)
            close(folder);
    }
};

// The folder part and the name of a path: "a/b" -> "a", "b";  "b" -> ".", "b";  "/b" -> "/", "b".
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the target's folder and looks at the entry. False for what the policy refuses to replace.
bool findTarget(const char* path, VPlatform::SymlinkPolicy policy, Target& target) {
    std::string final = path;
    if (policy == VPlatform::SymlinkPolicy::replaceTarget && !VPlatform::finalSymlinkTarget(path, final))
        return false;
    std::string folder;
    splitPath(final, folder, target.name);
    if (target.name.empty() || target.name == "." || target.name == "..")
        return false;
    target.folder = retryOpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (target.folder < 0)
        return false;
    if (fstatat(target.folder, target.name.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    target.exists = true;
    if (S_ISDIR(target.info.st_mode))
        return false;
    // A link found here was made after the links were followed: the policy cannot be kept.
    return policy == VPlatform::SymlinkPolicy::replaceLink || S_ISREG(target.info.st_mode);
}

std::string temporaryPrefix(const std::string& name) {
    return "." + name.substr(0, kNameInTemporary) + kTemporaryMark;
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
    const int own = fcntl(target.folder, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return;
    DIR* stream = fdopendir(own);
    if (stream == nullptr) {
        close(own);
        return;
    }
    const std::string prefix = temporaryPrefix(target.name);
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

// Takes the lock by which a writer tells its temporary from an abandoned one. A file system without locks
// lets every writer go on unlocked: nobody can lock an abandoned temporary there either, so none is removed.
bool lockOwnFile(int fd) {
    int result;
    do {
        result = flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
}

// A named new file, created exclusively and locked before anyone could take it for abandoned.
bool createNamed(const Target& target, mode_t mode, NewFile& file) {
    const std::string prefix = temporaryPrefix(target.name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(prefix);
        const int fd = retryOpenAt(target.folder, name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            file.createErrno = errno;
            return false;
        }
        if (!lockOwnFile(fd)) {
            file.createErrno = errno;
            unlinkat(target.folder, name.c_str(), 0);
            close(fd);
            return false;
        }
        struct stat opened {};
        struct stat named {};
        // Between the creation and the lock another save may have removed the file as abandoned; the name
        // may belong to another writer by now.
        if (fstat(fd, &opened) == 0 &&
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
        int fd;
        do {
            fd = openUnnamedFile(target.folder, mode);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 && lockOwnFile(fd)) {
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

// The old file's owner, group and permission bits for the new file; the owner and group only where the
// process may set them.
void keepOwnerAndMode(int fd, const Target& target) {
    if (!target.exists || !S_ISREG(target.info.st_mode))
        return;
    // A user who may not give the file away may still give it a group of their own; failing both, the
    // process's own owner and group stand.
    if (fchown(fd, target.info.st_uid, target.info.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), target.info.st_gid) != 0) {
    }
    // After the owner: changing the owner clears the set-user-ID and set-group-ID bits.
    fchmod(fd, target.info.st_mode & 07777);
}

// Puts the complete, synced new file in place of the target's name.
bool putInPlace(const Target& target, NewFile& file) {
    if (file.name.empty()) {
        for (int attempt = 0; file.name.empty() && attempt < 100; ++attempt) {
            const std::string name = temporaryName(temporaryPrefix(target.name));
            if (linkUnnamedFile(file.fd, target.folder, name.c_str()))
                file.name = name;
            else if (errno != EEXIST)
                return false;
        }
        if (file.name.empty())
            return false;
    }
    if (renameat(target.folder, file.name.c_str(), target.folder, target.name.c_str()) != 0) {
        unlinkat(target.folder, file.name.c_str(), 0);
        return false;
    }
    // The new name is in place whatever this answers; it only makes the rename itself durable.
    syncData(target.folder);
    return true;
}

// Writes the existing file itself (see the in-place fallback in the header).
bool writeInPlace(const Target& target, VPlatform::SymlinkPolicy policy, const char* bytes, size_t size) {
    if (!target.exists || !S_ISREG(target.info.st_mode) ||
        (policy == VPlatform::SymlinkPolicy::replaceLink && target.info.st_nlink > 1))
        return false;
    const int fd = retryOpenAt(target.folder, target.name.c_str(),
                               O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat opened {};
    bool ok = fstat(fd, &opened) == 0 && sameFile(opened, target.info) && writeAll(fd, bytes, size) &&
              ftruncate(fd, static_cast<off_t>(size)) == 0 && syncData(fd);
    ok = close(fd) == 0 && ok;
    return ok;
}

enum class Outcome { saved, failed, retryNamed };

Outcome saveThroughNewFile(const Target& target, VPlatform::SymlinkPolicy policy,
                           VPlatform::TemporaryKind kind, const char* bytes, size_t size) {
    // A new file that replaces an existing one is private until it has the old one's owner and mode.
    const mode_t mode = target.exists && S_ISREG(target.info.st_mode) ? 0600 : 0666;
    NewFile file;
    if (!createNewFile(target, kind, mode, file)) {
        const bool folderLocked = file.createErrno == EACCES || file.createErrno == EPERM;
        return folderLocked && writeInPlace(target, policy, bytes, size) ? Outcome::saved : Outcome::failed;
    }
    keepOwnerAndMode(file.fd, target);
    if (!writeAll(file.fd, bytes, size) || !syncData(file.fd)) {
        if (!file.name.empty())
            unlinkat(target.folder, file.name.c_str(), 0);
        return Outcome::failed;
    }
    if (putInPlace(target, file))
        return Outcome::saved;
    // An unnamed file that could not be linked (no /proc, no privilege): the named way still may work.
    return file.name.empty() && kind == VPlatform::TemporaryKind::unnamedWhereOffered ? Outcome::retryNamed
                                                                                      : Outcome::failed;
}

}  // namespace

bool VPlatform::saveFile(const char* path, const void* bytes, size_t size, SymlinkPolicy policy,
                         TemporaryKind kind) {
    if (path == nullptr || *path == '\0' || (bytes == nullptr && size > 0))
        return false;
    Target target;
    if (!findTarget(path, policy, target))
        return false;
    removeAbandonedTemporaries(target);
    const char* data = static_cast<const char*>(bytes);
    Outcome outcome = saveThroughNewFile(target, policy, kind, data, size);
    if (outcome == Outcome::retryNamed)
        outcome = saveThroughNewFile(target, policy, TemporaryKind::named, data, size);
    return outcome == Outcome::saved;
}

bool VPlatform::finalSymlinkTarget(const char* path, std::string& target) {
    if (path == nullptr)
        return false;
    std::string current = path;
    for (int hop = 0; hop <= kMaxSymlinkHops; ++hop) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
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
