// The state file's encoding and its safe reading and writing, on real files of a temporary folder: whatever
// is planted at the state file's name, reading and writing never block, follow a link only to a state file
// (or to nothing yet) and never touch a file that is not a state file.
#include "orlit/update/updateState.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/tempFolder.h"
#include "support/unprivileged.h"

namespace {

TEST(UpdateStateTest, EightLittleEndianBytes) {
    const struct {
        float lastCheck, lastDisplay;
        std::string bytes;
    } cases[] = {
        {0.0f, 0.0f, std::string(8, '\0')},
        {1.0f, 0.0f, std::string("\x00\x00\x80\x3f\x00\x00\x00\x00", 8)},
        {1.5f, -2.0f, std::string("\x00\x00\xc0\x3f\x00\x00\x00\xc0", 8)},
        {std::numeric_limits<float>::infinity(), 0.0f, std::string("\x00\x00\x80\x7f\x00\x00\x00\x00", 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeUpdateState(c.lastCheck, c.lastDisplay), c.bytes) << c.lastCheck;
        float check = -1, display = -1;
        ASSERT_TRUE(decodeUpdateState(c.bytes, check, display));
        EXPECT_EQ(check, c.lastCheck);
        EXPECT_EQ(display, c.lastDisplay);
    }
    // any other length holds no state, and the outputs stay as they were
    for (size_t length : {0, 7, 9, 16}) {
        float check = 5, display = 6;
        EXPECT_FALSE(decodeUpdateState(std::string(length, '\0'), check, display)) << length;
        EXPECT_EQ(check, 5.0f);
        EXPECT_EQ(display, 6.0f);
    }
}

// What the test plants at the state file's name.
enum class Planted {
    NOTHING,
    STATE,
    SHORT_FILE,
    FOLDER,
    FIFO,
    SOCKET,
    SYMLINK_TO_DECOY,
    SYMLINK_TO_SHORT_DECOY,
    SYMLINK_TO_FIFO,
    SYMLINK_TO_FOLDER,
    SYMLINK_TO_DEVICE,
    HARD_LINK,
    HARD_LINK_TO_SHORT_DECOY,
    DANGLING
};

class PlantedStateFile {
public:
    explicit PlantedStateFile(Planted what) : name(folder.file("updtChck.dat")) {
        const bool shortDecoy =
            what == Planted::SYMLINK_TO_SHORT_DECOY || what == Planted::HARD_LINK_TO_SHORT_DECOY;
        decoyBytes = shortDecoy ? "1234567" : encodeUpdateState(11.0f, 22.0f);
        decoy = folder.write("decoy", decoyBytes);
        EXPECT_TRUE(QDir().mkdir(QString::fromStdString(folder.file("aFolder"))));
        EXPECT_EQ(mkfifo(folder.file("aFifo").c_str(), 0600), 0);
        danglingTarget = folder.file("not-there");
        switch (what) {
            case Planted::NOTHING:
                break;
            case Planted::STATE:
                folder.write("updtChck.dat", encodeUpdateState(3.0f, 4.0f));
                break;
            case Planted::SHORT_FILE:
                folder.write("updtChck.dat", "1234567");
                break;
            case Planted::FOLDER:
                EXPECT_TRUE(QDir().mkpath(QString::fromStdString(name)));
                break;
            case Planted::FIFO:
                EXPECT_EQ(mkfifo(name.c_str(), 0600), 0);
                break;
            case Planted::SOCKET: {
                _socket = socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                EXPECT_LT(name.size(), sizeof address.sun_path);
                std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
                EXPECT_EQ(bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                EXPECT_EQ(listen(_socket, 1), 0);
                break;
            }
            case Planted::SYMLINK_TO_DECOY:
            case Planted::SYMLINK_TO_SHORT_DECOY:
                EXPECT_EQ(symlink(decoy.c_str(), name.c_str()), 0);
                break;
            case Planted::SYMLINK_TO_FIFO:
                EXPECT_EQ(symlink("aFifo", name.c_str()), 0);
                break;
            case Planted::SYMLINK_TO_FOLDER:
                EXPECT_EQ(symlink("aFolder", name.c_str()), 0);
                break;
            case Planted::SYMLINK_TO_DEVICE:
                EXPECT_EQ(symlink("/dev/zero", name.c_str()), 0);
                break;
            case Planted::HARD_LINK:
            case Planted::HARD_LINK_TO_SHORT_DECOY:
                EXPECT_EQ(link(decoy.c_str(), name.c_str()), 0);
                break;
            case Planted::DANGLING:
                EXPECT_EQ(symlink(danglingTarget.c_str(), name.c_str()), 0);
                break;
        }
    }
    ~PlantedStateFile() {
        if (_socket >= 0)
            close(_socket);
    }

    // The kind of entry now at the name, without following a link: 'f' file, 'd' folder, 'l' link, 'p'
    // FIFO, 's' socket, '-' nothing.
    char kind() const {
        struct stat info {};
        if (lstat(name.c_str(), &info) != 0)
            return '-';
        return S_ISREG(info.st_mode)    ? 'f'
               : S_ISDIR(info.st_mode)  ? 'd'
               : S_ISLNK(info.st_mode)  ? 'l'
               : S_ISFIFO(info.st_mode) ? 'p'
               : S_ISSOCK(info.st_mode) ? 's'
                                        : '?';
    }
    // The entries of the folder besides the decoy and the name: left-over new files.
    QStringList others() const {
        QStringList all =
            QDir(QString::fromStdString(folder.path()))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
        for (const char* planted : {"decoy", "updtChck.dat", "aFolder", "aFifo", "not-there"})
            all.removeAll(planted);
        return all;
    }

    TempFolder folder;
    std::string name;
    std::string decoy;
    std::string decoyBytes;
    std::string danglingTarget;

private:
    int _socket = -1;
};

// Whatever stands at the name, reading and writing never wait. A link is read and written through when it
// leads to a state file (8 bytes) or to nothing yet; a link to anything else is replaced by a fresh state
// file and its target never touched. A state file with several names is rewritten in place (every name sees
// it); a file of another size is replaced under this name alone.
TEST(UpdateStateTest, WhatStandsAtTheName) {
    const struct {
        const char* label;
        Planted planted;
        bool readable;        // read answers the times planted
        bool writable;        // write answers true
        char kindAfterWrite;  // what is at the name after the write
        bool throughLink;     // the decoy (or the dangling link's target) gets the new state
    } cases[] = {
        {"nothing", Planted::NOTHING, false, true, 'f', false},
        {"a state file", Planted::STATE, true, true, 'f', false},
        {"a 7-byte file", Planted::SHORT_FILE, false, true, 'f', false},
        {"a folder", Planted::FOLDER, false, false, 'd', false},
        {"a FIFO", Planted::FIFO, false, true, 'f', false},
        {"a socket", Planted::SOCKET, false, true, 'f', false},
        // links: followed to a state file or to nothing, else replaced
        {"a symlink to a state file", Planted::SYMLINK_TO_DECOY, true, true, 'l', true},
        {"a dangling symlink", Planted::DANGLING, false, true, 'l', true},
        {"a symlink to a 7-byte file", Planted::SYMLINK_TO_SHORT_DECOY, false, true, 'f', false},
        {"a symlink to a FIFO", Planted::SYMLINK_TO_FIFO, false, true, 'f', false},
        {"a symlink to a folder", Planted::SYMLINK_TO_FOLDER, false, true, 'f', false},
        {"a symlink to a device", Planted::SYMLINK_TO_DEVICE, false, true, 'f', false},
        // hard links: a state file in place, anything else replaced under this name
        {"a hard link to a state file", Planted::HARD_LINK, true, true, 'f', true},
        {"a hard link to a 7-byte file", Planted::HARD_LINK_TO_SHORT_DECOY, false, true, 'f', false},
    };
    const std::string written = encodeUpdateState(100.0f, 200.0f);
    for (const auto& c : cases) {
        PlantedStateFile planted(c.planted);
        QElapsedTimer clock;
        clock.start();
        float check = -1, display = -1;
        EXPECT_EQ(readUpdateStateFile(planted.name, check, display), c.readable) << c.label;
        if (c.readable) {
            EXPECT_TRUE(check == 3.0f || check == 11.0f) << c.label;
        } else {
            EXPECT_EQ(check, -1.0f) << c.label << ": outputs are written only on success";
        }
        EXPECT_EQ(writeUpdateStateFile(planted.name, 100.0f, 200.0f), c.writable) << c.label;
        // a blocked open would never return; a few file operations take milliseconds, even on a loaded
        // machine
        EXPECT_LT(clock.elapsed(), 10000) << c.label << ": nothing waits";
        EXPECT_EQ(planted.kind(), c.kindAfterWrite) << c.label;
        if (c.writable) {
            EXPECT_EQ(TempFolder::read(planted.name), written) << c.label;
            EXPECT_TRUE(readUpdateStateFile(planted.name, check, display)) << c.label;
            EXPECT_EQ(check, 100.0f) << c.label;
        }
        const bool decoyWritten = c.throughLink && c.planted != Planted::DANGLING;
        EXPECT_EQ(TempFolder::read(planted.decoy), decoyWritten ? written : planted.decoyBytes) << c.label;
        EXPECT_EQ(TempFolder::read(planted.danglingTarget),
                  c.planted == Planted::DANGLING ? std::optional<std::string>(written) : std::nullopt)
            << c.label;
        // the other targets stay as they were, and nothing is left behind
        EXPECT_EQ(planted.others().join(' ').toStdString(), "") << c.label;
        EXPECT_TRUE(QDir(QString::fromStdString(planted.folder.file("aFolder"))).isEmpty()) << c.label;
        struct stat fifo {};
        EXPECT_TRUE(lstat(planted.folder.file("aFifo").c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode))
            << c.label;
    }
}

// The install folder may not be changed, and its state file is a link to a writable state file elsewhere:
// the state is read and written through the link. As a user without privileges.
TEST(UpdateStateTest, LinkFromAReadOnlyFolderToAWritableStateFile) {
    TempFolder dir;
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file("install"))));
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file("state"))));
    const std::string real = dir.write("state/updtChck.dat", encodeUpdateState(3.0f, 4.0f));
    const std::string name = dir.file("install/updtChck.dat");
    ASSERT_EQ(symlink("../state/updtChck.dat", name.c_str()), 0);
    for (const std::string& path : {dir.path(), dir.file("install"), dir.file("state"), real, name})
        ASSERT_TRUE(giveToUnprivileged(path)) << path;
    ASSERT_EQ(chmod(dir.file("install").c_str(), 0555), 0);
    EXPECT_EQ(runUnprivileged([&] {
                  ChildReport report;
                  float check = -1, display = -1;
                  report.expect(readUpdateStateFile(name, check, display) && check == 3.0f, "read through");
                  report.expect(writeUpdateStateFile(name, 1.0f, 2.0f), "written through");
                  return report.result();
              }),
              0);
    EXPECT_EQ(TempFolder::read(real), encodeUpdateState(1.0f, 2.0f));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(name)).isSymLink());
}

// Why a state file could not be written, as the checker prints it: the path and the system's reason.
TEST(UpdateStateTest, WriteFailuresTellWhy) {
    TempFolder folder;
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder.file("aFolder"))));
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {folder.file("missing/updtChck.dat"), ENOENT},
        {folder.file("aFolder"), EISDIR},
        {std::string(), EINVAL},
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_FALSE(writeUpdateStateFile(c.path, 1.0f, 2.0f, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path << ": " << std::strerror(error);
    }
    int error = -1;
    EXPECT_TRUE(writeUpdateStateFile(folder.file("updtChck.dat"), 1.0f, 2.0f, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(getUpdateStateNotSavedText("m/updtChck.dat", ENOSPC),
              "The update check could not record its time in m/updtChck.dat (No space left on device): the "
              "next start checks again.");
}

// A state file that its owner made read-only, in a folder the user may change: refused as opening it for
// writing is, and kept (as a user without privileges; root may write it).
TEST(UpdateStateTest, ReadOnlyStateFileIsKept) {
    TempFolder folder;
    ASSERT_TRUE(giveToUnprivileged(folder.path()));
    std::vector<std::string> names;
    for (const mode_t mode : {0444, 0400}) {
        ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder.file("s" + std::to_string(mode)))));
        names.push_back(
            folder.write("s" + std::to_string(mode) + "/updtChck.dat", encodeUpdateState(3.0f, 4.0f)));
        ASSERT_TRUE(giveToUnprivileged(folder.file("s" + std::to_string(mode))));
        ASSERT_TRUE(giveToUnprivileged(names.back()));
        ASSERT_EQ(chmod(names.back().c_str(), mode), 0);
    }
    EXPECT_EQ(runUnprivileged([&] {
                  ChildReport report;
                  for (const std::string& name : names) {
                      int error = 0;
                      report.expect(!writeUpdateStateFile(name, 1.0f, 2.0f, error), name + ": refused");
                      report.expect(error == EACCES, name + ": EACCES");
                  }
                  return report.result();
              }),
              0);
    for (const std::string& name : names)
        EXPECT_EQ(TempFolder::read(name), encodeUpdateState(3.0f, 4.0f)) << name;
}

TEST(UpdateStateTest, UnusablePathsFail) {
    TempFolder folder;
    float check = -1, display = -1;
    for (const std::string& path :
         {std::string(), folder.file(std::string("a\0b", 3)), folder.file("missing/updtChck.dat")}) {
        EXPECT_FALSE(readUpdateStateFile(path, check, display));
        EXPECT_FALSE(writeUpdateStateFile(path, 1.0f, 2.0f));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder.file("a"))));
    EXPECT_EQ(check, -1.0f);
}

// A folder that the user may not change, as a user without privileges (root writes whatever the
// permissions say): a writable state file there is written in place, a read-only one keeps the old state,
// and none is made where there was none.
TEST(UpdateStateTest, FolderThatCannotBeWritten) {
    TempFolder folder;
    const std::string writable = folder.write("updtChck.dat", encodeUpdateState(3.0f, 4.0f));
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder.file("ro"))));
    const std::string readOnly = folder.write("ro/updtChck.dat", encodeUpdateState(3.0f, 4.0f));
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    for (const std::string& path : {folder.path(), folder.file("ro"), writable, readOnly})
        ASSERT_TRUE(giveToUnprivileged(path)) << path;
    ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
    ASSERT_EQ(chmod(folder.file("ro").c_str(), 0555), 0);
    EXPECT_EQ(runUnprivileged([&] {
                  ChildReport report;
                  report.expect(writeUpdateStateFile(writable, 1.0f, 2.0f),
                                "the writable state file is written");
                  report.expect(!writeUpdateStateFile(readOnly, 1.0f, 2.0f), "the read-only one is refused");
                  report.expect(!writeUpdateStateFile(folder.file("ro/new.dat"), 1.0f, 2.0f), "none is made");
                  return report.result();
              }),
              0);
    EXPECT_EQ(TempFolder::read(writable), encodeUpdateState(1.0f, 2.0f));
    EXPECT_EQ(TempFolder::read(readOnly), encodeUpdateState(3.0f, 4.0f));
    EXPECT_EQ(QDir(QString::fromStdString(folder.file("ro")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"updtChck.dat"});
}

// A file-size limit below the state's 8 bytes answers false with the old state intact, in a child that
// keeps the default disposition of SIGXFSZ (which would end it); another owner's writable state file in a
// sticky folder, which the user may not rename over, is written in place (as a user without privileges).
TEST(UpdateStateTest, FileSizeLimitAndStickyFolder) {
    TempFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 01777), 0);
    const std::string name = folder.write("updtChck.dat", encodeUpdateState(3.0f, 4.0f));
    ASSERT_EQ(chmod(name.c_str(), 0666), 0);
    const auto others = [&] {
        QStringList all =
            QDir(QString::fromStdString(folder.path()))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        all.removeAll("updtChck.dat");
        return all.join(' ').toStdString();
    };
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4, 4};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(11);
        _exit(writeUpdateStateFile(name, 1.0f, 2.0f) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 11: the limit could not be set";
    EXPECT_EQ(TempFolder::read(name), encodeUpdateState(3.0f, 4.0f));
    EXPECT_EQ(others(), "");

    if (geteuid() != 0)
        GTEST_SKIP()
            << "needs root to make a state file that the unprivileged user may write but not replace";
    EXPECT_EQ(runUnprivileged([&] { return writeUpdateStateFile(name, 1.0f, 2.0f) ? 0 : 1; }), 0);
    EXPECT_EQ(TempFolder::read(name), encodeUpdateState(1.0f, 2.0f));
    struct stat info {};
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << "the file stays root's";
    EXPECT_EQ(others(), "");
}

}  // namespace
