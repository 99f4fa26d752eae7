// VPlatform::saveFile where a file is more than its bytes, or its path is not still: a link flipped by
// another process while saving, extended attributes and ACLs, a file its owner made read-only, a file
// mounted on its name, an owner that cannot be given, a disk that fills while writing in place. The
// privileged cases (mounts, dropped capabilities, user namespaces) run in a child of their own, in a mount
// namespace of their own, and are skipped with the reason when the system refuses them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orlit/platform/vPlatform.h"
#include "support/tempFolder.h"
#include "support/unprivileged.h"

namespace {

using Kind = VPlatform::TemporaryKind;
using Policy = VPlatform::SymlinkPolicy;

const Kind kKinds[] = {Kind::unnamedWhereOffered, Kind::named};

bool save(const std::string& path, const std::string& bytes, Policy policy = Policy::replaceTarget,
          Kind kind = Kind::unnamedWhereOffered) {
    return VPlatform::saveFile(path.c_str(), bytes.data(), bytes.size(), policy, kind);
}

std::string entriesOf(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

// Runs `body` in a forked child (in a mount namespace of its own when asked) and answers its exit code:
// 0 when all held, kSkipped when the system refused what the case needs, -1 when it died.
constexpr int kSkipped = 77;
int inChild(const std::function<int()>& body, bool ownMounts) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        alarm(120);
        if (ownMounts &&
            (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
            _exit(kSkipped);
        const int result = body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// ---- A link flipped while saving ------------------------------------------------------------------------

// How many saves each flip test makes; ORLIT_FLIP_SAVES asks for more (for a long run by hand).
int flipSaves() {
    const char* asked = std::getenv("ORLIT_FLIP_SAVES");
    const int count = asked != nullptr ? std::atoi(asked) : 0;
    return count > 0 ? count : 1000;
}

// Bytes waiting in a FIFO.
int waitingIn(int fifo) {
    int waiting = -1;
    return ioctl(fifo, FIONREAD, &waiting) == 0 ? waiting : -1;
}

// Another process flips the name between symlinks to the target and to everything that must not be
// written (another user's file of another size, a FIFO held full so that a write would wait for ever, a
// device, a folder, a link into a folder that does not exist), renaming a ready link over the name as fast
// as it can, while the saves run. Whatever the walk meets, the write lands in the target (or, by the state
// rule, replaces the name), never elsewhere, and never waits.
TEST(SaveFileFlips, LinkFlippedWhileSaving) {
    struct Case {
        const char* what;
        Policy policy;
        size_t size;           // of the target and of each save
        bool victimIsATarget;  // a link to it may be followed (a configuration's links are)
        // The saver is a user without privileges (the host user) whose read-only install folder links
        // into a shared sticky folder, where another user (root here) flips the link; the victim is the
        // host user's own file.
        bool sharedFolder;
    };
    const Case cases[] = {
        {"the state rule", Policy::replaceTargetOfSameSize, 8, false, false},
        {"a configuration file", Policy::replaceTarget, 40, true, false},
        {"the state rule, a shared state folder", Policy::replaceTargetOfSameSize, 8, false, true},
    };
    const int saves = flipSaves();
    for (const Case& c : cases) {
        if (c.sharedFolder && geteuid() != 0) {
            std::printf("%s: skipped, needs root to be another user\n", c.what);
            continue;
        }
        TempFolder dir;
        for (const char* folder : {"shared", "victim", "install"})
            ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file(folder))));
        const std::string target = dir.write("shared/target.dat", std::string(c.size, 't'));
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        const std::string victim = dir.write("victim/other.dat", std::string(120, 'v'));
        ASSERT_EQ(chmod(victim.c_str(), 0604), 0);
        // Another owner, where the test may give one: a decision made on the target and applied to the
        // victim would give the victim the target's owner.
        const uid_t victimOwner = geteuid() == 0 ? kUnprivilegedUser : geteuid();
        ASSERT_TRUE(giveToUnprivileged(victim));
        if (c.sharedFolder) {
            // The other user's state file, which the host user may write; the host user's own folders.
            ASSERT_EQ(chmod(target.c_str(), 0666), 0);
            ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
            ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
            ASSERT_TRUE(giveToUnprivileged(dir.file("victim")));
            ASSERT_TRUE(giveToUnprivileged(dir.file("install")));
        }
        const std::string fifo = dir.file("victim/fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        // Held open at both ends and filled: a write into it would wait for a reader that never reads.
        const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held, 0);
        const std::string chunk(4096, 'f');
        while (write(held, chunk.data(), chunk.size()) > 0) {
        }
        const int full = waitingIn(held);
        ASSERT_GT(full, 0);
        // A configuration's links are followed to a FIFO, which is written as a stream and waits for its
        // reader as a plain write does: the FIFO is a decoy for the state rule only.
        std::vector<const char*> pointsTo = {"../shared/target.dat", "../victim/other.dat", "/dev/null",
                                             "../victim", "../missing/x.dat"};
        if (!c.victimIsATarget)
            pointsTo.push_back("../victim/fifo");
        const std::string name = dir.file("shared/state.dat");
        std::vector<std::string> ready;
        for (size_t i = 0; i < pointsTo.size(); ++i) {
            ready.push_back(dir.file("shared/.flip" + std::to_string(i)));
            ASSERT_EQ(symlink(pointsTo[i], ready.back().c_str()), 0);
        }
        ASSERT_EQ(symlink("target.dat", name.c_str()), 0);
        // What the saver saves: the name itself, or the install folder's link to it.
        std::string saved_ = name;
        if (c.sharedFolder) {
            saved_ = dir.file("install/state.dat");
            ASSERT_EQ(symlink("../shared/state.dat", saved_.c_str()), 0);
            ASSERT_TRUE(giveToUnprivileged(saved_));
            ASSERT_EQ(chmod(dir.file("install").c_str(), 0555), 0);
        }
        std::fflush(stdout);
        const pid_t flipper = fork();
        ASSERT_GE(flipper, 0);
        if (flipper == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Each round makes a ready link anew and renames it over the name: every other round the link to
            // the target, in between each of the others in turn.
            for (unsigned round = 0;; ++round) {
                const size_t which = round % 2 == 0 ? 0 : 1 + (round / 2) % (ready.size() - 1);
                const std::string fresh = ready[which] + ".new";
                if (symlink(pointsTo[which], fresh.c_str()) == 0)
                    rename(fresh.c_str(), name.c_str());
            }
        }
        int saved = 0;
        int refused = 0;
        std::fflush(stdout);
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            if (c.sharedFolder && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedGroup) != 0 ||
                                   setuid(kUnprivilegedUser) != 0))
                _exit(4);
            for (int i = 0; i < saves; ++i) {
                // One save takes milliseconds, even on a loaded machine; one that waits would hang here,
                // and the test sees SIGALRM.
                alarm(30);
                const std::string bytes(c.size, static_cast<char>('a' + i % 26));
                if (save(saved_, bytes, c.policy))
                    ++saved;
                else
                    ++refused;
            }
            std::printf("%s: %d saves through a flipping link, %d answered true, %d false\n", c.what, saves,
                        saved, refused);
            std::fflush(stdout);
            // How many saves succeed depends on how often the flipper wins the race: any number is right,
            // even none (a save that sees its entry change answers false). What must hold is checked below.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(saver, &status, 0), saver);
        kill(flipper, SIGKILL);
        waitpid(flipper, nullptr, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.what << ": the saver ended with status " << status << " (SIGALRM: a save waited)";
        // nothing outside the target was touched; a configuration's victim may have been a target, whole
        const std::string victimNow = TempFolder::read(victim).value_or("");
        if (c.victimIsATarget && victimNow.size() == c.size) {
            EXPECT_EQ(victimNow.find_first_not_of(victimNow[0]), std::string::npos) << c.what << ": torn";
        } else {
            EXPECT_EQ(victimNow, std::string(120, 'v')) << c.what;
        }
        EXPECT_EQ(statOf(victim).st_mode & 07777, 0604u) << c.what << ": the victim's mode";
        EXPECT_EQ(statOf(victim).st_uid, victimOwner) << c.what << ": the victim's owner";
        EXPECT_EQ(statOf(target).st_mode & 07777, c.sharedFolder ? 0666u : 0640u)
            << c.what << ": the target's mode";
        EXPECT_EQ(statOf(target).st_uid, geteuid()) << c.what << ": the target's owner";
        EXPECT_EQ(waitingIn(held), full) << c.what << ": something was written into the FIFO";
        EXPECT_EQ(entriesOf(dir.file("victim")), "fifo other.dat") << c.what;
        EXPECT_FALSE(QDir(QString::fromStdString(dir.file("missing"))).exists()) << c.what;
        const std::string content = TempFolder::read(target).value_or("");
        EXPECT_EQ(content.size(), c.size) << c.what;
        EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos) << c.what << ": a torn target";
        // what the saves left in the shared folder: the target, the name and the flipper's links only
        QStringList left =
            QDir(QString::fromStdString(dir.file("shared")))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left = left.filter(".saving-");
        EXPECT_EQ(left.join(' ').toStdString(), "") << c.what;
        close(held);
    }
}

// ---- What a file carries --------------------------------------------------------------------------------

// A POSIX ACL as Linux stores it in system.posix_acl_access: version 2, then (tag, rights, id) entries.
std::string aclBytes(const std::vector<std::array<uint32_t, 3>>& entries) {
    std::string bytes;
    const auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

constexpr uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xffffffff;

std::string attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t got = getxattr(path.c_str(), name, value, sizeof value);
    return got < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(got));
}

// A file with a user attribute and an ACL (the owner rw, the group r, user 65534 rw, mask rw), saved by
// rename: the new file has both, and the group bits of its mode are still the mask. On ext4 (the test
// folder) and on tmpfs, where the system lets a tmpfs be mounted.
TEST(SaveFileKeeps, ExtendedAttributesAndAcl) {
    const std::string acl = aclBytes({{kUserObj, 6, kNoId},
                                      {kUser, 6, kUnprivilegedUser},
                                      {kGroupObj, 4, kNoId},
                                      {kMask, 6, kNoId},
                                      {kOther, 0, kNoId}});
    const auto check = [&](const std::string& folder, const char* where) {
        ChildReport report;
        for (const Kind kind : kKinds) {
            const std::string path = folder + "/carried.cfg";
            FILE* made = std::fopen(path.c_str(), "w");
            if (made == nullptr)
                return 1;
            std::fputs("old\n", made);
            std::fclose(made);
            chmod(path.c_str(), 0640);
            const bool attributes = setxattr(path.c_str(), "user.origin", "kept", 4, 0) == 0;
            const bool hasAcl =
                setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
            if (!attributes && !hasAcl) {
                std::fprintf(stderr, "%s: the file system takes no extended attributes\n", where);
                return kSkipped;
            }
            const ino_t inode = statOf(path).st_ino;
            const std::string label = std::string(where) + (kind == Kind::named ? ", named" : ", unnamed");
            report.expect(save(path, "new\n", Policy::replaceTarget, kind), label + ": saved");
            report.expect(TempFolder::read(path) == "new\n", label + ": the new content");
            report.expect(!attributes || attribute(path, "user.origin") == "kept", label + ": user.origin");
            report.expect(!hasAcl || attribute(path, "system.posix_acl_access") == acl, label + ": the ACL");
            report.expect((statOf(path).st_mode & 07777) == 0660, label + ": the group bits are the mask");
            report.expect(statOf(path).st_ino != inode, label + ": saved by rename");
            report.expect(entriesOf(folder) == "carried.cfg", label + ": " + entriesOf(folder));
            unlink(path.c_str());
        }
        return report.result();
    };
    TempFolder dir;
    EXPECT_EQ(check(dir.path(), "the test folder"), 0);
    const int tmpfs = inChild(
        [&] {
            const std::string mounted = dir.file("tmpfs");
            if (mkdir(mounted.c_str(), 0755) != 0 ||
                mount("orlit-test", mounted.c_str(), "tmpfs", 0, "size=1m") != 0)
                return kSkipped;
            return check(mounted, "tmpfs");
        },
        true);
    if (tmpfs == kSkipped)
        std::printf("tmpfs: skipped, the system refused the mount or the attributes\n");
    else
        EXPECT_EQ(tmpfs, 0) << "tmpfs";
}

// A file that the user may write but not read (mode 0200) cannot tell what it carries: its attribute
// cannot be read to be copied, so it is written in place, with everything it carries. As a user without
// privileges (root reads whatever the mode says).
TEST(SaveFileKeeps, AttributesThatCannotBeReadAreKeptInPlace) {
    TempFolder dir;
    ASSERT_TRUE(giveToUnprivileged(dir.path()));
    const std::string path = dir.write("w.cfg", "old content\n");
    ASSERT_EQ(setxattr(path.c_str(), "user.origin", "kept", 4, 0), 0);
    ASSERT_TRUE(giveToUnprivileged(path));
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    const ino_t inode = statOf(path).st_ino;
    for (const Kind kind : kKinds)
        EXPECT_EQ(runUnprivileged([&] { return save(path, "new\n", Policy::replaceTarget, kind) ? 0 : 1; }),
                  0);
    EXPECT_EQ(TempFolder::read(path), "new\n");
    EXPECT_EQ(statOf(path).st_ino, inode) << "written in place";
    EXPECT_EQ(attribute(path, "user.origin"), "kept");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0200u);
    EXPECT_EQ(entriesOf(dir.path()), "w.cfg");
}

// A file its owner made read-only, in a folder the user may change: refused, as opening it for writing
// is, under every policy; the file is unchanged. As a user without privileges (root may write it).
TEST(SaveFileKeeps, ReadOnlyFileIsRefused) {
    TempFolder dir;
    ASSERT_TRUE(giveToUnprivileged(dir.path()));
    std::vector<std::string> paths;
    for (const mode_t mode : {0444, 0400}) {
        paths.push_back(dir.write("ro" + std::to_string(mode) + ".dat", "12345678"));
        ASSERT_EQ(chmod(paths.back().c_str(), mode), 0);
        ASSERT_TRUE(giveToUnprivileged(paths.back()));
    }
    const int result = runUnprivileged([&] {
        ChildReport report;
        for (const std::string& path : paths) {
            for (const Policy policy :
                 {Policy::replaceTarget, Policy::replaceLink, Policy::replaceTargetOfSameSize}) {
                int error = 0;
                report.expect(!VPlatform::saveFile(path.c_str(), "abcdefgh", 8, policy,
                                                   Kind::unnamedWhereOffered, error),
                              path + ": refused");
                report.expect(error == EACCES, path + ": EACCES, not " + std::to_string(error));
            }
        }
        return report.result();
    });
    EXPECT_EQ(result, 0);
    for (const std::string& path : paths)
        EXPECT_EQ(TempFolder::read(path), "12345678") << path;
    EXPECT_EQ(entriesOf(dir.path()), "ro256.dat ro292.dat");
}

// ---- Renames the system refuses -------------------------------------------------------------------------

// A file mounted on its name (a bind mount of one file, as containers mount configuration): a rename
// over it is refused (EBUSY), so it is written in place, through the mount, under every policy; a
// zero-byte state file mounted so is written too, and the next read finds the state.
TEST(SaveFileKeeps, FileMountedOnItsNameIsWrittenInPlace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can mount";
    TempFolder dir;
    const std::string source = dir.write("source.cfg", "");
    const std::string name = dir.write("mounted.cfg", "under the mount");
    const int result = inChild(
        [&] {
            if (mount(source.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return kSkipped;
            ChildReport report;
            std::string content;
            report.expect(save(name, "12345678", Policy::replaceTargetOfSameSize), "a zero-byte state file");
            report.expect(VPlatform::readSmallRegularFile(name.c_str(), 8, content) && content == "12345678",
                          "the state reads back");
            for (const Kind kind : kKinds) {
                report.expect(save(name, "a configuration\n", Policy::replaceTarget, kind),
                              "a configuration");
                report.expect(save(name, "by its name\n", Policy::replaceLink, kind), "by its name");
            }
            report.expect(TempFolder::read(source) == "by its name\n", "the mounted file has the content");
            report.expect(entriesOf(dir.path()) == "mounted.cfg source.cfg",
                          "left: " + entriesOf(dir.path()));
            return report.result();
        },
        true);
    if (result == kSkipped)
        GTEST_SKIP() << "the system refused the bind mount";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TempFolder::read(name), "under the mount") << "the file under the mount is untouched";
}

// Drops `capability` from the calling process for good; false when the system refuses.
bool dropCapability(int capability) {
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~(1u << capability);
    data[0].permitted &= ~(1u << capability);
    data[0].inheritable &= ~(1u << capability);
    return syscall(SYS_capset, &header, data) == 0;
}

// Root without CAP_CHOWN, and root of a user namespace in which the file's owner has no id, saving
// another owner's world-writable file: the owner cannot be given to a new file, so the file is written in
// place, as a plain write does, and stays its owner's.
TEST(SaveFileKeeps, OwnerThatCannotBeGivenIsKeptInPlace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make another user's file";
    const struct {
        const char* what;
        std::function<bool()> enter;
    } cases[] = {
        {"root without CAP_CHOWN", [] { return dropCapability(CAP_CHOWN); }},
        {"root of a user namespace",
         [] {
             if (unshare(CLONE_NEWUSER) != 0)
                 return false;
             const auto put = [](const char* file, const char* text) {
                 FILE* f = std::fopen(file, "w");
                 const bool ok = f != nullptr && std::fputs(text, f) >= 0;
                 return f != nullptr && std::fclose(f) == 0 && ok;
             };
             // Only root itself is mapped: the file's owner (65534) has no id in the namespace.
             return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 0 1") &&
                    put("/proc/self/gid_map", "0 0 1");
         }},
    };
    for (const auto& c : cases) {
        for (const Kind kind : kKinds) {
            TempFolder dir;
            const std::string path = dir.write("theirs.cfg", "old content\n");
            ASSERT_EQ(chown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
            ASSERT_EQ(chmod(path.c_str(), 0666), 0);
            ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
            const ino_t inode = statOf(path).st_ino;
            const int result = inChild(
                [&] {
                    if (!c.enter())
                        return kSkipped;
                    return save(path, "new\n", Policy::replaceTarget, kind) ? 0 : 1;
                },
                false);
            if (result == kSkipped) {
                std::printf("%s: skipped, the system refused it\n", c.what);
                continue;
            }
            EXPECT_EQ(result, 0) << c.what;
            EXPECT_EQ(TempFolder::read(path), "new\n") << c.what;
            EXPECT_EQ(statOf(path).st_ino, inode) << c.what << ": written in place";
            EXPECT_EQ(statOf(path).st_uid, kUnprivilegedUser) << c.what;
            EXPECT_EQ(entriesOf(dir.path()), "theirs.cfg") << c.what;
        }
    }
}

// ---- A disk that fills ----------------------------------------------------------------------------------

// Fills the file system of `folder` with a file of its own; answers its path.
std::string fill(const std::string& folder) {
    std::string filler = folder + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    // the last few bytes
    while (fd >= 0 && write(fd, "x", 1) > 0) {
    }
    close(fd);
    return filler;
}

// A file written in place (it has two hard links) on a file system that is full: the save answers false
// (ENOSPC) before any byte changes, so the old content stays whole, and once space is freed it saves. On
// tmpfs and on ext4 (an image mounted through a loop device), as far as the system lets them be mounted.
TEST(SaveFileKeeps, FullDiskKeepsTheOldContentInPlace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can mount";
    TempFolder dir;
    const std::string image = dir.file("ext4.img");
    const bool haveImage =
        std::system(
            ("truncate -s 8M " + image + " && mkfs.ext4 -q -F " + image + " >/dev/null 2>&1").c_str()) == 0;
    const struct {
        const char* what;
        std::string command;  // mounts the file system at dir/m, or null
    } systems[] = {
        {"tmpfs", ""},
        {"ext4", haveImage ? "mount -o loop " + image + " " + dir.file("m") + " 2>/dev/null" : "false"},
    };
    for (const auto& s : systems) {
        const int result = inChild(
            [&] {
                const std::string mounted = dir.file("m");
                mkdir(mounted.c_str(), 0755);
                const bool up = s.command.empty()
                                    ? mount("orlit-test", mounted.c_str(), "tmpfs", 0, "size=256k") == 0
                                    : std::system(s.command.c_str()) == 0;
                if (!up)
                    return kSkipped;
                ChildReport report;
                const std::string path = mounted + "/a.cfg";
                const std::string oldText(6000, 'o');
                FILE* made = std::fopen(path.c_str(), "w");
                report.expect(made != nullptr &&
                                  std::fwrite(oldText.data(), 1, oldText.size(), made) == oldText.size() &&
                                  std::fclose(made) == 0,
                              "the old file");
                report.expect(link(path.c_str(), (mounted + "/b.cfg").c_str()) == 0, "a second name");
                const std::string filler = fill(mounted);
                const std::string newText(64 * 1024, 'n');
                int error = 0;
                report.expect(!VPlatform::saveFile(path.c_str(), newText.data(), newText.size(),
                                                   Policy::replaceTarget, Kind::unnamedWhereOffered, error),
                              "false on a full disk");
                report.expect(error == ENOSPC, "ENOSPC, not " + std::to_string(error));
                report.expect(TempFolder::read(path) == oldText, "the old content is whole");
                unlink(filler.c_str());
                report.expect(save(path, newText), "saved once there is space");
                report.expect(TempFolder::read(mounted + "/b.cfg") == newText,
                              "in place: the other name sees it");
                umount2(mounted.c_str(), MNT_DETACH);
                return report.result();
            },
            true);
        if (result == kSkipped) {
            std::printf("%s: skipped, the system refused the mount\n", s.what);
            continue;
        }
        EXPECT_EQ(result, 0) << s.what;
    }
}

}  // namespace
