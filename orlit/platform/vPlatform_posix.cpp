// POSIX implementation of VPlatform, shared by Linux and macOS.
#include "orlit/platform/vPlatform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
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

#include "orlit/platform/vRetry.h"

// ---- Where Linux and macOS differ for loading, scheduling and folders -----------------------------------
#if defined(__APPLE__)
namespace {
constexpr const char* kSharedLibrarySuffix = ".dylib";
void platformYield() {
    pthread_yield_np();
}
// O_SEARCH where the system has it; without it, a folder that may be entered but not read cannot be opened.
#if defined(O_SEARCH)
constexpr int kSearchOnly = O_SEARCH;
#else
constexpr int kSearchOnly = O_RDONLY;
#endif
}  // namespace
#else
namespace {
constexpr const char* kSharedLibrarySuffix = ".so";
void platformYield() {
    sched_yield();
}
// O_PATH needs no permission on the folder itself; entering it (fchdir) or opening in it checks the rights.
constexpr int kSearchOnly = O_PATH;
}  // namespace
#endif
// ---------------------------------------------------------------------------------------------------------

const char* VPlatform::sharedLibrarySuffix() {
    return kSharedLibrarySuffix;
}

void* VPlatform::openLibrary(const char* path) {
    if (path == nullptr)
        return nullptr;
    return dlopen(path, RTLD_LAZY);
}

void* VPlatform::openLibrary(const char* path, std::string& reason) {
    if (path == nullptr) {
        reason = "no library named";
        return nullptr;
    }
    dlerror();  // forget an earlier failure of this thread
    void* library = dlopen(path, RTLD_LAZY);
    if (library == nullptr) {
        const char* error = dlerror();
        reason = error != nullptr ? error : "the loader gave no reason";
    }
    return library;
}

void* VPlatform::findSymbol(void* library, const char* name) {
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}

int VPlatform::closeLibrary(void* library) {
    if (library == nullptr)
        return -1;
    return dlclose(library);
}

bool VPlatform::keepLibraryLoaded(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return false;
    // Opening the loaded file again with RTLD_NODELETE marks it as never to be unloaded; RTLD_NOLOAD makes
    // sure that nothing new is loaded. The extra reference is given back at once: the mark stays.
    void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

bool VPlatform::readCurrentFolder(char* buffer, size_t size) {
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

namespace {

// pthread_t is an integer on Linux and a pointer on macOS; both fit the integer ThreadId bit for bit.
static_assert(sizeof(pthread_t) <= sizeof(VPlatform::ThreadId), "a thread id must fit VPlatform::ThreadId");

VPlatform::ThreadId packThreadId(pthread_t thread) {
    VPlatform::ThreadId id = 0;
    std::memcpy(&id, &thread, sizeof thread);
    return id;
}

pthread_t unpackThreadId(VPlatform::ThreadId id) {
    pthread_t thread;
    std::memcpy(&thread, &id, sizeof thread);
    return thread;
}

}  // namespace

VPlatform::ThreadId VPlatform::currentThreadId() {
    return packThreadId(pthread_self());
}

bool VPlatform::areThreadIdsSame(ThreadId a, ThreadId b) {
    return pthread_equal(unpackThreadId(a), unpackThreadId(b)) != 0;
}

bool VPlatform::startThread(void* (*routine)(void*), void* argument) {
    if (routine == nullptr)
        return false;
    pthread_t thread;
    return pthread_create(&thread, nullptr, routine, argument) == 0;
}

void VPlatform::detachCurrentThread() {
    pthread_detach(pthread_self());
}

void VPlatform::yieldThread() {
    platformYield();
}

void VPlatform::sleepMicroseconds(uint32_t microseconds) {
    // usleep may refuse values of a second or more on some systems; longer waits go in half seconds.
    while (microseconds >= 1000000u) {
        usleep(500000u);
        microseconds -= 500000u;
    }
    if (microseconds > 0)
        usleep(microseconds);
}

int VPlatform::openFolder(const char* path) {
    if (path == nullptr)
        return -1;
    return keepOffStandardStreams(
        retryInterrupted([&] { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

int VPlatform::openFolderToSearch(const char* path) {
    if (path == nullptr)
        return -1;
    return keepOffStandardStreams(
        retryInterrupted([&] { return open(path, kSearchOnly | O_DIRECTORY | O_CLOEXEC); }));
}

namespace {

VPlatform::EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return VPlatform::EntryKind::file;
    if (S_ISDIR(mode))
        return VPlatform::EntryKind::folder;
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
        close(own);
        return false;
    }
    rewinddir(stream);
    bool complete = true;
    while (true) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        entries.push_back(FolderEntry{entry->d_name, kindOfEntry(*entry)});
    }
    closedir(stream);
    return complete;
}

bool VPlatform::examineEntryAt(int folder, const char* name, bool followSymlink, EntryStatus& status) {
    struct stat info {};
    if (folder < 0 || name == nullptr ||
        fstatat(folder, name, &info, followSymlink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    status.kind = kindOfMode(info.st_mode);
    status.modificationSeconds = static_cast<int64_t>(info.st_mtime);
    return true;
}

namespace {

// strerror_r is the GNU one (answers the text, which may not be in the buffer) or the POSIX one (answers 0
// and fills the buffer), as the C library chooses.
[[maybe_unused]] const char* errorTextOf(const char* answer, const char* /*buffer*/) {
    return answer;
}

[[maybe_unused]] const char* errorTextOf(int answer, const char* buffer) {
    return answer == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string VPlatform::errorText(int error) {
    char buffer[256] = {};
    return errorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

int VPlatform::openForWriting(const char* path, bool alsoRead) {
    if (path == nullptr)
        return -1;
    const int flags = (alsoRead ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY;
    return keepOffStandardStreams(retryInterrupted([&] { return open(path, flags, 0666); }));
}

void VPlatform::closeFolder(int folder) {
    if (folder >= 0)
        close(folder);
}

bool VPlatform::readSmallRegularFile(const char* path, size_t maxBytes, std::string& content,
                                     bool followSymlink) {
    if (path == nullptr)
        return false;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer; O_NOFOLLOW: a symlink fails.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followSymlink ? 0 : O_NOFOLLOW);
    const int fd = keepOffStandardStreams(retryInterrupted([&] { return open(path, flags); }));
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              static_cast<uint64_t>(info.st_size) <= maxBytes;
    std::string read_;
    if (ok) {
        // One byte more than allowed tells a file that grew since fstat.
        read_.resize(maxBytes + 1);
        size_t total = 0;
        while (total < read_.size()) {
            const ssize_t n = retryInterrupted([&] { return read(fd, &read_[total], read_.size() - total); });
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            total += static_cast<size_t>(n);
        }
        ok = ok && total <= maxBytes;
        read_.resize(total);
    }
    close(fd);
    if (ok)
        content.swap(read_);
    return ok;
}

VPlatform::EntryKind VPlatform::entryKind(const char* path, bool followSymlinks) {
    if (path == nullptr)
        return EntryKind::unknown;
    struct stat info {};
    const int result = followSymlinks ? stat(path, &info) : lstat(path, &info);
    if (result != 0)
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::missing : EntryKind::unknown;
    return kindOfMode(info.st_mode);
}
