/// @file
/// VFile: the one way the system opens, saves and reads small files.
///
/// A VFile owns one Qt file object and adds three things to it: one set of open flags shared by every caller,
/// creation of the missing folders of a file opened for writing, and a single way of failing. An opening that
/// fails throws a plain std::exception (which carries no text of its own) unless the caller asked for the
/// no-throw mode, in which case the object is complete and getFile() is null. Callers catch the exception
/// around a whole read or write and report it with reportAndHandleFileExceptionError.
///
/// A file that holds a user's data or a program's state is replaced with saveWholeFile, which never leaves
/// a part of the new content under the name (see its comment). CREATE_WRITE is the plain write: it empties
/// the file at once and writes it in place without a sync, so a failure part-way or a crash leaves it
/// short or empty; use it only for a file that is written once and read after the writer closed it.
///
/// Threads: any thread; one VFile (with the archive over it) is used by one thread at a time, and the
/// static helpers may be called from any thread at any time.
///
/// Path texts are byte strings, handed to the file system in the local 8-bit encoding (UTF-8 here); a
/// relative path counts from the process's current folder. A path that the encoding cannot carry exactly
/// (bytes that are not valid UTF-8, a zero byte) is never handed over, since Qt would turn it into the name
/// of another file: opening it fails, and the helpers answer false or do nothing. The static helpers never
/// throw.
///
///   const std::string text = "width = 640";
///   if (!VFile::saveWholeFile("out/settings.txt", text, VFile::SaveTarget::linkTarget, true))
///       VFile::reportAndHandleFileExceptionError(std::exception());
///
///   try {  // reading through an archive
///       VFile file("out/settings.txt", VFile::READ | VFile::SHARE_DENY_NONE);
///       VArchive archive(&file, VArchive::LOAD);
///       unsigned int position = 0;
///       std::string line;
///       while (archive.readSingleLine(position, line, false)) { ... }
///   } catch (const std::exception& e) {
///       VFile::reportAndHandleFileExceptionError(e);
///   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "orlit/orlitCoreExport.h"

class QFile;

namespace orlit {

/// One file opened with the system's flags, or none after a failed opening in no-throw mode. Owns its Qt
/// file object; not copyable.
class ORLIT_CORE_EXPORT VFile {
public:
    /// Open flags, combined with bitwise or.
    ///@{
    /// make missing folders, open for writing, empty it: the plain write in place, without a sync (see
    /// saveWholeFile for the safe way)
    static constexpr unsigned short CREATE_WRITE = 1;
    static constexpr unsigned short SHARE_EXCLUSIVE = 2;  ///< accepted, no effect
    static constexpr unsigned short READ = 4;             ///< open for reading
    static constexpr unsigned short SHARE_DENY_NONE = 8;  ///< accepted, no effect
    ///@}

    /// Opens `pathAndFilename`: CREATE_WRITE alone gives write-only, READ alone read-only, both read-write;
    /// CREATE_WRITE always leaves the file empty. With neither access flag the opening fails. On failure
    /// throws std::exception, or, when `dontThrow` is true, leaves getFile() null. READ alone never waits
    /// (O_NONBLOCK): a FIFO without a writer opens at once and reads as empty, and a read with nothing
    /// waiting ends the data instead of blocking.
    ///   VFile("missing.txt", VFile::READ, true).getFile() == nullptr
    VFile(const std::string& pathAndFilename, unsigned short flags, bool dontThrow = false);

    /// Probes `pathAndFilename` without opening it: throws std::exception when nothing exists there.
    /// The path is recorded, so getPathAndFilename() answers it.
    explicit VFile(const std::string& pathAndFilename);

    /// Deletes the Qt file object, which closes the file if it is open.
    virtual ~VFile();

    /// Not copied: it owns its Qt file object.
    VFile(const VFile&) = delete;
    /// Not assigned: it owns its Qt file object.
    VFile& operator=(const VFile&) = delete;

    /// Closes the file; nothing happens when there is no file.
    void close();

    /// Writes buffered data to the file; true on success, false also when there is no file.
    bool flush();

    /// Size of the file in bytes; 0 when there is no file.
    int64_t getLength() const;

    /// The Qt file object owned by this VFile, or null after a failed opening in no-throw mode.
    QFile* getFile() const;

    /// The path given to the constructor.
    std::string getPathAndFilename() const;

    /// Removes the file at `path` (in the local encoding, UTF-8 here, as every path); a file that cannot be
    /// removed, or a path the encoding cannot carry, is passed over in silence.
    static void eraseFile(const std::string& path);

    /// True when anything (a file or a folder) exists at `path`.
    static bool doesFileExist(const std::string& path);

    /// True when a regular file exists at `path`, a symlink followed; false for a folder, a FIFO, a device,
    /// a socket, nothing, an empty path and a path the encoding cannot carry. Looks without opening, so
    /// that a reader can refuse what an opening would wait on or read for ever.
    ///   isRegularFile("/dev/zero") == false
    static bool isRegularFile(const std::string& path);

    /// True when a folder exists at `path`. An empty path names no folder and answers false.
    static bool doesFolderExist(const std::string& path);

    /// Creates the one folder `path`, whose parent must exist. False when it exists or cannot be made.
    static bool createFolder(const std::string& path);

    /// What a save does with a symlink or another entry than a regular file at its name.
    enum class SaveTarget {
        /// Links are followed: their final target gets the content and the links stay (configuration
        /// files). A device or FIFO there is written as it is; a FIFO without a reader answers false.
        linkTarget,
        /// The name itself gets a new file: a symlink, FIFO or socket there is replaced, never followed,
        /// and a file with several hard links becomes a file of its own (its other names keep the old
        /// content). A device is written, never replaced.
        name,
        /// For a file of one fixed size (a state file): linkTarget when what stands at the name, a link
        /// followed, is a regular file of the new content's size or a link whose target does not exist yet;
        /// name for anything else, whatever its links.
        sameSizeFile,
    };

    /// Replaces the content of the file at `path` by `bytes`, safely: the new content goes to a new file in
    /// the same folder that is synced and renamed over the name, so that a reader sees the old content or
    /// the new and a failure (disk full, a file-size limit, a refused rename) leaves the old file as it
    /// was. Where a rename would change what the file is (several hard links, an owner the process may not
    /// keep, a folder it may not change, a link to an open file such as /dev/stdout) the file is written in
    /// place, as a plain write would, without that safety; devices and FIFOs are written as they are.
    /// VPlatform::saveFile in vPlatform.h (not installed) states every rule. With `makeFolders` the
    /// missing folders of `path` itself are made first, as CREATE_WRITE makes them; never those of a
    /// link's target (a dangling link into a folder that does not exist answers false, and makes none).
    /// False for an empty path, a path the encoding cannot carry, a folder at the name, and whenever the
    /// content could not be put in place.
    ///   VFile::saveWholeFile("state/last.dat", bytes, VFile::SaveTarget::name)
    ///
    /// What each way keeps and gives up:
    /// - by rename (a file in a folder the process may change): the old content or the new, whole, even
    ///   across a crash or a full disk; the owner, group, mode, extended attributes and ACL are given to
    ///   the new file; the inode changes (a hard link or an open descriptor keeps the old content), so a
    ///   file with several links, or whose owner or attributes cannot be given, is written in place;
    /// - in place (several links, a folder that may not be changed, another owner's file, a mount point):
    ///   the file itself stays, with everything it carries; a full disk answers false with the old content
    ///   kept where the file system can reserve the space first (Linux with fallocate), but a reader may see
    ///   a part, and an error of the disk or a crash part-way leaves it damaged;
    /// - a file that its owner made read-only is refused, as opening it for writing is.
    static bool saveWholeFile(const std::string& path, const std::string& bytes, SaveTarget target,
                              bool makeFolders = false);

    /// The same, and why it failed in `error` (an errno value, 0 on success; see VPlatform::saveFile):
    /// ENOSPC for a full disk, EACCES for no right to write, EISDIR for a folder, ...
    ///   int why = 0;
    ///   if (!VFile::saveWholeFile("state/last.dat", bytes, VFile::SaveTarget::name, false, why))
    ///       std::printf("not saved: %s\n", VFile::errorText(why).c_str());
    static bool saveWholeFile(const std::string& path, const std::string& bytes, SaveTarget target,
                              bool makeFolders, int& error);

    /// Reads the whole regular file at `path` into `content` when it holds at most `maxBytes` bytes, never
    /// waiting: a folder, FIFO, socket or device answers false at once, as does a larger file. A symlink at
    /// `path` is followed only with `followLinks`. `content` is written only on success.
    ///   VFile::readSmallFile("state/last.dat", 8, bytes, true)
    static bool readSmallFile(const std::string& path, size_t maxBytes, std::string& content,
                              bool followLinks);

    /// The system's text for an error that saveWholeFile answered (any thread may ask).
    ///   VFile::errorText(ENOSPC) == "No space left on device"
    static std::string errorText(int error);

    /// Prints "File exception error: <e.what()>\n" to standard output; nothing else.
    static void reportAndHandleFileExceptionError(const std::exception& e);

    /// Erases every file (not folder) of `folder` whose name begins with `prefix` (every file for an empty
    /// prefix, hidden ones included) and answers how many it set out to erase. A missing folder, or a null
    /// argument, gives 0.
    static int eraseFilesWithPrefix(const char* folder, const char* prefix);

private:
    static bool _doesFileOrFolderExist(const std::string& path, bool isFolder);

    std::string _pathAndFilename;
    QFile* _theFile = nullptr;
};

}  // namespace orlit

using orlit::VFile;
