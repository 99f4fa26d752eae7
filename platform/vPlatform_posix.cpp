// POSIX implementation of VPlatform, shared by Linux and macOS.
#include "platform/vPlatform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// ---- The only block that tells Linux and macOS apart ----------------------------------------------------
#if defined(__APPLE__)
namespace {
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

void* VPlatform::openLibrary(const char* path) {
    if (path == nullptr)
        return nullptr;
    return dlopen(path, RTLD_LAZY);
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
    // usleep may refuse values of a second or more on some systems; sleep whole seconds first.
    while (microseconds >= 1000000u) {
        sleep(1);
        microseconds -= 1000000u;
    }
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

void VPlatform::closeFolder(int folder) {
    if (folder >= 0)
        close(folder);
}
