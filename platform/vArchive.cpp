#include "platform/vArchive.h"

#include <QDataStream>
#include <QFile>
#include <algorithm>
#include <cstring>

#include "platform/vFile.h"

namespace {

constexpr long long kMinLookAhead = 128;
constexpr long long kMaxLookAhead = 16384;

// Appends `bytes` to `line` with the reading rules: carriage returns dropped, tabs kept or made spaces.
void appendLineBytes(std::string& line, const char* bytes, size_t count, bool keepTabs) {
    const char* const end = bytes + count;
    while (bytes < end) {
        const char* run = bytes;
        while (run < end && *run != '\r' && *run != '\t')
            ++run;
        line.append(bytes, static_cast<size_t>(run - bytes));
        if (run == end)
            break;
        if (*run == '\t')
            line.push_back(keepTabs ? '\t' : ' ');
        bytes = run + 1;
    }
}

}  // namespace

VArchive::VArchive(VFile* file, unsigned short mode)
    : dataStream(new QDataStream(file != nullptr ? file->getFile() : nullptr)),
      _theFile(file),
      _loading((mode & 1u) == 0) {
    dataStream->setByteOrder(QDataStream::LittleEndian);
    dataStream->setFloatingPointPrecision(QDataStream::SinglePrecision);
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

bool VArchive::readSingleLine(unsigned int& position, std::string& line, bool keepTabs) {
    const unsigned int length = _theFile != nullptr ? static_cast<unsigned int>(_theFile->getLength()) : 0u;
    line.clear();
    QIODevice* device = dataStream->device();
    if (device == nullptr || !device->isReadable())
        return false;
    // The bytes are looked at with peek() and then consumed with skip() up to the line end only, so the
    // device stands exactly after the line and raw reads through dataStream go on from there. Both work on
    // the file's own read buffer.
    // The look-ahead starts small, so that short lines do not pay for copying large blocks, and grows
    // while no line end turns up.
    char block[kMaxLookAhead];
    long long lookAhead = kMinLookAhead;
    while (position < length) {
        const long long wanted = std::min<long long>(lookAhead, static_cast<long long>(length - position));
        const long long got = device->peek(block, wanted);
        if (got <= 0)
            break;  // the file ended before its reported length
        const char* lineFeed = static_cast<const char*>(std::memchr(block, '\n', static_cast<size_t>(got)));
        const long long used = lineFeed != nullptr ? (lineFeed - block) + 1 : got;
        appendLineBytes(line, block, static_cast<size_t>(lineFeed != nullptr ? used - 1 : used), keepTabs);
        device->skip(used);
        position += static_cast<unsigned int>(used);
        if (lineFeed != nullptr)
            return true;
        lookAhead = std::min(lookAhead * 2, kMaxLookAhead);
    }
    return !line.empty();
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
