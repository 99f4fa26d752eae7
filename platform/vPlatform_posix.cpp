// POSIX implementation of VPlatform, shared by Linux and macOS.
#include "platform/vPlatform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

// ---- The only block that tells Linux and macOS apart ----------------------------------------------------
#if defined(__APPLE__)
#include <pthread.h>
namespace {
// Both branches must define this constant and platformYield under the same names, because the
// shared code below uses them without asking for the system.
constexpr const char* kSharedLibrarySuffix = ".dylib";
void platformYield() {
    pthread_yield_np();
}
}  // namespace
#else
namespace {
constexpr const char* kSharedLibrarySuffix = ".so";
void platformYield() {
    sched_yield();
}
}  // namespace
#endif
// ---------------------------------------------------------------------------------------------------------

const char* VPlatform::sharedLibrarySuffix() {
    return kSharedLibrarySuffix;
}

std::string VPlatform::hostLibraryFileName() {
    return std::string("libvesmara") + kSharedLibrarySuffix;
}

void* VPlatform::openLibrary(const char* path) {
    // dlopen takes a null path as a request for the main program's own handle, so null is refused
    // here to count as a failure.
    if (path == nullptr)
        return nullptr;
    return dlopen(path, RTLD_LAZY);
}

void* VPlatform::findSymbol(void* library, const char* name) {
    // On Linux a null handle equals RTLD_DEFAULT, and dlsym would then search the globally loaded
    // libraries instead of failing.
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}

int VPlatform::closeLibrary(void* library) {
    if (library == nullptr)
        return -1;
    return dlclose(library);
}

bool VPlatform::readCurrentFolder(char* buffer, size_t size) {
    // With a null buffer getcwd may allocate one itself on Linux and macOS; only the result's
    // nullness is kept here, so that memory would be lost.
    if (buffer == nullptr || size == 0)
        return false;
    return getcwd(buffer, size) != nullptr;
}

bool VPlatform::readWallClock(int64_t& seconds, int32_t& microseconds) {
    timeval tv{};
    if (gettimeofday(&tv, nullptr) != 0)
        return false;
    seconds = static_cast<int64_t>(tv.tv_sec);
    microseconds = static_cast<int32_t>(tv.tv_usec);
    return true;
}

void VPlatform::yieldThread() {
    platformYield();
}

void VPlatform::sleepMicroseconds(uint32_t microseconds) {
    // usleep may refuse values of a second or more on some systems; sleep whole seconds first.
    while (microseconds >= 1000000u) {
        sleep(1);
        microseconds -= 1000000u;
    }
    // Less than a second is left here: 2500000 sleeps one second twice, then 500000 microseconds.
    if (microseconds > 0)
        usleep(microseconds);
}

bool VPlatform::readModificationTime(const char* path, int64_t& seconds) {
    struct stat info {};
    if (path == nullptr || stat(path, &info) != 0)
        return false;
    seconds = static_cast<int64_t>(info.st_mtime);
    return true;
}

int VPlatform::openFolder(const char* path) {
    if (path == nullptr)
        return -1;
    int folder;
    do {
        // O_DIRECTORY makes the open fail for anything but a folder. O_CLOEXEC takes effect with
        // the open itself, leaving no gap in which another thread could launch a program that
        // inherits the descriptor.
        folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (folder < 0 && errno == EINTR);
    return folder;
}

bool VPlatform::readModificationTimeAt(int folder, const char* name, int64_t& seconds) {
    struct stat info {};
    // Flags 0: a symlink is followed, as stat does.
    if (folder < 0 || name == nullptr || fstatat(folder, name, &info, 0) != 0)
        return false;
    seconds = static_cast<int64_t>(info.st_mtime);
    return true;
}

namespace {

VPlatform::EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return VPlatform::EntryKind::file;
    if (S_ISDIR(mode))
        return VPlatform::EntryKind::folder;
    // Reached only for a look-up that did not follow the link; a followed one carries the target's
    // mode.
    if (S_ISLNK(mode))
        return VPlatform::EntryKind::symlink;
    return VPlatform::EntryKind::other;
}

VPlatform::EntryKind kindOfEntry(const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return VPlatform::EntryKind::file;
        case DT_DIR:
            return VPlatform::EntryKind::folder;
        case DT_LNK:
            return VPlatform::EntryKind::symlink;
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
            return VPlatform::EntryKind::other;
        // Some file systems report DT_UNKNOWN for their entries; the caller then needs
        // examineEntryAt to learn the kind.
        default:
            return VPlatform::EntryKind::unknown;
    }
}

}  // namespace

bool VPlatform::readFolderEntries(int folder, std::vector<FolderEntry>& entries) {
    if (folder < 0)
        return false;
    // The stream takes a descriptor of its own, so that closing it leaves `folder` open; it reads from the
    // start whatever an earlier listing of the same descriptor did.
    const int own = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    DIR* stream = fdopendir(own);
    if (stream == nullptr) {
        // fdopendir takes over the descriptor only when it succeeds, so after a failure it must be
        // closed here.
        close(own);
        return false;
    }
    // A duplicated descriptor shares its read position with `folder`; without the rewind, a second
    // listing would begin where the first one stopped.
    rewinddir(stream);
    bool complete = true;
    while (true) {
        // readdir answers null both at the end and on an error, and only errno tells them apart.
        // It is cleared before each call because appending an entry may have changed it.
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        entries.push_back(FolderEntry{entry->d_name, kindOfEntry(*entry)});
    }
    // This closes `own` along with the stream, so no separate close may follow.
    closedir(stream);
    return complete;
}

bool VPlatform::examineEntryAt(int folder, const char* name, bool followSymlink, EntryStatus& status) {
    struct stat info {};
    // Refusing negative folders also keeps out AT_FDCWD, with which fstatat would search the
    // current folder.
    if (folder < 0 || name == nullptr ||
        fstatat(folder, name, &info, followSymlink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    status.kind = kindOfMode(info.st_mode);
    status.modificationSeconds = static_cast<int64_t>(info.st_mtime);
    return true;
}

void VPlatform::closeFolder(int folder) {
    if (folder >= 0)
        close(folder);
}
