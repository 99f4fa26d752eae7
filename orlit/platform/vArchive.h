/// @file
/// VArchive: lines and raw bytes in and out of an open VFile.
///
/// An archive is made for one direction (VArchive::STORE or VArchive::LOAD) over the Qt file object of a
/// VFile, and lives no longer than that VFile. Its public data stream (little-endian, single precision,
/// format version Qt_5_12 with Qt 5 and Qt 6 alike) is for raw single bytes (qint8); raw reads and line reads
/// may be mixed on one archive, since both read on from the file's one position.
///
/// Lines on disk are the line's bytes followed by 0x0D 0x0A. On reading, a line feed alone ends a line, every
/// carriage return is dropped, a tab becomes a space unless the caller keeps tabs, and every other byte
/// (zero included) is kept. Nothing here throws or reports write errors; a write to a file not open for
/// writing is lost in silence.
///
/// Threads: one archive, with its VFile, is used by one thread at a time; archives over different files may
/// work in parallel.
///
///   VArchive archive(&file, VArchive::LOAD);
///   unsigned int position = 0;
///   std::string line;
///   while (archive.readSingleLine(position, line, false))
///       use(line);
#pragma once

#include <string>
#include <vector>

#include "orlit/orlitCoreExport.h"

class QDataStream;
class QIODevice;
namespace orlit {
class VFile;
}  // namespace orlit
using orlit::VFile;

/// Lines and raw bytes of one open VFile, in the direction chosen when it is made. The archive does not own
/// the VFile, which must outlive it.
class ORLIT_CORE_EXPORT VArchive {
public:
    /// The storing mode; of a mode only bit 0 counts: set means storing, clear means loading.
    static constexpr unsigned short STORE = 1;
    /// The loading mode.
    static constexpr unsigned short LOAD = 0;

    /// Creates the data stream over file->getFile(). A null file, or one without a Qt file object, gives an
    /// archive that reads nothing and loses what is written.
    VArchive(VFile* file, unsigned short mode);

    /// Deletes the data stream; neither closes nor flushes the file.
    virtual ~VArchive();

    /// Not copied: it owns its data stream.
    VArchive(const VArchive&) = delete;
    /// Not assigned: it owns its data stream.
    VArchive& operator=(const VArchive&) = delete;

    /// Writes the bytes of `text`, nothing else.
    void writeString(const std::string& text);

    /// Writes the bytes of `text`, then 0x0D 0x0A.
    void writeLine(const std::string& text);

    /// Reads the next line into `line` (overwritten). `position` counts the bytes this archive consumed; set
    /// it to 0 before the first read and pass the same variable every time: reading stops when it reaches
    /// the file length. Answers true when a line was read (possibly empty, when it ended in a line feed) and
    /// false at the end of the file with nothing read. Reading goes through the file's own buffer and leaves
    /// the file exactly after the line, so raw reads may follow.
    ///   bytes "a\r\nb" -> "a" (true), "b" (true), "" (false)
    ///
    /// A file that changes while it is read: one that grows is read on; one that shrinks (or is shorter than
    /// its reported length) gives no byte that was not in the file when it was read and nothing past its end,
    /// and `position` stops at the end of the last bytes returned. Lines read ahead before the cut may still
    /// come; how far is stated with the look-ahead in vArchive.cpp.
    bool readSingleLine(unsigned int& position, std::string& line, bool keepTabs);

    /// Reads one logical line: physical lines that end in a backslash (after trailing spaces are removed)
    /// are joined, the backslash replaced by `separator` (null counts as ""). Answers the result of the last
    /// physical read.
    ///   lines "one \\", "two  " with separator " | " -> "one  | two" (true)
    bool readMultiLine(unsigned int& position, std::string& text, bool keepTabs, const char* separator);

    /// The VFile the archive was made over (not owned; null when none was given).
    VFile* getFile() const;
    /// True when the archive was made for storing: bit 0 of its mode was set.
    bool isStoring() const;
    /// True when the archive was made for loading: bit 0 of its mode was clear.
    bool isLoading() const;

    /// Does nothing; the file is closed through VFile::close().
    void close();

    /// The raw byte stream over the file, owned by the archive.
    QDataStream* dataStream;

private:
    /// Peeks the next block at the device's position (see the .cpp); false when nothing is left to read.
    bool _peekBlock(QIODevice* device, unsigned int position);

    VFile* _theFile;
    bool _loading;
    unsigned int _length = 0;  ///< the file length asked when the current block was read, cut to 32 bits
    /// Bytes peeked from the device and not yet consumed: _ahead[_aheadBegin, _aheadEnd) lies at device
    /// position _aheadPos.
    std::vector<char> _ahead;
    size_t _aheadBegin = 0;
    size_t _aheadEnd = 0;
    long long _aheadPos = -1;
};
