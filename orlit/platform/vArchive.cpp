#include "orlit/platform/vArchive.h"

#include <QDataStream>
#include <QFile>
#include <algorithm>
#include <cstring>

#include "orlit/platform/vFile.h"
#include "orlit/platform/vQtCompat.h"

namespace {

// Matches the read buffer of a Qt file, so that a peek seldom makes the file read more than it would anyway.
constexpr long long kLookAheadBlock = 16384;

const char* findOrEnd(const char* from, const char* end, char wanted) {
    const void* found = std::memchr(from, wanted, static_cast<size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

// True when `bytes` hold no byte that the reading rules change: no carriage return, and no tab unless tabs
// are kept. Short runs are looked at byte by byte, which costs less than calling memchr for them; the loop
// does not stop early, so that it stays a straight run of compares.
bool isPlain(const char* bytes, size_t count, bool keepTabs) {
    constexpr size_t kShort = 64;
    if (count >= kShort)
        return std::memchr(bytes, '\r', count) == nullptr &&
               (keepTabs || std::memchr(bytes, '\t', count) == nullptr);
    const bool tabsChange = !keepTabs;
    bool found = false;
    for (size_t i = 0; i < count; ++i)
        found |= bytes[i] == '\r' || (tabsChange && bytes[i] == '\t');
    return !found;
}

// Appends `bytes` with the reading rules. The usual line holds no tab to change and no carriage return but
// the one before its line feed, and is appended whole; otherwise the bytes that change are found with
// memchr, so that the plain runs between them are still copied whole.
void appendLineBytes(std::string& line, const char* bytes, size_t count, bool keepTabs) {
    // Every carriage return is dropped, so one at the end can go before the look.
    const size_t plainCount = count > 0 && bytes[count - 1] == '\r' ? count - 1 : count;
    if (isPlain(bytes, plainCount, keepTabs)) {
        line.append(bytes, plainCount);
        return;
    }
    const char* const end = bytes + count;
    const char* cr = findOrEnd(bytes, end, '\r');
    const char* tab = keepTabs ? end : findOrEnd(bytes, end, '\t');
    while (true) {
        const char* const stop = std::min(cr, tab);
        line.append(bytes, static_cast<size_t>(stop - bytes));
        if (stop == end)
            return;
        if (stop == tab) {
            line.push_back(' ');
            tab = findOrEnd(stop + 1, end, '\t');
        } else {
            cr = findOrEnd(stop + 1, end, '\r');
        }
        bytes = stop + 1;
    }
}

}  // namespace

VArchive::VArchive(VFile* file, unsigned short mode)
    : dataStream(new QDataStream(file != nullptr ? file->getFile() : nullptr)),
      _theFile(file),
      _loading((mode & 1u) == 0) {
    dataStream->setByteOrder(QDataStream::LittleEndian);
    dataStream->setFloatingPointPrecision(QDataStream::SinglePrecision);
    // The stream's own default is the version of the Qt in use; a fixed one keeps the files the same.
    dataStream->setVersion(VQtCompat::kDataStreamVersion);
}

VArchive::~VArchive() {
    delete dataStream;
}

void VArchive::writeString(const std::string& text) {
    if (!text.empty())
        dataStream->writeRawData(text.data(), static_cast<int>(text.size()));
}

void VArchive::writeLine(const std::string& text) {
    writeString(text);
    dataStream->writeRawData("\r\n", 2);
}

// Reading a file that changes. The archive looks ahead in blocks of 16 KiB: a block holds the bytes from
// the position where it is read up to 16 KiB further, and no further than the file length asked of the
// file just then. The length is asked again only when a block is used up (at the first read, after every
// 16 KiB, and after a raw read or a seek moved the file, which drops the block), not on every call. So a
// file that grows while it is read is read on, and for a file that shrinks (or a file shorter than its
// reported length) the result is this: the lines of the block already read are returned as they were when
// they were read from the file (the last one without its line feed if the block ends inside it, true as for
// a last line without a line feed); then the length is asked again, the reading goes on up to the new
// length if it lies beyond the end of that block, and the next call with nothing left answers false.
// `position` then stands at the end of the block, or at the new length when that lies beyond it.
//   a 40000-byte file cut to 3 bytes after its first line was read: the lines up to byte 16384, then
//   false, with position == 16384
bool VArchive::readSingleLine(unsigned int& position, std::string& line, bool keepTabs) {
    line.clear();
    QIODevice* device = dataStream->device();
    if (_theFile == nullptr || device == nullptr || !device->isReadable())
        return false;
    // Bytes are looked at in blocks with peek(), which leaves the device where it stands, and only the bytes
    // up to the line end are consumed with skip(): the device stands exactly after the line, so raw reads
    // through dataStream go on from there. A peeked block serves the following lines as long as the device
    // is still where this archive left it; a raw read, a seek or a write moves it and drops the block.
    if (device->pos() != _aheadPos)
        _aheadBegin = _aheadEnd = 0;
    while (true) {
        if (_aheadBegin == _aheadEnd) {
            if (!_peekBlock(device, position))
                break;
        } else if (position >= _length) {
            break;  // a caller moved the counter past the length: nothing beyond it is read
        }
        const char* const start = _ahead.data() + _aheadBegin;
        const size_t available =
            std::min<size_t>(_aheadEnd - _aheadBegin, static_cast<size_t>(_length - position));
        const char* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
        const size_t used = lineFeed != nullptr ? static_cast<size_t>(lineFeed - start) + 1 : available;
        appendLineBytes(line, start, lineFeed != nullptr ? used - 1 : used, keepTabs);
        device->skip(static_cast<qint64>(used));
        _aheadBegin += used;
        _aheadPos += static_cast<qint64>(used);
        position += static_cast<unsigned int>(used);
        if (lineFeed != nullptr)
            return true;
    }
    return !line.empty();
}

bool VArchive::_peekBlock(QIODevice* device, unsigned int position) {
    // The length is asked once per block, not per line (it costs a system call): a file that grew is read
    // on, and one that shrank ends at its new length once the bytes already peeked are used.
    _length = static_cast<unsigned int>(_theFile->getLength());
    if (position >= _length)
        return false;
    if (_ahead.empty())
        _ahead.resize(kLookAheadBlock);
    const long long wanted = std::min<long long>(kLookAheadBlock, static_cast<long long>(_length - position));
    const long long got = device->peek(_ahead.data(), wanted);
    if (got <= 0)
        return false;  // the file ended before its reported length
    _aheadBegin = 0;
    _aheadEnd = static_cast<size_t>(got);
    _aheadPos = device->pos();
    return true;
}

bool VArchive::readMultiLine(unsigned int& position, std::string& text, bool keepTabs,
                             const char* separator) {
    text.clear();
    const char* const joint = separator != nullptr ? separator : "";
    while (true) {
        std::string part;
        const bool result = readSingleLine(position, part, keepTabs);
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
        if (!part.empty() && part.back() == '\\') {
            part.pop_back();
            text += part;
            text += joint;
            if (result)
                continue;
            return result;
        }
        text += part;
        return result;
    }
}

VFile* VArchive::getFile() const {
    return _theFile;
}

bool VArchive::isStoring() const {
    return !_loading;
}

bool VArchive::isLoading() const {
    return _loading;
}

void VArchive::close() {}
