/// @file
/// VFile: the one way the system opens a file.
///
/// A VFile owns one Qt file object and adds three things to it: one set of open flags shared by every caller,
/// creation of the missing folders of a file opened for writing, and a single way of failing. An opening that
/// fails throws a plain std::exception (which carries no text of its own) unless the caller asked for the
/// no-throw mode, in which case the object is complete and getFile() is null. Callers catch the exception
/// around a whole read or write and report it with reportAndHandleFileExceptionError.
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
///   try {
///       VFile file("out/state.dat", VFile::CREATE_WRITE | VFile::SHARE_EXCLUSIVE);
///       VArchive archive(&file, VArchive::STORE);
///       archive.writeLine("a = 1");
///       archive.close();
///       file.close();
///   } catch (const std::exception& e) {
///       VFile::reportAndHandleFileExceptionError(e);
///   }
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "orlit/orlitCoreExport.h"

class QFile;

/// One file opened with the system's flags, or none after a failed opening in no-throw mode. Owns its Qt
/// file object; not copyable.
class ORLIT_CORE_EXPORT VFile {
public:
    /// Open flags, combined with bitwise or.
    ///@{
    static constexpr unsigned short CREATE_WRITE = 1;  ///< make missing folders, open for writing, empty it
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

    /// True when a folder exists at `path`. An empty path names no folder and answers false.
    static bool doesFolderExist(const std::string& path);

    /// Creates the one folder `path`, whose parent must exist. False when it exists or cannot be made.
    static bool createFolder(const std::string& path);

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
