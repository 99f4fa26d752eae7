// VPlatform::saveFile against what other processes and the file system may do at the worst moment,
// brought about on purpose: flock and fchmod are wrapped at link time (GNU ld's --wrap), so that a test can
// act just before a writer locks its new named temporary (another process locks it first, or removes it as
// abandoned) or make fchmod fail. Each hook acts once and then lets the real call through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "orlit/platform/vPlatform.h"
#include "support/tempFolder.h"
#include "support/unprivileged.h"

namespace {

// Called with the descriptor and path of a new named temporary just before the writer locks it.
std::function<void(int, const std::string&)> beforeTemporaryLock;
int fchmodFailure = 0;  // errno for every fchmod while not 0

std::string pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t got = readlink(link, target, sizeof target - 1);
    return got > 0 ? std::string(target, static_cast<size_t>(got)) : std::string();
}

}  // namespace

extern "C" {
int __real_flock(int fd, int operation);
int __real_fchmod(int fd, mode_t mode);

int __wrap_flock(int fd, int operation) {
    if (beforeTemporaryLock && (operation & LOCK_EX) != 0) {
        const std::string path = pathOf(fd);
        if (path.find(".saving-") != std::string::npos) {
            const auto hook = std::move(beforeTemporaryLock);
            beforeTemporaryLock = nullptr;
            hook(fd, path);
        }
    }
    return __real_flock(fd, operation);
}

int __wrap_fchmod(int fd, mode_t mode) {
    if (fchmodFailure != 0) {
        errno = fchmodFailure;
        return -1;
    }
    return __real_fchmod(fd, mode);
}
}

namespace {

using Kind = VPlatform::TemporaryKind;
using Policy = VPlatform::SymlinkPolicy;

bool save(const std::string& path, const std::string& bytes, Kind kind = Kind::named) {
    return VPlatform::saveFile(path.c_str(), bytes.data(), bytes.size(), Policy::replaceTarget, kind);
}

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

// Another process opens the new temporary and locks it before the writer can: as the same user it
// succeeds, and the writer, which never waits, takes another name; as another user it cannot even open
// the temporary, which is private from its creation. The save runs in a child with an alarm, so that a
// writer that waited for the lock fails the test instead of hanging it.
TEST(SaveFileFaults, AnotherProcessLocksTheTemporaryFirst) {
    struct Case {
        const char* who;
        bool unprivileged;
        char intruder;  // 'l' locked it, 'd' was denied the opening
    };
    const Case cases[] = {{"the same user", false, 'l'}, {"another user", true, 'd'}};
    for (const Case& c : cases) {
        if (c.unprivileged && geteuid() != 0)
            continue;
        TempFolder dir;
        const std::string path = dir.write("shared.cfg", "old\n");
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        std::fflush(stdout);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            alarm(60);
            pid_t intruder = -1;
            mode_t createdMode = 0;
            beforeTemporaryLock = [&](int fd, const std::string& temporary) {
                struct stat info {};
                fstat(fd, &info);
                createdMode = info.st_mode & 07777;
                int ready[2];
                if (pipe(ready) != 0)
                    _exit(20);
                intruder = fork();
                if (intruder == 0) {
                    // Gone with the writer, whatever becomes of it; and the test's pipe is the writer's
                    // alone.
                    prctl(PR_SET_PDEATHSIG, SIGKILL);
                    close(report[1]);
                    if (c.unprivileged && (setgid(kUnprivilegedGroup) != 0 || setuid(kUnprivilegedUser) != 0))
                        _exit(21);
                    const int theirs = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
                    const char got = theirs >= 0 && __real_flock(theirs, LOCK_EX) == 0 ? 'l' : 'd';
                    if (write(ready[1], &got, 1) != 1)
                        _exit(22);
                    pause();
                    _exit(0);
                }
                char got = '?';
                if (read(ready[0], &got, 1) != 1 || write(report[1], &got, 1) != 1)
                    _exit(23);
            };
            const bool saved = save(path, "new\n");
            const char line[2] = {saved ? 's' : 'f', createdMode == 0600 ? 'p' : 'o'};
            const bool told = write(report[1], line, 2) == 2;
            if (intruder > 0) {
                kill(intruder, SIGKILL);
                waitpid(intruder, nullptr, 0);
            }
            _exit(told ? 0 : 24);
        }
        close(report[1]);
        char got[3] = {};
        ssize_t n = 0;
        for (ssize_t more; n < 3 && (more = read(report[0], got + n, static_cast<size_t>(3 - n))) > 0;)
            n += more;
        close(report[0]);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.who << ": the writer ended with status " << status << " (SIGALRM: it waited for the lock)";
        ASSERT_EQ(n, 3) << c.who;
        EXPECT_EQ(got[0], c.intruder) << c.who;
        EXPECT_EQ(got[1], 's') << c.who << ": saved";
        EXPECT_EQ(got[2], 'p') << c.who << ": the temporary had mode 0600 from its creation";
        EXPECT_EQ(TempFolder::read(path), "new\n") << c.who;
        // what the intruder held is an abandoned temporary now, which the next save removes
        ASSERT_TRUE(save(path, "next\n")) << c.who;
        EXPECT_EQ(entriesOf(dir.path()), "shared.cfg") << c.who;
    }
}

// Another save removes the new temporary as abandoned between its creation and its lock: the writer
// notices that the name no longer leads to its file, closes it and takes another name.
TEST(SaveFileFaults, TemporaryRemovedBeforeTheLock) {
    TempFolder dir;
    const std::string path = dir.write("x.cfg", "old\n");
    const int before = openDescriptors();
    for (int i = 0; i < 10; ++i) {
        bool removed = false;
        beforeTemporaryLock = [&](int, const std::string& temporary) {
            removed = unlink(temporary.c_str()) == 0;
        };
        ASSERT_TRUE(save(path, "new " + std::to_string(i)));
        EXPECT_TRUE(removed);
        EXPECT_EQ(TempFolder::read(path), "new " + std::to_string(i));
    }
    beforeTemporaryLock = nullptr;
    EXPECT_EQ(openDescriptors(), before) << "every descriptor of a lost temporary is closed";
    EXPECT_EQ(entriesOf(dir.path()), "x.cfg");
}

// A mode that cannot be set (some network and FUSE file systems refuse chmod): false, the old file with its
// content and mode, and no temporary left.
TEST(SaveFileFaults, FailingChmodKeepsTheOldFile) {
    for (const Kind kind : {Kind::unnamedWhereOffered, Kind::named}) {
        TempFolder dir;
        const std::string path = dir.write("x.cfg", "old\n");
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        fchmodFailure = EPERM;
        const bool saved = save(path, "new\n", kind);
        const bool savedNew = save(dir.file("fresh.cfg"), "new\n", kind);
        fchmodFailure = 0;
        EXPECT_FALSE(saved);
        EXPECT_FALSE(savedNew) << "a new file whose mode cannot be set";
        EXPECT_EQ(TempFolder::read(path), "old\n");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(entriesOf(dir.path()), "x.cfg");
    }
}

}  // namespace
