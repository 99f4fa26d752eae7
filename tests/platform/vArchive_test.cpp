#include "orlit/platform/vArchive.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "orlit/platform/vFile.h"
#include "support/tempFolder.h"

namespace {

using Reads = std::vector<std::pair<std::string, bool>>;

std::string printable(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Reads `path` line by line until readSingleLine answers false (the false read included), and checks that
// the position counter ends at the file length.
Reads readAllLines(const std::string& path, bool keepTabs) {
    VFile file(path, VFile::READ | VFile::SHARE_DENY_NONE);
    VArchive archive(&file, VArchive::LOAD);
    Reads reads;
    unsigned int position = 0;
    std::string line = "stale";
    for (int guard = 0; guard < 100; ++guard) {
        const bool ok = archive.readSingleLine(position, line, keepTabs);
        reads.emplace_back(line, ok);
        if (!ok)
            break;
    }
    EXPECT_EQ(position, static_cast<unsigned int>(file.getLength()))
        << printable(TempFolder::read(path).value_or(""));
    archive.close();
    file.close();
    return reads;
}

TEST(VArchiveRead, ByteRules) {
    struct Case {
        const char* what;
        std::string bytes;
        bool keepTabs;
        Reads expected;
    };
    const Case cases[] = {
        {"CR LF ends a line, a last line may lack it",
         "a\r\nb",
         false,
         {{"a", true}, {"b", true}, {"", false}}},
        {"LF LF gives an empty line", "a\n\nb\n", false, {{"a", true}, {"", true}, {"b", true}, {"", false}}},
        {"a lone CR inside a line is dropped", "a\rb\n", false, {{"ab", true}, {"", false}}},
        {"only carriage returns are no line at all", "\r\r\r", false, {{"", false}}},
        {"CR before the end of the file", "x\r", false, {{"x", true}, {"", false}}},
        {"empty file", "", false, {{"", false}}},
        {"a single line feed", "\n", false, {{"", true}, {"", false}}},
        {"tabs become spaces", "a\tb\t\n", false, {{"a b ", true}, {"", false}}},
        {"tabs kept", "a\tb\t\n", true, {{"a\tb\t", true}, {"", false}}},
        {"zero bytes are kept",
         std::string("a\0b\n\0", 5),
         false,
         {{std::string("a\0b", 3), true}, {std::string("\0", 1), true}, {"", false}}},
        {"bytes of 0x80 and above are kept",
         "caf\xC3\xA9\xFF\x80\r\n",
         false,
         {{"caf\xC3\xA9\xFF\x80", true}, {"", false}}},
        {"CR LF CR LF", "\r\n\r\n", false, {{"", true}, {"", true}, {"", false}}},
        {"LF CR: the CR starts nothing", "a\n\rb", false, {{"a", true}, {"b", true}, {"", false}}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir.write("in.txt", c.bytes);
        const Reads reads = readAllLines(path, c.keepTabs);
        ASSERT_EQ(reads.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(printable(reads[i].first), printable(c.expected[i].first)) << c.what << ", read " << i;
            EXPECT_EQ(reads[i].second, c.expected[i].second) << c.what << ", read " << i;
        }
    }
}

TEST(VArchiveRead, LongLinesAndManyLines) {
    // lines longer than any block the archive looks at, mixed with short ones and tabs across block ends
    std::string bytes;
    std::vector<std::string> lines;
    for (const size_t length : {0u, 1u, 127u, 128u, 129u, 300u, 20000u, 70000u, 5u}) {
        std::string line;
        for (size_t i = 0; i < length; ++i)
            line.push_back(i % 97 == 0 ? '\t' : static_cast<char>('a' + i % 26));
        bytes += line + (length % 2 == 0 ? "\r\n" : "\n");
        for (char& ch : line)
            ch = ch == '\t' ? ' ' : ch;
        lines.push_back(line);
    }
    TempFolder dir;
    const Reads reads = readAllLines(dir.write("long.txt", bytes), false);
    ASSERT_EQ(reads.size(), lines.size() + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(reads[i].first, lines[i]) << "line " << i;
        EXPECT_TRUE(reads[i].second) << "line " << i;
    }
    EXPECT_FALSE(reads.back().second);
}

// Reads every line of `bytes`, changing tabs or (with `switchTabs`) switching between keeping and changing
// them from one line to the next, and checks each against the byte rules applied one byte at a time.
// Answers the number of lines that differ.
int linesThatDifferFromTheByteRules(const std::string& bytes, bool switchTabs, std::string& firstDifference) {
    TempFolder dir;
    VFile file(dir.write("special.txt", bytes), VFile::READ);
    VArchive archive(&file, VArchive::LOAD);
    unsigned int position = 0;
    size_t from = 0;
    int differing = 0;
    for (int i = 0; from < bytes.size(); ++i) {
        const bool keepTabs = switchTabs && i % 3 == 1;
        std::string expected;
        size_t at = from;
        for (; at < bytes.size() && bytes[at] != '\n'; ++at) {
            if (bytes[at] == '\t')
                expected.push_back(keepTabs ? '\t' : ' ');
            else if (bytes[at] != '\r')
                expected.push_back(bytes[at]);
        }
        from = at + 1;
        std::string line = "stale";
        const bool ok = archive.readSingleLine(position, line, keepTabs);
        if (!ok || line != expected || position != std::min(from, bytes.size())) {
            if (differing++ == 0)
                firstDifference = "line " + std::to_string(i) + ": \"" + printable(line) + "\", expected \"" +
                                  printable(expected) + "\"";
        }
    }
    std::string line;
    if (archive.readSingleLine(position, line, false))
        ++differing;
    return differing;
}

TEST(VArchiveRead, SpecialBytesWhereverTheyStand) {
    // Short lines are read through a scan of the bytes ahead in chunks, long ones each on its own: a tab or
    // a lone carriage return must be found at every place of a chunk, at the ends of the scan and of the
    // 16 KiB block. Each file holds one special text, at one of these offsets.
    struct Case {
        const char* what;
        const char* special;  // put in place of the bytes at the offset
        size_t lineLength;    // line feed included
    };
    const Case cases[] = {
        {"a tab", "\t", 60},
        {"a lone carriage return", "\r", 60},
        {"two carriage returns before a line feed", "\r\r", 60},
        {"a tab in long lines", "\t", 700},
        {"a lone carriage return in long lines", "\r", 700},
    };
    std::vector<size_t> offsets;
    for (size_t offset = 0; offset < 300; ++offset)
        offsets.push_back(offset);
    for (const size_t edge : {4096u, 8192u, 16384u})
        for (size_t offset = edge - 3; offset <= edge + 3; ++offset)
            offsets.push_back(offset);
    for (const Case& c : cases) {
        for (const size_t offset : offsets) {
            std::string bytes;
            for (int i = 0; bytes.size() < offset + 1500; ++i) {
                std::string line = "line " + std::to_string(i) + " ";
                line.resize(c.lineLength - 2, 'x');
                bytes += line + "\r\n";
            }
            bytes.replace(offset, std::strlen(c.special), c.special);
            for (const bool switchTabs : {false, true}) {
                std::string first;
                EXPECT_EQ(linesThatDifferFromTheByteRules(bytes, switchTabs, first), 0)
                    << c.what << " at " << offset << (switchTabs ? ", tabs kept now and then" : "")
                    << ", first: " << first;
            }
        }
    }
}

TEST(VArchiveRead, MultiLineJoins) {
    struct Case {
        const char* what;
        std::string bytes;
        bool keepTabs;
        const char* separator;
        std::vector<std::pair<std::string, bool>> expected;  // every readMultiLine up to the first false
    };
    const Case cases[] = {
        {"spaces before the backslash stay, spaces at the end go",
         "one \\\r\ntwo  \r\n",
         false,
         " | ",
         {{"one  | two", true}, {"", false}}},
        {"a backslash on the last line, with no line after it", "a\\\r\n", false, " | ", {{"a | ", false}}},
        {"a backslash as the very last byte", "a\\", false, "+", {{"a+", false}}},
        {"three lines joined, then a plain one",
         "a\\\nb \\  \nc\nd\n",
         false,
         ",",
         {{"a,b ,c", true}, {"d", true}, {"", false}}},
        {"a line made of a backslash only", "\\\nb\n", false, "|", {{"|b", true}, {"", false}}},
        {"trailing spaces alone do not join",
         "a   \nb\n",
         false,
         "|",
         {{"a", true}, {"b", true}, {"", false}}},
        {"tabs made spaces go with the trailing spaces",
         "a\\\t\t\nb\n",
         false,
         "|",
         {{"a|b", true}, {"", false}}},
        {"kept tabs stay, so the backslash is not last",
         "a\\\t\nb\n",
         true,
         "|",
         {{"a\\\t", true}, {"b", true}, {"", false}}},
        {"a null separator joins with nothing", "a\\\nb\n", false, nullptr, {{"ab", true}, {"", false}}},
        {"an escaped-looking double backslash loses one",
         "a\\\\\nb\n",
         false,
         "|",
         {{"a\\|b", true}, {"", false}}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        VFile file(dir.write("in.txt", c.bytes), VFile::READ);
        VArchive archive(&file, VArchive::LOAD);
        unsigned int position = 0;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            std::string text = "stale";
            const bool ok = archive.readMultiLine(position, text, c.keepTabs, c.separator);
            EXPECT_EQ(printable(text), printable(c.expected[i].first)) << c.what << ", read " << i;
            EXPECT_EQ(ok, c.expected[i].second) << c.what << ", read " << i;
        }
        EXPECT_EQ(position, c.bytes.size()) << c.what;
    }
}

TEST(VArchiveWrite, LinesAndStrings) {
    TempFolder dir;
    const std::string path = dir.file("out.txt");
    {
        VFile file(path, VFile::CREATE_WRITE | VFile::SHARE_EXCLUSIVE);
        VArchive archive(&file, VArchive::STORE);
        archive.writeLine("name = value");
        archive.writeLine("");
        archive.writeString("");
        archive.writeString(std::string("\0\xFF\t\n", 4));
        archive.writeLine("end");
        *archive.dataStream << static_cast<qint8>(-1) << static_cast<qint8>(0x41);
        archive.close();
        file.close();
    }
    EXPECT_EQ(printable(TempFolder::read(path).value_or("")),
              printable(std::string("name = value\r\n\r\n\0\xFF\t\nend\r\n\xFF"
                                    "A",
                                    27)));
}

TEST(VArchiveRaw, MixedWithLineReads) {
    // Each step is 'L' (readSingleLine, giving the line or "<false>") or 'R' (one raw byte through
    // dataStream). Raw reads are not counted by the position, so reading may stop short of the position's
    // end: the archive must then end the reading rather than make bytes up.
    struct Case {
        const char* what;
        std::string bytes;
        const char* steps;
        std::vector<std::string> expected;
    };
    const std::string longLine(20000, 'x');  // longer than any block the archive looks at
    const Case cases[] = {
        {"a raw byte between two short lines", "l1\nXl2\n", "LRLL", {"l1", "X", "l2", "<false>"}},
        {"raw bytes after a long line",
         "ab\r\n" + longLine + "\nRAW!cd\r\n",
         "LLRRRRLLL",
         {"ab", longLine, "R", "A", "W", "!", "cd", "<false>", "<false>"}},
        {"raw bytes first", "XYline\n", "RRLL", {"X", "Y", "line", "<false>"}},
        {"lines, then raw bytes to the end",
         "a\nb\n\x80\x01",
         "LLRRL",
         {"a", "b", "\x80", "\x01", "<false>"}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        VFile file(dir.write("mixed.dat", c.bytes), VFile::READ);
        VArchive archive(&file, VArchive::LOAD);
        unsigned int position = 0;
        std::vector<std::string> got;
        for (const char* step = c.steps; *step != '\0'; ++step) {
            if (*step == 'L') {
                std::string line = "stale";
                const bool ok = archive.readSingleLine(position, line, false);
                got.push_back(ok ? line : line.empty() ? "<false>" : "<false with " + line + ">");
            } else {
                qint8 byte = 0;
                *archive.dataStream >> byte;
                got.push_back(std::string(1, static_cast<char>(byte)));
            }
        }
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(printable(got[i]), printable(c.expected[i])) << c.what << ", step " << i;
        EXPECT_EQ(archive.dataStream->status(), QDataStream::Ok) << c.what;
        EXPECT_LE(position, file.getLength()) << c.what;
    }
}

TEST(VArchiveRaw, EightBytesInFileOrder) {
    TempFolder dir;
    const std::string bytes("\x01\x80\xFF\x00\x7F\r\n\x02", 8);
    VFile file(dir.write("state.dat", bytes), VFile::READ);
    VArchive archive(&file, VArchive::LOAD);
    std::string read;
    for (int i = 0; i < 8; ++i) {
        qint8 byte = 0;
        *archive.dataStream >> byte;
        read.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(printable(read), printable(bytes));
    EXPECT_EQ(archive.dataStream->status(), QDataStream::Ok);
}

// Lines of varied length, so that the 16 KiB look-ahead block ends inside a line.
std::string numberedLines(size_t length) {
    std::string bytes;
    for (int i = 0; bytes.size() < length; ++i)
        bytes += "row " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 7), 'x') + "\n";
    bytes.resize(length);
    return bytes;
}

// The reads that the bytes [0, end) give: every line that ends in a line feed, then the rest (when not
// empty) as a last line, then the empty line with false.
Reads linesOf(const std::string& bytes) {
    Reads reads;
    size_t from = 0;
    for (size_t lf = bytes.find('\n'); lf != std::string::npos; lf = bytes.find('\n', from)) {
        reads.emplace_back(bytes.substr(from, lf - from), true);
        from = lf + 1;
    }
    if (from < bytes.size())
        reads.emplace_back(bytes.substr(from), true);
    reads.emplace_back("", false);
    return reads;
}

TEST(VArchiveRead, FileThatShrinksWhileRead) {
    const size_t block = 16384;
    struct Case {
        const char* what;
        std::string bytes;
        size_t rawFirst;  // bytes read raw through dataStream before the first line
        qint64 cutTo;     // the file's length after the first line was read
        size_t end;       // where the reading ends: the end of the block read, or the new length beyond it
    };
    const Case cases[] = {
        // the whole file was in the first block: its lines come as they were
        {"small file cut to 3", "first\nsecond\nthird\n", 0, 3, 19},
        {"small file cut to 0", "first\nsecond\nthird", 0, 0, 18},
        // the first block's lines come as they were, the line the block ends in without its end
        {"cut to 3", numberedLines(40000), 0, 3, block},
        {"cut to 0", numberedLines(40000), 0, 0, block},
        {"cut inside the first block", numberedLines(40000), 0, 10000, block},
        {"cut at the end of the first block", numberedLines(40000), 0, static_cast<qint64>(block), block},
        // beyond the first block, reading goes on up to the new length and no further
        {"cut inside the second block", numberedLines(40000), 0, 20000, 20000},
        {"cut inside the third block", numberedLines(40000), 0, 35000, 35000},
        {"not cut", numberedLines(40000), 0, 40000, 40000},
        // after raw reads the block begins where they left the file: Qt's own buffer may already hold bytes
        // beyond the block, and they are not returned once the file is shorter
        {"raw byte first, cut to 3", numberedLines(40000), 1, 3, block + 1},
        {"raw bytes first, cut inside the second block", numberedLines(40000), 5, 20000, 20000},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir.write("shrinks.txt", c.bytes);
        VFile file(path, VFile::READ);
        VArchive archive(&file, VArchive::LOAD);
        unsigned int position = 0;
        for (size_t i = 0; i < c.rawFirst; ++i) {
            qint8 byte = 0;
            *archive.dataStream >> byte;
            ++position;  // the raw bytes count as consumed
        }
        std::string line;
        ASSERT_TRUE(archive.readSingleLine(position, line, false)) << c.what;
        {
            QFile other(QString::fromStdString(path));
            ASSERT_TRUE(other.resize(c.cutTo)) << c.what;
        }
        Reads reads = {{line, true}};
        for (int guard = 0; guard < 10000; ++guard) {
            line = "stale";
            const bool ok = archive.readSingleLine(position, line, false);
            reads.emplace_back(line, ok);
            if (!ok)
                break;
        }
        const Reads expected = linesOf(c.bytes.substr(c.rawFirst, c.end - c.rawFirst));
        ASSERT_EQ(reads.size(), expected.size()) << c.what;
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i], expected[i]) << c.what << ", read " << i;
        }
        EXPECT_EQ(position, c.end) << c.what;
        // the end stays the end
        EXPECT_FALSE(archive.readSingleLine(position, line, false)) << c.what;
        EXPECT_EQ(line, "") << c.what;
        EXPECT_EQ(position, c.end) << c.what;
    }
}

TEST(VArchiveState, ModesAndUnusableFiles) {
    struct Case {
        unsigned short mode;
        bool storing;
    };
    const Case cases[] = {
        {VArchive::STORE, true}, {VArchive::LOAD, false}, {2, false}, {3, true}, {0xFFFF, true}};
    TempFolder dir;
    VFile file(dir.file("x"), VFile::CREATE_WRITE);
    for (const Case& c : cases) {
        VArchive archive(&file, c.mode);
        EXPECT_EQ(archive.isStoring(), c.storing) << "mode=" << c.mode;
        EXPECT_EQ(archive.isLoading(), !c.storing) << "mode=" << c.mode;
        EXPECT_EQ(archive.getFile(), &file);
        EXPECT_EQ(archive.dataStream->byteOrder(), QDataStream::LittleEndian);
        EXPECT_EQ(archive.dataStream->floatingPointPrecision(), QDataStream::SinglePrecision);
        // the same format whatever Qt the system is built with
        EXPECT_EQ(archive.dataStream->version(), QDataStream::Qt_5_12);
    }

    // reading from a file open for writing only, from a failed no-throw opening, and from no file at all
    dir.write("w.txt", "abc\n");
    VFile writeOnly(dir.file("w.txt"), VFile::CREATE_WRITE);
    writeOnly.getFile()->write("abc\n", 4);
    writeOnly.flush();
    VFile failed(dir.file("missing"), VFile::READ, true);
    for (VFile* f : {&writeOnly, &failed, static_cast<VFile*>(nullptr)}) {
        VArchive archive(f, VArchive::LOAD);
        unsigned int position = 0;
        std::string line = "stale";
        EXPECT_FALSE(archive.readSingleLine(position, line, false));
        EXPECT_EQ(line, "");
        EXPECT_FALSE(archive.readMultiLine(position, line, false, "|"));
        EXPECT_EQ(position, 0u);
        archive.writeLine("lost");  // lost in silence
    }
}

}  // namespace
