// VPlatform::saveFile on real files of a temporary folder: the content, mode and owner it leaves, what each
// symlink policy does with what is planted at the name, writers killed in mid-save, a folder that may not be
// changed and a rename that is refused (the last two as a user without privileges, in a child process).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "orlit/platform/vPlatform.h"
#include "support/tempFolder.h"
#include "support/unprivileged.h"

namespace {

using Kind = VPlatform::TemporaryKind;
using Policy = VPlatform::SymlinkPolicy;

const Kind kKinds[] = {Kind::unnamedWhereOffered, Kind::named};

const char* nameOf(Kind kind) {
    return kind == Kind::named ? "named" : "unnamed where offered";
}

bool save(const std::string& path, const std::string& bytes, Policy policy, Kind kind) {
    return VPlatform::saveFile(path.c_str(), bytes.data(), bytes.size(), policy, kind);
}

QStringList entryList(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every entry of a folder, hidden ones included, sorted by name and joined by spaces.
std::string entriesOf(const std::string& folder) {
    return entryList(folder).join(' ').toStdString();
}

// How many entries look like temporaries of a save.
int temporariesIn(const std::string& folder) {
    return static_cast<int>(entryList(folder).filter(".saving-").size());
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

// The kind of entry at a path, not followed: 'f' file, 'd' folder, 'l' symlink, 'p' FIFO, '-' nothing.
char kindAt(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return '-';
    return S_ISREG(info.st_mode) ? 'f' : S_ISDIR(info.st_mode) ? 'd' : S_ISLNK(info.st_mode) ? 'l' : 'p';
}

mode_t currentUmask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

TEST(SaveFile, ContentModeAndNothingLeftBehind) {
    for (const Kind kind : kKinds) {
        TempFolder dir;
        const std::string fresh = dir.file("fresh.cfg");
        ASSERT_TRUE(save(fresh, "abc", Policy::replaceTarget, kind)) << nameOf(kind);
        EXPECT_EQ(TempFolder::read(fresh), "abc") << nameOf(kind);
        EXPECT_EQ(statOf(fresh).st_mode & 07777, 0666u & ~currentUmask()) << nameOf(kind);

        // an existing file gets the new content in a new file with the old permission bits
        const std::string old = dir.write("old.cfg", std::string(100000, 'o'));
        ASSERT_EQ(chmod(old.c_str(), 0640), 0);
        const ino_t oldInode = statOf(old).st_ino;
        const std::string big(3 << 20, 'n');
        ASSERT_TRUE(save(old, big, Policy::replaceLink, kind)) << nameOf(kind);
        EXPECT_EQ(TempFolder::read(old), big) << nameOf(kind);
        EXPECT_EQ(statOf(old).st_mode & 07777, 0640u) << nameOf(kind);
        EXPECT_NE(statOf(old).st_ino, oldInode) << nameOf(kind);

        ASSERT_TRUE(save(old, "", Policy::replaceTarget, kind)) << nameOf(kind);
        EXPECT_EQ(TempFolder::read(old), "") << nameOf(kind);
        EXPECT_EQ(entriesOf(dir.path()), "fresh.cfg old.cfg") << nameOf(kind);
    }
    // what is refused before anything is made
    TempFolder dir;
    EXPECT_FALSE(VPlatform::saveFile(nullptr, "x", 1, Policy::replaceTarget));
    EXPECT_FALSE(VPlatform::saveFile("", "x", 1, Policy::replaceTarget));
    EXPECT_FALSE(VPlatform::saveFile(dir.file("x").c_str(), nullptr, 1, Policy::replaceTarget));
    EXPECT_FALSE(save(dir.file("missing/x"), "x", Policy::replaceTarget, Kind::unnamedWhereOffered));
    EXPECT_FALSE(save(dir.file("x/"), "x", Policy::replaceLink, Kind::unnamedWhereOffered));
    EXPECT_EQ(entriesOf(dir.path()), "");
}

// What each policy does with what is planted at the name. The fixture: "real" and its hard link "hard",
// links to it directly and through a chain, a dangling link, a loop, a link to a folder, a FIFO, a folder.
TEST(SaveFile, SymlinkPolicies) {
    struct Case {
        const char* path;
        Policy policy;
        bool saved;
        char kindAfter;         // at the path, not followed
        const char* realAfter;  // the content of "real" afterwards
        bool newMade;           // whether "new" (the dangling link's target) exists afterwards
    };
    const Case cases[] = {
        // the final target gets the content; the links stay
        {"link", Policy::replaceTarget, true, 'l', "NEW", false},
        {"chain", Policy::replaceTarget, true, 'l', "NEW", false},
        {"dangling", Policy::replaceTarget, true, 'l', "old", true},
        {"hard", Policy::replaceTarget, true, 'f', "old", false},  // a new file: "real" keeps the old
        {"loop1", Policy::replaceTarget, false, 'l', "old", false},
        {"toFolder", Policy::replaceTarget, false, 'l', "old", false},
        {"fifo", Policy::replaceTarget, false, 'p', "old", false},
        {"folder", Policy::replaceTarget, false, 'd', "old", false},
        // the name is replaced; no link is followed, no target touched
        {"link", Policy::replaceLink, true, 'f', "old", false},
        {"chain", Policy::replaceLink, true, 'f', "old", false},
        {"dangling", Policy::replaceLink, true, 'f', "old", false},
        {"hard", Policy::replaceLink, true, 'f', "old", false},
        {"loop1", Policy::replaceLink, true, 'f', "old", false},
        {"toFolder", Policy::replaceLink, true, 'f', "old", false},
        {"fifo", Policy::replaceLink, true, 'f', "old", false},
        {"folder", Policy::replaceLink, false, 'd', "old", false},
    };
    for (const Kind kind : kKinds) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.path) +
                                      (c.policy == Policy::replaceTarget ? ", follow" : ", replace link") +
                                      ", " + nameOf(kind);
            TempFolder dir;
            const std::string real = dir.write("real", "old");
            ASSERT_EQ(link(real.c_str(), dir.file("hard").c_str()), 0);
            ASSERT_EQ(symlink("real", dir.file("link").c_str()), 0);
            ASSERT_EQ(symlink("link", dir.file("chain").c_str()), 0);
            ASSERT_EQ(symlink((dir.path() + "/new").c_str(), dir.file("dangling").c_str()), 0);
            ASSERT_EQ(symlink("loop2", dir.file("loop1").c_str()), 0);
            ASSERT_EQ(symlink("loop1", dir.file("loop2").c_str()), 0);
            ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file("folder"))));
            ASSERT_EQ(symlink("folder", dir.file("toFolder").c_str()), 0);
            ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);

            const std::string path = dir.file(c.path);
            EXPECT_EQ(save(path, "NEW", c.policy, kind), c.saved) << label;
            EXPECT_EQ(kindAt(path), c.kindAfter) << label;
            if (c.saved) {
                EXPECT_EQ(TempFolder::read(path), "NEW") << label;
            }
            EXPECT_EQ(TempFolder::read(real), c.realAfter) << label;
            EXPECT_EQ(kindAt(dir.file("new")) == 'f', c.newMade) << label;
            EXPECT_EQ(entriesOf(dir.file("folder")), "") << label;
            EXPECT_EQ(temporariesIn(dir.path()), 0) << label;
        }
    }
}

// A save removes the temporaries of its own file's name that no live writer holds, and nothing else.
TEST(SaveFile, AbandonedTemporariesAreRemovedOnTheNextSave) {
    for (const Kind kind : kKinds) {
        TempFolder dir;
        dir.write(".x.cfg.saving-abcDE9", "abandoned");
        const std::string held = dir.write(".x.cfg.saving-heldXY", "a live writer's");
        dir.write(".x.cfg.saving-abc", "not of that naming");
        dir.write(".x.cfg.saving-abc-ef", "not of that naming");
        dir.write(".y.cfg.saving-abcdef", "another file's");
        dir.write("x.cfg.saving-abcdef", "not hidden: not ours");
        ASSERT_EQ(symlink("x.cfg", dir.file(".x.cfg.saving-linkAB").c_str()), 0);
        // A lock taken through another open file stands for a writer in another process.
        const int holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, LOCK_EX), 0);

        ASSERT_TRUE(save(dir.file("x.cfg"), "x = 1\r\n", Policy::replaceTarget, kind)) << nameOf(kind);
        EXPECT_EQ(entriesOf(dir.path()),
                  ".x.cfg.saving-abc .x.cfg.saving-abc-ef .x.cfg.saving-heldXY .x.cfg.saving-linkAB "
                  ".y.cfg.saving-abcdef x.cfg x.cfg.saving-abcdef")
            << nameOf(kind);
        close(holder);
        // once its writer is gone, it is abandoned too
        ASSERT_TRUE(save(dir.file("x.cfg"), "x = 2\r\n", Policy::replaceTarget, kind)) << nameOf(kind);
        EXPECT_EQ(entriesOf(dir.path()).find("heldXY"), std::string::npos) << nameOf(kind);
    }
}

// A temporary of a file that only allows writing is removed too: its owner cannot open it for reading.
TEST(SaveFile, AbandonedWriteOnlyTemporaryIsRemoved) {
    TempFolder dir;
    const std::string file = dir.write("w.cfg", "old\n");
    const std::string abandoned = dir.write(".w.cfg.saving-abcdef", "abandoned");
    for (const std::string& path : {dir.path(), file, abandoned})
        ASSERT_TRUE(giveToUnprivileged(path)) << path;
    ASSERT_EQ(chmod(file.c_str(), 0200), 0);
    ASSERT_EQ(chmod(abandoned.c_str(), 0200), 0);
    EXPECT_EQ(
        runUnprivileged([&] { return save(file, "new\n", Policy::replaceTarget, Kind::named) ? 0 : 1; }), 0);
    EXPECT_EQ(entriesOf(dir.path()), "w.cfg");
    EXPECT_EQ(statOf(file).st_mode & 07777, 0200u);
}

// A writer killed at random moments of its saves, a few hundred times: every time the file holds one whole
// version, and at most one temporary is left, which the next writer removes.
TEST(SaveFile, WritersKilledInMidSave) {
    const std::string versions[] = {"v0\n" + std::string(200000, 'a'), "v1\n" + std::string(70000, 'b'),
                                    "v2\n" + std::string(150001, 'c')};
    std::mt19937 random(20261224);
    for (const Kind kind : kKinds) {
        TempFolder dir;
        const std::string path = dir.file("state.cfg");
        ASSERT_TRUE(save(path, versions[0], Policy::replaceTarget, kind));
        int mostLeft = 0;
        int leftovers = 0;
        for (int kill = 0; kill < 300; ++kill) {
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(ready[0]);
                for (unsigned i = 1;; ++i) {
                    if (!save(path, versions[i % 3], Policy::replaceTarget, kind))
                        _exit(1);
                    // Ready after the first whole save, which has removed what the last writer left.
                    if (i == 1 && write(ready[1], "r", 1) != 1)
                        _exit(2);
                }
            }
            close(ready[1]);
            char byte = 0;
            const bool wasReady = read(ready[0], &byte, 1) == 1;
            close(ready[0]);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(wasReady) << "kill " << kill << ": the writer failed, status " << status;
            const std::string content = TempFolder::read(path);
            ASSERT_TRUE(content == versions[0] || content == versions[1] || content == versions[2])
                << nameOf(kind) << ", kill " << kill << ": " << content.size() << " bytes, starting "
                << content.substr(0, 3);
            const int left = temporariesIn(dir.path());
            mostLeft = std::max(mostLeft, left);
            leftovers += left;
        }
        EXPECT_LE(mostLeft, 1) << nameOf(kind);
        std::printf("%s: 300 kills, %d temporaries seen in all, at most %d at once\n", nameOf(kind),
                    leftovers, mostLeft);
        ASSERT_TRUE(save(path, versions[0], Policy::replaceTarget, kind));
        EXPECT_EQ(entriesOf(dir.path()), "state.cfg") << nameOf(kind);
    }
}

// A writable file in a folder that the user may not change is written in place; what cannot be written in
// place (a new file, a read-only file, a hard-linked file whose name alone should change) is refused.
TEST(SaveFile, ReadOnlyFolderWritesInPlaceAsAnUnprivilegedUser) {
    TempFolder dir;
    const std::string folder = dir.file("ro");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    const std::string writable = dir.write("ro/w.cfg", "old content, longer than the new\n");
    const std::string readOnly = dir.write("ro/r.cfg", "old\n");
    const std::string hard = dir.write("ro/hard.cfg", "old\n");
    ASSERT_EQ(link(hard.c_str(), dir.file("ro/hard2.cfg").c_str()), 0);
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    for (const std::string& path : {dir.path(), folder, writable, readOnly, hard})
        ASSERT_TRUE(giveToUnprivileged(path)) << path;
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const ino_t inode = statOf(writable).st_ino;

    for (const Kind kind : kKinds) {
        const int result = runUnprivileged([&] {
            ChildReport report;
            report.expect(save(writable, "new\n", Policy::replaceTarget, kind), "the writable file is saved");
            report.expect(!save(readOnly, "new\n", Policy::replaceTarget, kind),
                          "a read-only file is refused");
            report.expect(!save(hard, "new\n", Policy::replaceLink, kind),
                          "a hard-linked file is not written in place when only its name may change");
            report.expect(!save(folder + "/n.cfg", "new\n", Policy::replaceTarget, kind),
                          "no new file in the folder");
            return report.result();
        });
        EXPECT_EQ(result, 0) << nameOf(kind);
        EXPECT_EQ(TempFolder::read(writable), "new\n") << nameOf(kind);
        EXPECT_EQ(statOf(writable).st_ino, inode) << nameOf(kind) << ": written in place";
        EXPECT_EQ(TempFolder::read(readOnly), "old\n") << nameOf(kind);
        EXPECT_EQ(TempFolder::read(hard), "old\n") << nameOf(kind);
        EXPECT_EQ(entriesOf(folder), "hard.cfg hard2.cfg r.cfg w.cfg") << nameOf(kind);
    }
}

// A sticky folder that anyone may write, and in it a file of root's that anyone may write: a user can make
// the new file, but the rename over root's file is refused. The save answers false, the old content stays,
// and the new file is gone.
TEST(SaveFile, RefusedRenameKeepsTheOldFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file that the unprivileged user may write but not replace";
    TempFolder dir;
    const std::string sticky = dir.file("sticky");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(sticky)));
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string target = dir.write("sticky/t.cfg", "old\n");
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    for (const Kind kind : kKinds) {
        for (const Policy policy : {Policy::replaceTarget, Policy::replaceLink}) {
            EXPECT_EQ(runUnprivileged([&] { return save(target, "new\n", policy, kind) ? 1 : 0; }), 0)
                << nameOf(kind);
            EXPECT_EQ(TempFolder::read(target), "old\n") << nameOf(kind);
            EXPECT_EQ(entriesOf(sticky), "t.cfg") << nameOf(kind);
        }
    }
}

// Root keeps another user's file that user's, group included; the permission bits stay as they were.
TEST(SaveFile, OwnerAndGroupAreKept) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can save a file that belongs to another user";
    for (const Kind kind : kKinds) {
        TempFolder dir;
        ASSERT_TRUE(giveToUnprivileged(dir.path()));
        const std::string path = dir.write("theirs.cfg", "old\n");
        ASSERT_EQ(chown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_TRUE(save(path, "new\n", Policy::replaceTarget, kind)) << nameOf(kind);
        const struct stat info = statOf(path);
        EXPECT_EQ(info.st_uid, kUnprivilegedUser) << nameOf(kind);
        EXPECT_EQ(info.st_gid, kUnprivilegedGroup) << nameOf(kind);
        EXPECT_EQ(info.st_mode & 07777, 0640u) << nameOf(kind);
        // and the user can still write it
        EXPECT_EQ(runUnprivileged([&] { return access(path.c_str(), W_OK) == 0 ? 0 : 1; }), 0)
            << nameOf(kind);
    }
}

}  // namespace
