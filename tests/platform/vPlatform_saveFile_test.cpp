// VPlatform::saveFile on real files of a temporary folder: the content, mode and owner it leaves, what each
// symlink policy does with what is planted at the name, writers killed in mid-save, a folder that may not be
// changed and a rename that is refused (the last two as a user without privileges, in a child process).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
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

// The decision alone, fact by fact: a regular, writable file in a folder that may be changed, with one
// change per row.
TEST(SaveDecision, Table) {
    using Way = VPlatform::SaveWay;
    using Entry = VPlatform::EntryKind;
    using Facts = VPlatform::SaveFacts;
    const auto plain = [](const std::function<void(Facts&)>& change) {
        Facts facts;
        facts.kind = Entry::file;
        facts.fileWritable = true;
        facts.folderWritable = true;
        change(facts);
        return facts;
    };
    struct Case {
        const char* what;
        Facts facts;
        Way way;
    };
    const Case cases[] = {
        // by rename where a new file keeps what the old one was
        {"a plain file", plain([](Facts&) {}), Way::rename},
        {"a read-only file in a writable folder", plain([](Facts& f) { f.fileWritable = false; }),
         Way::refuse},
        {"name: a read-only file", plain([](Facts& f) { f.replaceName = true, f.fileWritable = false; }),
         Way::refuse},
        {"a new name", plain([](Facts& f) { f.kind = Entry::missing; }), Way::rename},
        {"a new name in a sticky folder",
         plain([](Facts& f) { f.kind = Entry::missing, f.renameRefused = true; }), Way::rename},
        // in place where a rename would change the file
        {"two hard links", plain([](Facts& f) { f.linkCount = 2; }), Way::inPlace},
        {"an owner the process may not keep", plain([](Facts& f) { f.ownerKept = false; }), Way::inPlace},
        {"a folder that may not be changed", plain([](Facts& f) { f.folderWritable = false; }), Way::inPlace},
        {"another's file in a sticky folder", plain([](Facts& f) { f.renameRefused = true; }), Way::inPlace},
        {"attributes a new file cannot be given", plain([](Facts& f) { f.carriedKept = false; }),
         Way::inPlace},
        {"a mount point", plain([](Facts& f) { f.renameBusy = true; }), Way::inPlace},
        {"a new name where a rename is busy",
         plain([](Facts& f) { f.kind = Entry::missing, f.renameBusy = true; }), Way::rename},
        {"name: a mount point", plain([](Facts& f) { f.replaceName = true, f.renameBusy = true; }),
         Way::inPlace},
        {"two hard links, read-only", plain([](Facts& f) { f.linkCount = 2, f.fileWritable = false; }),
         Way::refuse},
        {"a locked folder, a read-only file",
         plain([](Facts& f) { f.folderWritable = false, f.fileWritable = false; }), Way::refuse},
        {"a new name in a locked folder",
         plain([](Facts& f) { f.kind = Entry::missing, f.folderWritable = false; }), Way::refuse},
        // the name itself replaced: links and owners need not be kept
        {"name: two hard links", plain([](Facts& f) { f.replaceName = true, f.linkCount = 2; }), Way::rename},
        {"name: another owner", plain([](Facts& f) { f.replaceName = true, f.ownerKept = false; }),
         Way::inPlace},
        {"name: a locked folder", plain([](Facts& f) { f.replaceName = true, f.folderWritable = false; }),
         Way::inPlace},
        {"name: a locked folder, two links",
         plain([](Facts& f) { f.replaceName = true, f.folderWritable = false, f.linkCount = 2; }),
         Way::refuse},
        {"name: a symlink", plain([](Facts& f) { f.replaceName = true, f.kind = Entry::symlink; }),
         Way::rename},
        {"name: a symlink in a locked folder",
         plain([](Facts& f) { f.replaceName = true, f.kind = Entry::symlink, f.folderWritable = false; }),
         Way::refuse},
        {"name: another's symlink in a sticky folder",
         plain([](Facts& f) { f.replaceName = true, f.kind = Entry::symlink, f.renameRefused = true; }),
         Way::refuse},
        {"name: a FIFO", plain([](Facts& f) { f.replaceName = true, f.kind = Entry::other; }), Way::rename},
        {"name: a device",
         plain([](Facts& f) { f.replaceName = true, f.kind = Entry::other, f.device = true; }), Way::stream},
        // nothing streamed into (a state file): a FIFO or device is replaced by the name, or refused
        {"never streamed: a device", plain([](Facts& f) {
             f.replaceName = f.neverStream = true, f.kind = Entry::other, f.device = true;
         }),
         Way::rename},
        {"never streamed: a FIFO in a locked folder", plain([](Facts& f) {
             f.replaceName = f.neverStream = true, f.kind = Entry::other, f.folderWritable = false;
         }),
         Way::refuse},
        // devices, pipes and links to open files are written as they are
        {"a FIFO", plain([](Facts& f) { f.kind = Entry::other; }), Way::stream},
        {"a device", plain([](Facts& f) { f.kind = Entry::other, f.device = true; }), Way::stream},
        {"a device beyond the size limit",
         plain([](Facts& f) { f.kind = Entry::other, f.device = true, f.beyondSizeLimit = true; }),
         Way::stream},
        {"/dev/stdout to a pipe", plain([](Facts& f) { f.kind = Entry::other, f.systemLink = true; }),
         Way::stream},
        {"/dev/stdout to a file", plain([](Facts& f) { f.systemLink = true; }), Way::inPlace},
        {"name: /dev/stdout to a file", plain([](Facts& f) { f.systemLink = true, f.replaceName = true; }),
         Way::inPlace},
        {"/dev/stdout to a read-only file",
         plain([](Facts& f) { f.systemLink = true, f.fileWritable = false; }), Way::refuse},
        {"/proc path to nothing", plain([](Facts& f) { f.systemLink = true, f.kind = Entry::missing; }),
         Way::refuse},
        // refused
        {"a folder", plain([](Facts& f) { f.kind = Entry::folder; }), Way::refuse},
        {"name: a folder", plain([](Facts& f) { f.kind = Entry::folder, f.replaceName = true; }),
         Way::refuse},
        {"an entry that cannot be examined", plain([](Facts& f) { f.kind = Entry::unknown; }), Way::refuse},
        {"a symlink where links were followed", plain([](Facts& f) { f.kind = Entry::symlink; }),
         Way::refuse},
        {"beyond the size limit", plain([](Facts& f) { f.beyondSizeLimit = true; }), Way::refuse},
        {"beyond the size limit, in place",
         plain([](Facts& f) { f.beyondSizeLimit = true, f.linkCount = 2; }), Way::refuse},
        {"a new name beyond the size limit",
         plain([](Facts& f) { f.kind = Entry::missing, f.beyondSizeLimit = true; }), Way::refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(VPlatform::decideSave(c.facts)), static_cast<int>(c.way)) << c.what;
}

// Temporary names: the name as it is up to 200 bytes; a longer one cut at the start of a character and
// marked with a hash of the whole name.
TEST(SaveDecision, TemporaryPrefixes) {
    const std::string e = "\xC3\xA9";         // 2 bytes
    const std::string euro = "\xE2\x82\xAC";  // 3 bytes
    struct Case {
        const char* what;
        std::string name;
        size_t keptBytes;  // of the name, before the mark
        bool hashed;
    };
    const Case cases[] = {
        {"short", "a.cfg", 5, false},
        {"200 bytes", std::string(200, 'a'), 200, false},
        {"201 bytes", std::string(201, 'a'), 200, true},
        {"a 2-byte character across the cut", std::string(199, 'a') + e + "z", 199, true},
        {"a 3-byte character across the cut", std::string(198, 'a') + euro + "z", 198, true},
        {"a 3-byte character ending at the cut", std::string(197, 'a') + euro + "z", 200, true},
        {"only 3-byte characters",
         [&] {
             std::string n;
             for (int i = 0; i < 85; ++i)
                 n += euro;
             return n;
         }(),
         198, true},
    };
    for (const Case& c : cases) {
        const std::string prefix = VPlatform::temporaryPrefixOf(c.name);
        const std::string expectedStart = "." + c.name.substr(0, c.keptBytes) + (c.hashed ? "~" : ".saving-");
        EXPECT_EQ(prefix.compare(0, expectedStart.size(), expectedStart), 0) << c.what << ": " << prefix;
        EXPECT_EQ(prefix.size(), 1 + c.keptBytes + (c.hashed ? 9 : 0) + 8) << c.what;
        EXPECT_EQ(prefix.substr(prefix.size() - 8), ".saving-") << c.what;
        EXPECT_TRUE(
            QString::fromUtf8(prefix.data(), static_cast<int>(prefix.size())).toUtf8().toStdString() ==
            prefix)
            << c.what << ": valid UTF-8";
        EXPECT_LE(prefix.size() + 6, 255u) << c.what;
    }
    // two long names that begin alike have temporaries of their own
    const std::string common(230, 'n');
    EXPECT_NE(VPlatform::temporaryPrefixOf(common + "1"), VPlatform::temporaryPrefixOf(common + "2"));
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
        {"hard", Policy::replaceTarget, true, 'f', "NEW", false},  // in place: every name sees it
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
            const std::optional<std::string> read = TempFolder::read(path);
            ASSERT_TRUE(read) << nameOf(kind) << ", kill " << kill << ": the file is gone";
            const std::string& content = *read;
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

namespace {

// Where a rename would change what the file is, it is written in place: the same inode, its other names,
// owner and mode as they were. Another owner's file as a user without privileges, since root may keep
// any owner.
TEST(SaveFile, InPlaceWhereARenameWouldChangeTheFile) {
    TempFolder dir;
    ASSERT_TRUE(giveToUnprivileged(dir.path()));
    // several hard links, as whoever runs the test
    const std::string linked = dir.write("linked.cfg", "old\n");
    ASSERT_EQ(link(linked.c_str(), dir.file("other-name.cfg").c_str()), 0);
    for (const Kind kind : kKinds) {
        const ino_t inode = statOf(linked).st_ino;
        ASSERT_TRUE(save(linked, std::string("NEW ") + nameOf(kind), Policy::replaceTarget, kind));
        EXPECT_EQ(statOf(linked).st_ino, inode) << nameOf(kind);
        EXPECT_EQ(statOf(linked).st_nlink, 2u) << nameOf(kind);
        EXPECT_EQ(TempFolder::read(dir.file("other-name.cfg")), std::string("NEW ") + nameOf(kind));
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    // another owner's writable file, in a folder the user may change, plain and sticky
    const std::string sticky = dir.file("sticky");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(sticky)));
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string theirs = dir.write("theirs.cfg", "old content\n");
    const std::string stickyTheirs = dir.write("sticky/theirs.cfg", "old content\n");
    for (const std::string& path : {theirs, stickyTheirs}) {
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        const ino_t inode = statOf(path).st_ino;
        for (const Kind kind : kKinds) {
            EXPECT_EQ(
                runUnprivileged([&] { return save(path, "NEW\n", Policy::replaceTarget, kind) ? 0 : 1; }), 0)
                << path << ", " << nameOf(kind);
            EXPECT_EQ(TempFolder::read(path), "NEW\n") << path;
            const struct stat info = statOf(path);
            EXPECT_EQ(info.st_ino, inode) << path;
            EXPECT_EQ(info.st_uid, 0u) << path << ": the owner stays";
            EXPECT_EQ(info.st_mode & 07777, 0666u) << path;
        }
    }
    EXPECT_EQ(temporariesIn(dir.path()) + temporariesIn(sticky), 0);
}

// Folders that may be entered but not listed: the folder is only searched, so a save works where the user
// may change the folder (by rename) or only write the file (in place). As a user without privileges.
TEST(SaveFile, FoldersThatCannotBeListed) {
    struct Case {
        mode_t mode;
        bool folderIsTheUsers;
        bool renamed;  // else written in place
    };
    const Case cases[] = {
        {0311, true, true},
        {0711, true, true},
        {0711, false, false},
        {0111, false, false},
    };
    for (const Case& c : cases) {
        // Only root can make a folder of another user's.
        if (!c.folderIsTheUsers && geteuid() != 0)
            continue;
        for (const Kind kind : kKinds) {
            const std::string label =
                std::to_string(c.mode) + (c.folderIsTheUsers ? " theirs, " : " root's, ") + nameOf(kind);
            TempFolder dir;
            const std::string folder = dir.file("f");
            ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
            const std::string path = dir.write("f/x.cfg", "old\n");
            ASSERT_TRUE(giveToUnprivileged(dir.path()) && giveToUnprivileged(path));
            if (c.folderIsTheUsers) {
                ASSERT_TRUE(giveToUnprivileged(folder));
            } else {
                ASSERT_EQ(chmod(path.c_str(), 0666), 0);
            }
            ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
            const ino_t inode = statOf(path).st_ino;
            EXPECT_EQ(
                runUnprivileged([&] {
                    ChildReport report;
                    report.expect(save(path, "NEW\n", Policy::replaceTarget, kind), "the file is saved");
                    report.expect(save(folder + "/new.cfg", "N\n", Policy::replaceTarget, kind) == c.renamed,
                                  "a new file is made where the folder may be changed");
                    return report.result();
                }),
                0)
                << label;
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            EXPECT_EQ(TempFolder::read(path), "NEW\n") << label;
            EXPECT_EQ(statOf(path).st_ino != inode, c.renamed) << label;
            EXPECT_EQ(temporariesIn(folder), 0) << label;
        }
    }
}

// A new size beyond RLIMIT_FSIZE answers false with the old file intact, whatever way the save would take,
// in a child that keeps the default disposition of SIGXFSZ (which ends the process).
TEST(SaveFile, FileSizeLimitAnswersFalseAndTheProcessLives) {
    struct Case {
        const char* what;
        bool exists;
        bool hardLinked;  // written in place
    };
    const Case cases[] = {
        {"a new file", false, false}, {"a file replaced", true, false}, {"in place", true, true}};
    for (const Case& c : cases) {
        for (const Kind kind : kKinds) {
            TempFolder dir;
            const std::string path = dir.file("big.cfg");
            if (c.exists)
                dir.write("big.cfg", "old\n");
            if (c.hardLinked) {
                ASSERT_EQ(link(path.c_str(), dir.file("second.cfg").c_str()), 0);
            }
            std::fflush(stdout);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                signal(SIGXFSZ, SIG_DFL);
                const rlimit limit{4096, 4096};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    _exit(11);
                if (save(path, std::string(8192, 'b'), Policy::replaceTarget, kind))
                    _exit(1);
                // a content within the limit is saved all the same
                _exit(save(dir.file("small.cfg"), std::string(4096, 's'), Policy::replaceTarget, kind) ? 0
                                                                                                       : 2);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status))
                << c.what << ", " << nameOf(kind) << ": signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 0) << c.what << ": 1 saved beyond the limit, 2 refused within it";
            EXPECT_EQ(TempFolder::read(path), c.exists ? std::optional<std::string>("old\n") : std::nullopt)
                << c.what;
            EXPECT_EQ(TempFolder::read(dir.file("small.cfg")), std::string(4096, 's')) << c.what;
            EXPECT_EQ(temporariesIn(dir.path()), 0) << c.what;
        }
    }
}

// The file at the end of the process's standard output, named as /dev/stdout, /dev/fd/1 or /proc/self/fd/1:
// a pipe is written, a regular file is written in place, so that what the process writes to its standard
// output afterwards lands behind the new content in the same file. In a child, whose standard output is
// redirected.
TEST(SaveFile, OpenFilesOfTheProcessAreWrittenNeverReplaced) {
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const Policy policy : {Policy::replaceTarget, Policy::replaceLink}) {
            for (const bool toPipe : {true, false}) {
                const std::string label = std::string(name) + (toPipe ? " to a pipe" : " to a file") +
                                          (policy == Policy::replaceLink ? ", replace link" : ", follow");
                TempFolder dir;
                const std::string file = dir.write("out.txt", "old content of the file\n");
                const ino_t inode = statOf(file).st_ino;
                int ends[2];
                ASSERT_EQ(pipe(ends), 0);
                std::fflush(stdout);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    const int target = toPipe ? ends[1] : open(file.c_str(), O_WRONLY | O_APPEND);
                    if (target < 0 || dup2(target, 1) != 1)
                        _exit(10);
                    close(ends[0]);
                    close(ends[1]);
                    const bool saved = save(name, "NEW", policy, Kind::unnamedWhereOffered);
                    const bool after = write(1, "+after", 6) == 6;
                    _exit(saved && after ? 0 : 1);
                }
                close(ends[1]);
                std::string piped;
                char buffer[256];
                for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
                    piped.append(buffer, static_cast<size_t>(n));
                close(ends[0]);
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << ": status " << status;
                EXPECT_EQ(toPipe ? piped : TempFolder::read(file), "NEW+after") << label;
                EXPECT_EQ(statOf(file).st_ino, inode) << label;
                EXPECT_EQ(entriesOf(dir.path()), "out.txt") << label;
            }
        }
    }
    // a device is written and stays a device, whatever the policy
    for (const Policy policy : {Policy::replaceTarget, Policy::replaceLink}) {
        EXPECT_TRUE(save("/dev/null", "into nothing", policy, Kind::unnamedWhereOffered));
        EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
    }
}

// A FIFO is written when a reader holds it open, and answers false at once when none does.
TEST(SaveFile, FifoIsWrittenOnlyWithAReader) {
    TempFolder dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(save(fifo, "nobody reads", Policy::replaceTarget, Kind::unnamedWhereOffered));
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(save(fifo, "read", Policy::replaceTarget, Kind::unnamedWhereOffered));
    char buffer[16] = {};
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer), "read");
    close(reader);
    // the reader gone after the opening: false, and no SIGPIPE ends the process
    const int lateReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(lateReader, 0);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        close(lateReader);
    });
    // more than a pipe holds, so that the write waits for the reader, which goes away instead
    EXPECT_FALSE(save(fifo, std::string(1 << 20, 'p'), Policy::replaceTarget, Kind::unnamedWhereOffered));
    closer.join();
    EXPECT_EQ(kindAt(fifo), 'p');
}

int openDescriptors() {
    return static_cast<int>(
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Every way of saving, and the reader's opening, gives back every descriptor it opened.
TEST(SaveFile, NoDescriptorIsLeft) {
    if (!QDir("/proc/self/fd").exists())
        GTEST_SKIP() << "counts the descriptors in /proc/self/fd";
    TempFolder dir;
    const std::string linked = dir.write("linked.cfg", "old\n");
    ASSERT_EQ(link(linked.c_str(), dir.file("second.cfg").c_str()), 0);
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file("folder"))));
    const int before = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        for (const Kind kind : kKinds) {
            EXPECT_TRUE(save(dir.file("new" + std::to_string(i)), "n", Policy::replaceTarget, kind));
            EXPECT_TRUE(save(dir.file("replaced.cfg"), "r", Policy::replaceLink, kind));
            EXPECT_TRUE(save(linked, "in place", Policy::replaceTarget, kind));
            EXPECT_TRUE(save("/dev/null", "stream", Policy::replaceTarget, kind));
            EXPECT_FALSE(save(dir.file("folder"), "refused", Policy::replaceTarget, kind));
        }
        const int fd = VPlatform::openForReading(linked.c_str());
        ASSERT_GE(fd, 0);
        VPlatform::closeDescriptor(fd);
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closeDescriptor closes";
    }
    EXPECT_EQ(openDescriptors(), before);
}

// Long names in UTF-8: the temporaries of two names that share their first 200 bytes are told apart, so
// that a save of one never removes what a writer of the other left.
TEST(SaveFile, LongUtf8NamesHaveTemporariesOfTheirOwn) {
    std::string common;
    for (int i = 0; i < 110; ++i)
        common += "\xC3\xA9";  // 220 bytes
    const std::string first = common + "1.cfg";
    const std::string second = common + "2.cfg";
    for (const Kind kind : kKinds) {
        TempFolder dir;
        const std::string leftOfFirst = VPlatform::temporaryPrefixOf(first) + "abcdef";
        dir.write(leftOfFirst, "abandoned by a writer of the first");
        ASSERT_TRUE(save(dir.file(second), "2", Policy::replaceTarget, kind)) << nameOf(kind);
        EXPECT_EQ(TempFolder::read(dir.file(leftOfFirst)), "abandoned by a writer of the first")
            << nameOf(kind);
        ASSERT_TRUE(save(dir.file(first), "1", Policy::replaceTarget, kind)) << nameOf(kind);
        EXPECT_EQ(entryList(dir.path()).size(), 2) << entriesOf(dir.path());
        EXPECT_EQ(TempFolder::read(dir.file(first)), "1");
    }
}

}  // namespace
