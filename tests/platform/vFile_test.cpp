/*
 * Exercises VFile against real files, folders, links, FIFOs and devices, along with its static
 * helpers and the related VFileFinder. Several tests walk a table of cases: each row sets up a
 * path, calls the class, then compares both the answer and what is left on disk. Disk contents are
 * mostly read back through TempFolder or Qt, so a wrong result in VFile is not confirmed by VFile
 * itself. Refused operations are checked for side effects as well as for their return value or
 * exception. The code needs a POSIX system, since it uses symlink, mkfifo and /dev/null.
 */
#include "orlit/platform/vFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "orlit/platform/vFileFinder.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"
#include "support/unprivileged.h"

namespace {

// Decodes as UTF-8, so a name with invalid bytes would come out as a different name. For that
// reason the Qt checks below look for kReplacementName and never pass kInvalidUtf8Name through
// here.
QString q(const std::string& path) {
    return QString::fromStdString(path);
}

// False for a missing path as well as for a plain file, so one call checks both existence and
// kind. A link to a folder counts as a folder.
bool isFolder(const std::string& path) {
    return QFileInfo(q(path)).isDir();
}

// The byte 0xFF on its own is not UTF-8; Qt would read it as U+FFFD, which is written EF BF BD.
const char* const kInvalidUtf8Name = "bad\xFFname.txt";
// A hex escape runs on for as long as hex digits follow. It ends here because "n" is not one; a
// name going on with a letter from a to f would be swallowed into the last byte.
const char* const kReplacementName = "bad\xEF\xBF\xBDname.txt";

// Each row runs twice, once throwing and once in no-throw mode, and each run gets its own folder,
// so a file emptied by one run cannot affect the next.
TEST(VFileOpen, ModesAndFailures) {
    struct Case {
        const char* what;
        const char* existing;  // content of "f.txt" before the opening, or null when it is missing
        std::string path;      // relative to the test folder
        unsigned short flags;
        bool opens;
        QIODevice::OpenMode mode;                 // when it opens
        // The optional keeps an emptied file ("") apart from a file that was never made (nullopt).
        // For rows that open, its size is also the expected getLength: 3 for "abc" kept by a
        // reader, 0 after a writer has truncated it.
        std::optional<std::string> contentAfter;  // of "f.txt" after the opening; nothing: no file
    };
    // Fills the mode column of failing rows, where it is not compared.
    const QIODevice::OpenMode none = QIODevice::NotOpen;
    // An access flag is needed to open anything; a sharing flag alone fails and leaves the content
    // as it was. The row with a zero byte gives its length, 10, explicitly (5 + 1 + 4), because a
    // string built from the bare literal would stop at "f.txt". Its nullopt then proves that no
    // file was made under the shortened name.
    const Case cases[] = {
        {"reader on an existing file", "abc", "f.txt", VFile::READ | VFile::SHARE_DENY_NONE, true,
         QIODevice::ReadOnly, "abc"},
        {"writer on an existing file empties it", "abc", "f.txt",
         VFile::CREATE_WRITE | VFile::SHARE_EXCLUSIVE, true, QIODevice::WriteOnly | QIODevice::Truncate, ""},
        {"writer on a missing file creates it", nullptr, "f.txt", VFile::CREATE_WRITE, true,
         QIODevice::WriteOnly | QIODevice::Truncate, ""},
        {"both access flags read and write, emptied", "abc", "f.txt", VFile::READ | VFile::CREATE_WRITE, true,
         QIODevice::ReadWrite | QIODevice::Truncate, ""},
        {"reader with the exclusive sharing flag keeps the file", "abc", "f.txt",
         VFile::READ | VFile::SHARE_EXCLUSIVE, true, QIODevice::ReadOnly, "abc"},
        // failures
        {"reader on a missing file", nullptr, "f.txt", VFile::READ, false, none, std::nullopt},
        {"sharing flag only", "abc", "f.txt", VFile::SHARE_DENY_NONE, false, none, "abc"},
        {"exclusive sharing flag only", "abc", "f.txt", VFile::SHARE_EXCLUSIVE, false, none, "abc"},
        {"exclusive sharing flag only, nothing there", nullptr, "f.txt", VFile::SHARE_EXCLUSIVE, false, none,
         std::nullopt},
        {"no flag at all", "abc", "f.txt", 0, false, none, "abc"},
        {"reader on a folder", nullptr, "folder", VFile::READ, false, none, std::nullopt},
        {"writer on a folder", nullptr, "folder", VFile::CREATE_WRITE, false, none, std::nullopt},
        {"writer under a plain file", "abc", "f.txt/x.txt", VFile::CREATE_WRITE, false, none, "abc"},
        {"reader under a plain file", "abc", "f.txt/x.txt", VFile::READ, false, none, "abc"},
        {"reader of an empty path", nullptr, "", VFile::READ, false, none, std::nullopt},
        {"writer of a name that is not UTF-8", nullptr, kInvalidUtf8Name, VFile::CREATE_WRITE, false, none,
         std::nullopt},
        {"writer of a name with a zero byte", nullptr, std::string("f.txt\0.bak", 10), VFile::CREATE_WRITE,
         false, none, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const bool dontThrow : {false, true}) {
            TempFolder dir;
            QDir().mkdir(q(dir.file("folder")));
            // Null leaves the file out altogether, whereas "" would create an empty one.
            if (c.existing != nullptr)
                dir.write("f.txt", c.existing);
            // An empty path goes in as it is; joined to the test folder it would no longer be
            // empty.
            const std::string path = c.path.empty() ? std::string() : dir.file(c.path);
            const std::string label = std::string(c.what) + (dontThrow ? " (no-throw)" : " (throwing)");

            bool threwPlain = false;
            bool threwOther = false;
            // On the heap so that the object outlives the try block, and so that a null pointer
            // afterwards shows that the constructor threw.
            VFile* file = nullptr;
            try {
                file = new VFile(path, c.flags, dontThrow);
            } catch (const std::exception& e) {
                // typeid on the reference gives the dynamic type, so this holds only for
                // std::exception itself. A derived type such as std::runtime_error sets
                // threwOther, which fails the check made for every row.
                threwPlain = typeid(e) == typeid(std::exception);
                threwOther = !threwPlain;
            }
            if (c.opens) {
                ASSERT_NE(file, nullptr) << label;
                ASSERT_NE(file->getFile(), nullptr) << label;
                // The whole flag set is compared, so an additional mode bit fails the row just as
                // a missing one does.
                EXPECT_EQ(file->getFile()->openMode(), c.mode) << label;
                EXPECT_EQ(file->getLength(), static_cast<int64_t>(c.contentAfter.value_or("").size()))
                    << label;
            } else if (dontThrow) {
                // In no-throw mode a failed opening still yields an object: it has no file,
                // reports length 0 and refuses to flush, but it still knows its path, as checked
                // further down.
                ASSERT_NE(file, nullptr) << label;
                EXPECT_EQ(file->getFile(), nullptr) << label;
                EXPECT_EQ(file->getLength(), 0) << label;
                EXPECT_FALSE(file->flush()) << label;
                file->close();  // harmless without a file
            } else {
                EXPECT_EQ(file, nullptr) << label;
                EXPECT_TRUE(threwPlain) << label << ": expected a plain std::exception";
            }
            EXPECT_FALSE(threwOther) << label;
            if (file != nullptr) {
                EXPECT_EQ(file->getPathAndFilename(), path) << label;
            }
            // Deleted before the disk is examined, so that the content is read after the
            // destructor has run. In a throwing failure the pointer is null and delete does
            // nothing.
            delete file;
            EXPECT_EQ(TempFolder::read(dir.file("f.txt")), c.contentAfter) << label;
            EXPECT_TRUE(isFolder(dir.file("folder"))) << label;
        }
    }
}

// saveWholeFile: the folders it makes, and what it refuses before anything is made.
TEST(VFileSave, FoldersAndRefusals) {
    TempFolder dir;
    dir.write("plain.txt", "keep");
    ASSERT_TRUE(QDir().mkdir(q(dir.file("repo"))));
    // Relative link targets are resolved from the folder that holds the link. Only "repo" exists,
    // so link.cfg points into missing folders while near.cfg lacks just the file itself.
    ASSERT_EQ(symlink("repo/deep/er/real.cfg", dir.file("link.cfg").c_str()), 0);
    ASSERT_EQ(symlink("repo/real.cfg", dir.file("near.cfg").c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
        VFile::SaveTarget target;
        bool makeFolders;
        bool saved;
        // Null for the rows that are refused. For near.cfg it differs from the path: the content
        // must arrive in repo/real.cfg, behind the link.
        const char* written;  // where the content lands, relative to the test folder
    };
    // Unlike the opening test, all rows share one folder. Each therefore uses a path of its own,
    // and the checks after the loop look for leftovers of the refused ones.
    const Case cases[] = {
        {"missing folders made", "a/b/c.cfg", VFile::SaveTarget::linkTarget, true, true, "a/b/c.cfg"},
        // only the path's own folders are made, never those of a link's target
        {"a dangling link into folders that do not exist", "link.cfg", VFile::SaveTarget::linkTarget, true,
         false, nullptr},
        {"a dangling link into a folder that exists", "near.cfg", VFile::SaveTarget::linkTarget, true, true,
         "repo/real.cfg"},
        {"the name's folders for a name save", "n/x.dat", VFile::SaveTarget::name, true, true, "n/x.dat"},
        {"no folders unless asked", "m/x.cfg", VFile::SaveTarget::linkTarget, false, false, nullptr},
        {"a path ending in a slash", "s/", VFile::SaveTarget::linkTarget, true, false, nullptr},
        {"a folder under a plain file", "plain.txt/x.cfg", VFile::SaveTarget::linkTarget, true, false,
         nullptr},
        {"a name that is not UTF-8", kInvalidUtf8Name, VFile::SaveTarget::linkTarget, true, false, nullptr},
        {"an empty path", "", VFile::SaveTarget::linkTarget, true, false, nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = c.path.empty() ? std::string() : dir.file(c.path);
        EXPECT_EQ(VFile::saveWholeFile(path, "content", c.target, c.makeFolders), c.saved) << c.what;
        if (c.written != nullptr) {
            EXPECT_EQ(TempFolder::read(dir.file(c.written)), "content") << c.what;
        }
    }
    // The refused saves must leave no trace: the dangling link is still a link, the plain file
    // keeps its text, and none of "m", "repo/deep" or "s" was made. "s" matters because that row
    // did ask for folders, so the trailing slash has to be noticed before any are created.
    EXPECT_TRUE(QFileInfo(q(dir.file("link.cfg"))).isSymLink());
    EXPECT_EQ(TempFolder::read(dir.file("plain.txt")), "keep");
    EXPECT_FALSE(QFileInfo::exists(q(dir.file("m"))));
    EXPECT_FALSE(QFileInfo::exists(q(dir.file("repo/deep"))));
    EXPECT_FALSE(QFileInfo::exists(q(dir.file("s"))));
    EXPECT_FALSE(QFileInfo::exists(q(dir.file(kReplacementName))));
}

// readSmallFile follows a symlink only when asked, and reads regular files of at most the size given.
TEST(VFileSave, ReadSmallFile) {
    TempFolder dir;
    const std::string file = dir.write("eight.dat", "12345678");
    ASSERT_EQ(symlink("eight.dat", dir.file("link.dat").c_str()), 0);
    // An ordinary blocking open of a FIFO waits for a writer, so a readSmallFile that did this
    // would hang on the "fifo" row instead of returning false.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        // The limit is inclusive: the 8-byte file is read with 8 and refused with 7, rather than
        // cut short.
        size_t maxBytes;
        bool followLinks;
        bool read;
    };
    const Case cases[] = {
        {"eight.dat", 8, false, true}, {"eight.dat", 7, false, false}, {"link.dat", 8, true, true},
        {"link.dat", 8, false, false}, {"fifo", 8, true, false},       {"missing", 8, true, false},
    };
    for (const Case& c : cases) {
        // A marker value, to show that a refused read leaves the caller's string alone instead of
        // clearing it or filling it partly.
        std::string content = "untouched";
        EXPECT_EQ(VFile::readSmallFile(dir.file(c.name), c.maxBytes, content, c.followLinks), c.read)
            << c.name << " " << c.maxBytes << (c.followLinks ? " followed" : "");
        EXPECT_EQ(content, c.read ? "12345678" : "untouched") << c.name;
    }
}

TEST(VFileOpen, WriterCreatesMissingFolders) {
    TempFolder dir;
    {
        // Two folder levels are missing, so making only the last one would not be enough. Without
        // the third argument a failed opening throws, which would fail the test here.
        VFile file(dir.file("out/sub/x.txt"), VFile::CREATE_WRITE | VFile::SHARE_EXCLUSIVE);
        EXPECT_EQ(file.getLength(), 0);
        file.close();
    }
    EXPECT_TRUE(isFolder(dir.file("out")));
    EXPECT_TRUE(isFolder(dir.file("out/sub")));
    EXPECT_EQ(TempFolder::read(dir.file("out/sub/x.txt")), "");

    // a relative path counts from the current folder, and a name without a folder needs none made
    const QString saved = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back below, before the test
    // folder goes away. The checks in between are EXPECT, because a failing ASSERT would return
    // before the restore.
    ASSERT_TRUE(QDir::setCurrent(q(dir.path())));
    {
        VFile plain("plain.txt", VFile::CREATE_WRITE);
        VFile nested("rel/inner.txt", VFile::CREATE_WRITE);
        EXPECT_NE(plain.getFile(), nullptr);
        EXPECT_NE(nested.getFile(), nullptr);
    }
    QDir::setCurrent(saved);
    EXPECT_EQ(TempFolder::read(dir.file("plain.txt")), "");
    EXPECT_EQ(TempFolder::read(dir.file("rel/inner.txt")), "");
}

// A reader never waits: a FIFO (no writer, or a writer that sends nothing) or a device at the path opens at
// once, and reading it ends instead of blocking.
TEST(VFileOpen, ReadersNeverWait) {
    TempFolder dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The limit at the end of the test catches waits that do finish after a while; a read that
    // blocked for good would never get that far.
    const auto start = std::chrono::steady_clock::now();
    {
        // Nobody has the FIFO open for writing, which is where a blocking open for reading would
        // wait. Reading then meets the end of the data at once.
        VFile reader(fifo, VFile::READ | VFile::SHARE_DENY_NONE);
        ASSERT_NE(reader.getFile(), nullptr);
        EXPECT_TRUE(reader.getFile()->readAll().isEmpty());
    }
    {
        // a writer that holds the FIFO open and sends nothing
        const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        // O_RDWR opens a FIFO without waiting on Linux, whereas a blocking O_WRONLY would wait for
        // a reader. It also keeps a writer present, so the reader below has no end of file to rely
        // on.
        ASSERT_GE(writer, 0);
        VFile reader(fifo, VFile::READ);
        ASSERT_NE(reader.getFile(), nullptr);
        char byte = 0;
        // With a silent writer a non-blocking read has nothing to return and may report an error,
        // so both 0 and -1 are accepted; only a received byte would be wrong.
        EXPECT_LE(reader.getFile()->read(&byte, 1), 0);
        close(writer);
    }
    VFile device("/dev/null", VFile::READ);
    ASSERT_NE(device.getFile(), nullptr);
    EXPECT_TRUE(device.getFile()->readAll().isEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(VFileOpen, NonAsciiNames) {
    TempFolder dir;
    // a valid UTF-8 name reaches the disk byte for byte
    const std::string accented = dir.file("caf\xC3\xA9/r\xC3\xA9sum\xC3\xA9.txt");
    {
        VFile file(accented, VFile::CREATE_WRITE);
        ASSERT_NE(file.getFile(), nullptr);
        file.getFile()->write("x", 1);
    }
    // Read back after the block has ended, when the destructor of the VFile has run, since the
    // test never flushes or closes it explicitly.
    EXPECT_EQ(TempFolder::read(accented), "x");
    EXPECT_TRUE(VFile::doesFileExist(accented));

    // a name that is not UTF-8 must not reach the file that Qt would make of it
    dir.write(kReplacementName, "other file");
    // The file with the replacement name exists by now, so a converted name would open it and
    // nothing would be thrown.
    EXPECT_THROW(VFile(dir.file(kInvalidUtf8Name), VFile::READ), std::exception);
    EXPECT_THROW(VFile(dir.file(kInvalidUtf8Name), VFile::CREATE_WRITE), std::exception);
    EXPECT_THROW(VFile probe(dir.file(kInvalidUtf8Name)), std::exception);
    EXPECT_FALSE(VFile::doesFileExist(dir.file(kInvalidUtf8Name)));
    VFile::eraseFile(dir.file(kInvalidUtf8Name));
    // One check covers two calls: the writer would have emptied this file and eraseFile would have
    // removed it, had either of them used the converted name.
    EXPECT_EQ(TempFolder::read(dir.file(kReplacementName)), "other file");
}

// The constructor with only a path checks that something is there without opening it: the file
// object exists but stays closed, and the length is still available.
TEST(VFileProbe, ThrowsWhenNothingExists) {
    TempFolder dir;
    const std::string file = dir.write("f.txt", "abc");
    {
        VFile probe(file);
        ASSERT_NE(probe.getFile(), nullptr);
        EXPECT_FALSE(probe.getFile()->isOpen());
        EXPECT_EQ(probe.getLength(), 3);
        EXPECT_EQ(probe.getPathAndFilename(), file);
    }
    EXPECT_NO_THROW(VFile probe(dir.path()));  // a folder is something
    EXPECT_THROW(VFile probe(dir.file("missing")), std::exception);
    EXPECT_THROW(VFile probe(dir.file("f.txt/x")), std::exception);
    EXPECT_THROW(VFile probe(""), std::exception);
}

TEST(VFileStatics, ExistenceOfFilesAndFolders) {
    TempFolder dir;
    dir.write("f.txt", "abc");
    QDir().mkdir(q(dir.file("sub")));
    QFile::link(q(dir.file("sub")), q(dir.file("linkToSub")));
    // The link itself is present but its target is not. The table expects false from both
    // functions, so a link counts only by what it leads to.
    QFile::link(q(dir.file("nowhere")), q(dir.file("dangling")));
    // Placed so that the row with the invalid name would wrongly answer true if the name were
    // converted by Qt first.
    dir.write(kReplacementName, "");
    struct Case {
        std::string path;
        bool fileExists;
        bool folderExists;
    };
    const Case cases[] = {
        {dir.file("f.txt"), true, false},
        {dir.file("sub"), true, true},  // the file form answers for any entry
        {dir.file("sub/"), true, true},
        {dir.file("linkToSub"), true, true},
        {dir.file("dangling"), false, false},
        {dir.file("missing"), false, false},
        {dir.file("f.txt/x"), false, false},
        {dir.file(kInvalidUtf8Name), false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VFile::doesFileExist(c.path), c.fileExists) << c.path;
        EXPECT_EQ(VFile::doesFolderExist(c.path), c.folderExists) << c.path;
    }
}

TEST(VFileStatics, CreateFolder) {
    TempFolder dir;
    dir.write("f.txt", "");
    QDir().mkdir(q(dir.file("existing")));
    struct Case {
        std::string path;
        bool created;
        // Catches partial work: a refused "a/b" must not leave "a" behind, and "z\0y" must not
        // create "z" by being cut at the zero byte.
        std::string shouldNotExist;  // also checked afterwards, when not empty
    };
    // An existing folder gives false too, so the result means that this call made the folder, not
    // that the folder is there.
    const Case cases[] = {
        {dir.file("new"), true, ""},
        {dir.file("existing"), false, ""},
        {dir.file("a/b"), false, dir.file("a")},  // the parent must exist
        {dir.file("f.txt/sub"), false, ""},
        {dir.file(std::string("z\0y", 3)), false, dir.file("z")},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VFile::createFolder(c.path), c.created) << c.path;
        if (c.created) {
            EXPECT_TRUE(isFolder(c.path)) << c.path;
        }
        if (!c.shouldNotExist.empty()) {
            EXPECT_FALSE(QFileInfo::exists(q(c.shouldNotExist))) << c.shouldNotExist;
        }
    }
}

TEST(VFileStatics, EraseFile) {
    TempFolder dir;
    const std::string file = dir.write("f.txt", "abc");
    QDir().mkdir(q(dir.file("sub")));
    VFile::eraseFile(file);
    EXPECT_FALSE(QFileInfo::exists(q(file)));
    // nothing to erase, or something that is not a file: silence, and the folder stays
    StdoutCapture capture;
    VFile::eraseFile(file);
    VFile::eraseFile(dir.file("sub"));
    VFile::eraseFile("");
    // eraseFile returns nothing, so the captured output is the way to see that the three calls
    // stayed silent.
    EXPECT_EQ(capture.finish(), "");
    EXPECT_TRUE(isFolder(dir.file("sub")));
}

TEST(VFileStatics, ReportsExceptionsWithTheFixedLine) {
    struct Case {
        std::string what;
        std::string printed;
    };
    // Stays empty if the opening does not throw, which makes the comparison after the handler
    // fail.
    std::string fromOpening;
    try {
        VFile file("/nonexistent-orlit-folder/x.txt", VFile::READ);
    } catch (const std::exception& e) {
        StdoutCapture capture;
        VFile::reportAndHandleFileExceptionError(e);
        fromOpening = capture.finish();
    }
    // The text of a plain std::exception differs between standard libraries, so the expected line
    // is built from what() instead of being written out.
    EXPECT_EQ(fromOpening, std::string("File exception error: ") + std::exception().what() + "\n");

    StdoutCapture capture;
    // The percent sign shows that the message is printed as data. Used as a printf format, "% f"
    // would be taken for a conversion and the text would change.
    VFile::reportAndHandleFileExceptionError(std::runtime_error("disk 100% full"));
    EXPECT_EQ(capture.finish(), "File exception error: disk 100% full\n");
}

TEST(VFileStatics, EraseFilesWithPrefix) {
    struct Case {
        const char* prefix;
        int count;
        const char* left;  // the files left, in listing order, joined by ' '
    };
    // Matching is case-sensitive and only at the start of the name. "log" erases log and log1.txt,
    // hence 2, and leaves Log2.txt and mylog.txt. The empty prefix matches all five files, the
    // hidden one included.
    const Case cases[] = {
        {"", 5, ""},
        {"log", 2, ".hidden Log2.txt mylog.txt"},
        {"Log", 1, ".hidden log log1.txt mylog.txt"},
        {".", 1, "log log1.txt Log2.txt mylog.txt"},
        {"zzz", 0, ".hidden log log1.txt Log2.txt mylog.txt"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        for (const char* name : {"log1.txt", "log", "Log2.txt", "mylog.txt", ".hidden"})
            dir.write(name, "x");
        // The folder's own name begins with "log" as well, yet it must be neither counted nor
        // removed.
        QDir().mkdir(q(dir.file("logs")));
        dir.write("logs/log3.txt", "x");  // sub-folders are not entered
        EXPECT_EQ(VFile::eraseFilesWithPrefix(dir.path().c_str(), c.prefix), c.count)
            << "prefix=" << c.prefix;
        QDir listing(q(dir.path()));
        // Without the Hidden filter .hidden would not be listed, and a wrongly erased or kept one
        // would go unnoticed. Sorting without regard to case puts Log2.txt after log1.txt, the
        // order the table is written in.
        listing.setFilter(QDir::Files | QDir::Hidden);
        listing.setSorting(QDir::Name | QDir::IgnoreCase);
        EXPECT_EQ(listing.entryList().join(' ').toStdString(), c.left) << "prefix=" << c.prefix;
        EXPECT_TRUE(QFileInfo::exists(q(dir.file("logs/log3.txt")))) << "prefix=" << c.prefix;
    }
    TempFolder dir;
    EXPECT_EQ(VFile::eraseFilesWithPrefix(dir.file("missing").c_str(), ""), 0);
    // The path is a file rather than a folder: nothing is erased, and the last check confirms that
    // the file itself survives.
    EXPECT_EQ(VFile::eraseFilesWithPrefix(dir.write("plain", "x").c_str(), ""), 0);
    EXPECT_EQ(VFile::eraseFilesWithPrefix(nullptr, ""), 0);
    EXPECT_EQ(TempFolder::read(dir.file("plain")), "x");
}

// Permissions stop reads only for users other than root, so the checks run as a user without privileges,
// in a child process.
TEST(VFilePermissions, UnreadableFileAndFolder) {
    TempFolder dir;
    const std::string file = dir.write("secret.txt", "abc\n");
    // a folder that can be entered but not read: its entries are reachable by name, yet nothing lists them
    const std::string folder = dir.file("closed");
    ASSERT_TRUE(QDir().mkdir(q(folder)));
    dir.write("closed/a.txt", "x");
    dir.write("closed/.hidden", "x");
    ASSERT_TRUE(QDir().mkdir(q(folder + "/sub")));
    // The test folder is handed over too, because the child has to pass through it to reach the
    // file and the closed folder.
    for (const std::string& path : {dir.path(), file, folder})
        ASSERT_TRUE(giveToUnprivileged(path)) << path;
    ASSERT_TRUE(QFile::setPermissions(q(file), QFile::WriteOwner));
    // Write and enter rights together are what deleting an entry takes, so only the missing read
    // right stands between eraseFilesWithPrefix and the files in here.
    ASSERT_TRUE(QFile::setPermissions(q(folder), QFile::WriteOwner | QFile::ExeOwner));

    // A failed EXPECT inside a child process would not be recorded in this one. The checks are
    // therefore gathered in a ChildReport, whose result the lambda returns and which must arrive
    // here as 0.
    EXPECT_EQ(runUnprivileged([&] {
                  ChildReport report;
                  // Combining flags with | gives an int, while the braced list needs elements of
                  // one type, hence the cast on the second entry.
                  for (const unsigned short flags :
                       {VFile::READ, static_cast<unsigned short>(VFile::READ | VFile::SHARE_DENY_NONE)}) {
                      const std::string what = "flags " + std::to_string(flags) + ": ";
                      bool thrownPlain = false;
                      try {
                          VFile opened(file, flags);
                      } catch (const std::exception& e) {
                          thrownPlain = typeid(e) == typeid(std::exception);
                      }
                      report.expect(thrownPlain, what + "a plain std::exception");
                      VFile quiet(file, flags, true);
                      report.expect(quiet.getFile() == nullptr, what + "no file in no-throw mode");
                  }
                  VFileFinder finder;
                  // A folder that cannot be listed looks the same as an empty one to the caller:
                  // each search and count gives 0, with no exception.
                  report.expect(finder.searchFilesOrFolders(folder) == 0, "nothing listed");
                  report.expect(finder.getFoundItem(0) == nullptr, "no item");
                  report.expect(finder.searchFilesWithExtension(folder, "txt") == 0, "no file by extension");
                  report.expect(finder.searchFolders(folder) == 0, "no folder");
                  report.expect(VFileFinder::countFiles(folder.c_str()) == 0, "no file counted");
                  report.expect(VFileFinder::countFolders(folder.c_str()) == 0, "no folder counted");
                  report.expect(VFile::eraseFilesWithPrefix(folder.c_str(), "") == 0, "nothing erased");
                  return report.result();
              }),
              0);
    // Looking up an entry by its full name needs only the right to enter the folder, so these
    // checks work although it still cannot be listed.
    EXPECT_TRUE(VFile::doesFileExist(folder + "/a.txt"));  // nothing listed, so nothing erased
    EXPECT_TRUE(VFile::doesFileExist(folder + "/.hidden"));
}

}  // namespace
