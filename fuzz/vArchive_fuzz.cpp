// VArchive's line reading on arbitrary file contents, against a byte-at-a-time model of the reading rules.
// Layout: byte 0 holds the options (bit 0 keep tabs, bit 1 read logical lines with readMultiLine, the bits
// above choose the separator of logical lines), byte 1 a pattern of steps (bit i set: step i reads one raw
// byte through dataStream instead of a line; the pattern repeats), then comes the file content. The file is
// written to a temporary folder and read back.
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzCheck.h"
#include "orlit/platform/vArchive.h"
#include "orlit/platform/vFile.h"

namespace {

// The reading rules one byte at a time: `device` is where the file stands, `position` the archive's count.
struct Model {
    const std::string& bytes;
    size_t device = 0;
    unsigned int position = 0;

    bool readSingleLine(std::string& line, bool keepTabs) {
        line.clear();
        while (position < bytes.size() && device < bytes.size()) {
            const char c = bytes[device++];
            ++position;
            if (c == '\n')
                return true;
            if (c == '\t')
                line.push_back(keepTabs ? '\t' : ' ');
            else if (c != '\r')
                line.push_back(c);
        }
        return !line.empty();
    }

    // Logical lines as one pass over the bytes, without first cutting physical lines: spaces are held back
    // until a byte that is not a space shows they are not trailing, and a backslash is held back until
    // such a byte shows it is not the last one. A line feed after a held backslash joins (the held spaces
    // go); one after anything else ends the logical line. At the end of the file a held backslash still
    // joins, and the answer is false; otherwise the answer tells whether the last physical line took any
    // byte (trailing spaces count, though they are not kept).
    bool readMultiLine(std::string& text, bool keepTabs, const std::string& separator) {
        text.clear();
        std::string heldSpaces;
        bool heldBackslash = false;
        bool physicalLineTookAByte = false;
        while (position < bytes.size() && device < bytes.size()) {
            const char c = bytes[device++];
            ++position;
            if (c == '\n') {
                if (!heldBackslash)
                    return true;
                text += separator;
                heldSpaces.clear();
                heldBackslash = false;
                physicalLineTookAByte = false;
                continue;
            }
            if (c == '\r')
                continue;
            physicalLineTookAByte = true;
            const char taken = c == '\t' && !keepTabs ? ' ' : c;
            if (taken == ' ') {
                heldSpaces.push_back(' ');
                continue;
            }
            if (heldBackslash)
                text.push_back('\\');
            text += heldSpaces;
            heldSpaces.clear();
            heldBackslash = taken == '\\';
            if (!heldBackslash)
                text.push_back(taken);
        }
        if (heldBackslash) {
            text += separator;
            return false;
        }
        return physicalLineTookAByte;
    }
};

const QString& fixturePath() {
    static QTemporaryDir folder(QDir::tempPath() + "/orlit-fuzz-XXXXXX");
    static const QString path = folder.filePath("input.txt");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const bool keepTabs = (data[0] & 1) != 0;
    const bool multi = (data[0] & 2) != 0;
    const uint8_t pattern = data[1];
    // Separators that a model mixing up joins and text would get wrong: empty, a backslash, a space.
    static const std::string separators[] = {"|", "", "\\", " ", "<>"};
    const std::string& separator = separators[(data[0] >> 2) % 5];
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    {
        QFile out(fixturePath());
        check(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(out.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
              static_cast<qint64>(bytes.size()));
    }

    VFile file(fixturePath().toStdString(), VFile::READ | VFile::SHARE_DENY_NONE);
    VArchive archive(&file, VArchive::LOAD);
    Model model{bytes};
    unsigned int position = 0;
    // Every step consumes a byte or ends, so this many steps always reach the end.
    for (size_t step = 0; step < 2 * bytes.size() + 4; ++step) {
        if ((pattern >> (step % 8)) & 1) {
            qint8 raw = 0;
            *archive.dataStream >> raw;
            if (model.device < bytes.size()) {
                check(raw == static_cast<qint8>(bytes[model.device]));
                ++model.device;
            }
            continue;
        }
        std::string got = "stale";
        std::string expected;
        bool ok;
        bool expectedOk;
        if (multi) {
            ok = archive.readMultiLine(position, got, keepTabs, separator.c_str());
            expectedOk = model.readMultiLine(expected, keepTabs, separator);
        } else {
            ok = archive.readSingleLine(position, got, keepTabs);
            expectedOk = model.readSingleLine(expected, keepTabs);
        }
        check(ok == expectedOk);
        check(got == expected);
        check(position == model.position);
        check(position <= bytes.size());
    }
    return 0;
}
