// VPlatform::saveFile with each of its system calls failing in turn: the calls are wrapped at link time
// (GNU ld's --wrap, in the static copy of the core), counted while a save runs, and the Nth one answers -1
// with an error, for every N until a save runs to its end without reaching N. Whatever call fails, the save
// answers false with the old file whole (or, for a call made after the new content is in place, true with
// the new one), tells why, and leaves no temporary and no descriptor behind. The same wraps see every
// descriptor the save uses, for the case of a caller that closed its standard streams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orlit/platform/vPlatform.h"
#include "support/tempFolder.h"

namespace {

// The state of the wraps: counting while `armed`, failing call number `failAt` (1-based; 0: none).
struct Calls {
    bool armed = false;
    int count = 0;
    int failAt = 0;
    const char* failed = nullptr;  // the name of the call that was made to fail
    int lowestDescriptor = 1 << 30;
    bool afterPlacement = false;  // a rename has succeeded
    bool afterWrite = false;      // a write has succeeded
};
Calls calls;

// True when this call is the one to fail; errno is then set to `error`.
bool fault(const char* name, int error) {
    if (!calls.armed)
        return false;
    if (++calls.count != calls.failAt)
        return false;
    calls.failed = name;
    errno = error;
    return true;
}

void sawDescriptor(int fd) {
    if (calls.armed && fd >= 0 && fd < calls.lowestDescriptor)
        calls.lowestDescriptor = fd;
}

}  // namespace

// The names are the ones the linker's --wrap gives.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
int __real_openat(int, const char*, int, ...);
int __real_open(const char*, int, ...);
int __real_fstat(int, struct stat*);
int __real_fstatat(int, const char*, struct stat*, int);
ssize_t __real_readlinkat(int, const char*, char*, size_t);
int __real_faccessat(int, const char*, int, int);
int __real_flock(int, int);
int __real_fchown(int, uid_t, gid_t);
int __real_fchmod(int, mode_t);
ssize_t __real_flistxattr(int, char*, size_t);
ssize_t __real_fgetxattr(int, const char*, void*, size_t);
int __real_fsetxattr(int, const char*, const void*, size_t, int);
int __real_fremovexattr(int, const char*);
int __real_fallocate(int, int, off_t, off_t);
ssize_t __real_write(int, const void*, size_t);
int __real_fsync(int);
int __real_ftruncate(int, off_t);
int __real_linkat(int, const char*, int, const char*, int);
int __real_renameat(int, const char*, int, const char*);
int __real_unlinkat(int, const char*, int);
int __real_fcntl(int, int, ...);
int __real_close(int);

int __wrap_openat(int folder, const char* name, int flags, mode_t mode) {
    if (fault("openat", EMFILE))
        return -1;
    return __real_openat(folder, name, flags, mode);
}
int __wrap_open(const char* path, int flags, mode_t mode) {
    if (fault("open", EMFILE))
        return -1;
    return __real_open(path, flags, mode);
}
int __wrap_fstat(int fd, struct stat* info) {
    sawDescriptor(fd);
    return fault("fstat", EIO) ? -1 : __real_fstat(fd, info);
}
int __wrap_fstatat(int folder, const char* name, struct stat* info, int flags) {
    return fault("fstatat", EIO) ? -1 : __real_fstatat(folder, name, info, flags);
}
ssize_t __wrap_readlinkat(int folder, const char* name, char* buffer, size_t size) {
    return fault("readlinkat", EIO) ? -1 : __real_readlinkat(folder, name, buffer, size);
}
int __wrap_faccessat(int folder, const char* name, int mode, int flags) {
    return fault("faccessat", EIO) ? -1 : __real_faccessat(folder, name, mode, flags);
}
int __wrap_flock(int fd, int operation) {
    sawDescriptor(fd);
    return fault("flock", EIO) ? -1 : __real_flock(fd, operation);
}
int __wrap_fchown(int fd, uid_t user, gid_t group) {
    sawDescriptor(fd);
    return fault("fchown", EIO) ? -1 : __real_fchown(fd, user, group);
}
int __wrap_fchmod(int fd, mode_t mode) {
    sawDescriptor(fd);
    return fault("fchmod", EIO) ? -1 : __real_fchmod(fd, mode);
}
ssize_t __wrap_flistxattr(int fd, char* names, size_t size) {
    sawDescriptor(fd);
    return fault("flistxattr", EIO) ? -1 : __real_flistxattr(fd, names, size);
}
ssize_t __wrap_fgetxattr(int fd, const char* name, void* value, size_t size) {
    sawDescriptor(fd);
    return fault("fgetxattr", EIO) ? -1 : __real_fgetxattr(fd, name, value, size);
}
int __wrap_fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    sawDescriptor(fd);
    return fault("fsetxattr", EIO) ? -1 : __real_fsetxattr(fd, name, value, size, flags);
}
int __wrap_fremovexattr(int fd, const char* name) {
    sawDescriptor(fd);
    return fault("fremovexattr", EIO) ? -1 : __real_fremovexattr(fd, name);
}
int __wrap_fallocate(int fd, int mode, off_t offset, off_t length) {
    sawDescriptor(fd);
    return fault("fallocate", ENOSPC) ? -1 : __real_fallocate(fd, mode, offset, length);
}
ssize_t __wrap_write(int fd, const void* bytes, size_t size) {
    sawDescriptor(fd);
    if (fault("write", ENOSPC))
        return -1;
    const ssize_t written = __real_write(fd, bytes, size);
    if (written > 0 && calls.armed)
        calls.afterWrite = true;
    return written;
}
int __wrap_fsync(int fd) {
    sawDescriptor(fd);
    return fault("fsync", EIO) ? -1 : __real_fsync(fd);
}
int __wrap_ftruncate(int fd, off_t length) {
    sawDescriptor(fd);
    return fault("ftruncate", EIO) ? -1 : __real_ftruncate(fd, length);
}
int __wrap_linkat(int from, const char* name, int folder, const char* newName, int flags) {
    return fault("linkat", EIO) ? -1 : __real_linkat(from, name, folder, newName, flags);
}
int __wrap_renameat(int from, const char* name, int folder, const char* newName) {
    if (fault("renameat", EIO))
        return -1;
    const int result = __real_renameat(from, name, folder, newName);
    if (result == 0 && calls.armed)
        calls.afterPlacement = true;
    return result;
}
int __wrap_unlinkat(int folder, const char* name, int flags) {
    return fault("unlinkat", EIO) ? -1 : __real_unlinkat(folder, name, flags);
}
int __wrap_fcntl(int fd, int command, long argument) {
    if (fault("fcntl", EMFILE))
        return -1;
    // A descriptor just opened is looked at here first, when it is moved off 0-2.
    if (command != F_DUPFD_CLOEXEC)
        sawDescriptor(fd);
    return __real_fcntl(fd, command, argument);
}
int __wrap_close(int fd) {
    // A failing close still frees the descriptor (Linux): the real close runs, and its answer is faked.
    const int result = __real_close(fd);
    return fault("close", EIO) ? -1 : result;
}
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

using Kind = VPlatform::TemporaryKind;
using Policy = VPlatform::SymlinkPolicy;

std::string entriesOf(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
}

int openDescriptors() {
    return static_cast<int>(
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// One way of saving, set up afresh for each fault.
struct Way {
    const char* what;
    Kind kind;
    Policy policy;
    bool hardLink;     // a second name: the save is made in place
    bool attributes;   // the old file carries an extended attribute, which the new one must get
    bool throughLink;  // the path is a symlink to the file
};

// A fault that a save may answer true to: one after the new content is in place (the sync of the folder,
// a close), one of a clean-up that a later save repeats (the removal of abandoned temporaries), and one
// after which the save takes another way that works (a folder whose rights cannot be told is written in
// place; an unnamed file that cannot be locked is replaced by a named one).
bool mayBeSavedDespite(const Calls& seen) {
    static const char* const tolerated[] = {"faccessat", "close", "unlinkat", "flock",
                                            "openat",    "fstat", "fstatat",  "fcntl"};
    if (seen.afterPlacement)
        return true;
    for (const char* name : tolerated) {
        if (std::strcmp(seen.failed, name) == 0)
            return true;
    }
    return false;
}

TEST(SaveFileCalls, EachCallFailingInTurn) {
    const Way ways[] = {
        {"rename, unnamed new file", Kind::unnamedWhereOffered, Policy::replaceTarget, false, true, false},
        {"rename, named new file", Kind::named, Policy::replaceTarget, false, true, true},
        {"rename of a state file", Kind::unnamedWhereOffered, Policy::replaceTargetOfSameSize, false, false,
         true},
        {"in place, two hard links", Kind::named, Policy::replaceTarget, true, false, false},
    };
    const std::string oldText = "old content, longer than the new\n";
    const std::string newText = "new content\n";
    for (const Way& way : ways) {
        int faults = 0;
        for (int failAt = 1;; ++failAt) {
            TempFolder dir;
            const std::string file = dir.write("x.cfg", oldText);
            if (way.attributes) {
                ASSERT_EQ(setxattr(file.c_str(), "user.origin", "kept", 4, 0), 0);
            }
            if (way.hardLink) {
                ASSERT_EQ(link(file.c_str(), dir.file("other.cfg").c_str()), 0);
            }
            std::string path = file;
            if (way.throughLink) {
                path = dir.file("link.cfg");
                ASSERT_EQ(symlink("x.cfg", path.c_str()), 0);
            }
            const std::string before = entriesOf(dir.path());
            const std::string bytes =
                way.policy == Policy::replaceTargetOfSameSize ? std::string(oldText.size(), 'n') : newText;
            const int descriptors = openDescriptors();
            int error = 0;
            calls = Calls();
            calls.failAt = failAt;
            calls.armed = true;
            const bool saved =
                VPlatform::saveFile(path.c_str(), bytes.data(), bytes.size(), way.policy, way.kind, error);
            calls.armed = false;
            const std::string where = std::string(way.what) + ", call " + std::to_string(failAt) + " (" +
                                      (calls.failed != nullptr ? calls.failed : "none") + ") failing";
            EXPECT_EQ(openDescriptors(), descriptors) << where << ": a descriptor was left open";
            const std::string now = TempFolder::read(file).value_or("");
            if (calls.failed == nullptr) {
                // The save made fewer calls: every one of them has been made to fail.
                EXPECT_TRUE(saved) << where;
                EXPECT_EQ(now, bytes) << where;
                break;
            }
            ++faults;
            bool ok = true;
            const auto check = [&](bool holds, const std::string& what) {
                EXPECT_TRUE(holds) << where << ": " << what;
                ok = ok && holds;
            };
            if (saved) {
                check(mayBeSavedDespite(calls), "answered true");
                check(now == bytes, "answered true without the new content");
                check(error == 0, "an error beside true");
            } else {
                // In place, a fault after the first byte is written leaves a damaged file (see the header):
                // only the rename promises the old content whole.
                if (!way.hardLink || !calls.afterWrite)
                    check(now == oldText, "the old content is not whole");
                check(error != 0, "no reason given");
            }
            char value[8] = {};
            if (way.attributes)
                check(getxattr(file.c_str(), "user.origin", value, sizeof value) == 4,
                      "the attribute is lost");
            // A removal that was made to fail leaves its temporary, and so does a named temporary that
            // cannot be told from another writer's (fstat failing): the next save removes it.
            if (std::strcmp(calls.failed, "unlinkat") == 0 || std::strcmp(calls.failed, "fstat") == 0 ||
                std::strcmp(calls.failed, "fstatat") == 0)
                check(VPlatform::saveFile(path.c_str(), bytes.data(), bytes.size(), way.policy, way.kind),
                      "the next save failed");
            check(entriesOf(dir.path()) == before, "something was left behind: " + entriesOf(dir.path()));
            if (!ok)
                break;
        }
        EXPECT_GT(faults, 8) << way.what << ": the save makes fewer calls than it should";
        std::printf("%s: %d calls, each made to fail in turn\n", way.what, faults);
    }
}

// A caller that closed standard input, output and error: no descriptor the save uses takes their place,
// whichever way it saves, so that no console line can land in a saved file.
TEST(SaveFileCalls, StandardStreamsClosedByTheCaller) {
    TempFolder dir;
    const std::string plain = dir.write("plain.cfg", "old\n");
    const std::string linked = dir.write("linked.cfg", "old\n");
    ASSERT_EQ(link(linked.c_str(), dir.file("second.cfg").c_str()), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(60);
        for (int fd = 0; fd <= 2; ++fd)
            __real_close(fd);
        int failures = 0;
        for (const std::string& path : {plain, linked, dir.file("fresh.cfg")}) {
            for (const Kind kind : {Kind::unnamedWhereOffered, Kind::named}) {
                calls = Calls();
                calls.armed = true;
                const bool saved = VPlatform::saveFile(path.c_str(), "new\n", 4, Policy::replaceTarget, kind);
                calls.armed = false;
                failures += saved && calls.lowestDescriptor > 2 ? 0 : 1;
            }
        }
        const int folder = VPlatform::openFolder(dir.path().c_str());
        const int reading = VPlatform::openForReading(plain.c_str());
        const int writing = VPlatform::openForWriting(dir.file("w.cfg").c_str(), false);
        failures += folder > 2 && reading > 2 && writing > 2 ? 0 : 1;
        std::string content;
        calls = Calls();
        calls.armed = true;
        failures +=
            VPlatform::readSmallRegularFile(plain.c_str(), 8, content) && calls.lowestDescriptor > 2 ? 0 : 1;
        calls.armed = false;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves or openings that used a descriptor of 0-2";
    EXPECT_EQ(TempFolder::read(plain), "new\n");
    EXPECT_EQ(TempFolder::read(dir.file("second.cfg")), "new\n");
}

}  // namespace
