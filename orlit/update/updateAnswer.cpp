#include "orlit/update/updateAnswer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "orlit/util/numberFormat.h"
#include "orlit/util/numberParse.h"

namespace {

const char* const kByteOrderMark = "\xEF\xBB\xBF";

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

bool beginsWith(const char* text, size_t size, const char* prefix) {
    const size_t length = std::char_traits<char>::length(prefix);
    return size >= length && std::memcmp(text, prefix, length) == 0;
}

// Where the space-separated word at [begin, end) ends: at the first space, or at end.
const char* wordEnd(const char* begin, const char* end) {
    const void* space = std::memchr(begin, ' ', static_cast<size_t>(end - begin));
    return space != nullptr ? static_cast<const char*>(space) : end;
}

// The byte that a note byte becomes: control bytes other than tab become spaces.
char getNoteByte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f ? ' ' : c;
}

// Adds a note, after a line feed when there are notes already, with its control bytes made spaces.
void appendNote(std::string& notes, const char* begin, const char* end) {
    if (!notes.empty())
        notes += '\n';
    const size_t start = notes.size();
    notes.append(begin, static_cast<size_t>(end - begin));
    for (size_t i = start; i < notes.size(); ++i)
        notes[i] = getNoteByte(notes[i]);
}

// Reads `[begin, end)` as a number into `value` when it is a valid one. `scratch` is a buffer kept from
// call to call, so that reading the numbers takes no allocation per line.
// Answers whether it was one.
bool readNumber(const char* begin, const char* end, std::string& scratch, int& value) {
    scratch.assign(begin, static_cast<size_t>(end - begin));
    return tt::getValidInt(scratch, value);
}

// The words of a "last:" line after its first word: the version, then the revision after its first three
// bytes ("rev5" -> "5"; a shorter word leaves nothing, which is no number).
void readLastLine(const char* rest, const char* end, std::string& scratch, SUpdateAnswer& answer) {
    const char* const versionEnd = wordEnd(rest, end);
    if (readNumber(rest, versionEnd, scratch, answer.latestVersionNb))
        answer.hasVersion = true;
    const char* const revision = versionEnd == end ? end : versionEnd + 1;
    const char* const revisionEnd = wordEnd(revision, end);
    readNumber(revision + std::min<ptrdiff_t>(3, revisionEnd - revision), revisionEnd, scratch,
               answer.latestRevisionNb);
}

}  // namespace

SUpdateAnswer parseUpdateAnswer(const std::string& body) {
    SUpdateAnswer answer;
    std::string scratch;
    // The lines are taken as CTTUtil::extractLine takes them, one after the other off the whole text: every
    // maximal run of bytes without line feed or carriage return is one line, and the runs of breaks between
    // them (blank lines) give nothing. The words are taken as CTTUtil::extractSpaceSeparatedWord takes them:
    // a word ends at the first single space, which is dropped. Both are done here on positions in the body
    // instead of on copies that are consumed from the front, so that the cost stays linear with a small
    // constant also for a body of many very short lines.
    const char* p = body.data();
    const char* const bodyEnd = p + body.size();
    if (beginsWith(p, body.size(), kByteOrderMark))
        p += std::char_traits<char>::length(kByteOrderMark);
    while (p < bodyEnd) {
        if (isLineBreak(*p)) {
            ++p;
            continue;
        }
        const char* const line = p;
        while (p < bodyEnd && !isLineBreak(*p))
            ++p;
        const char* const lineEnd = p;
        const char* const firstWordEnd = wordEnd(line, lineEnd);
        const size_t firstWordSize = static_cast<size_t>(firstWordEnd - line);
        if (firstWordSize == 0)  // a line that begins with a space has no first word
            continue;
        const char* const rest = firstWordEnd == lineEnd ? lineEnd : firstWordEnd + 1;
        if (firstWordSize == 5 && std::memcmp(line, "last:", 5) == 0) {
            readLastLine(rest, lineEnd, scratch, answer);
        } else if (beginsWith(line, firstWordSize, "rev")) {
            // the first word, one space and the rest: the line itself, with a space added after a lone word
            appendNote(answer.revisionNotes, line, lineEnd);
            if (firstWordEnd == lineEnd)
                answer.revisionNotes += ' ';
        } else if (beginsWith(line, firstWordSize, "change")) {
            const char* noteBegin = rest;
            const char* noteEnd = lineEnd;
            while (noteBegin < noteEnd && *noteBegin == ' ')
                ++noteBegin;
            while (noteEnd > noteBegin && noteEnd[-1] == ' ')
                --noteEnd;
            appendNote(answer.changeNotes, noteBegin, noteEnd);
        }
    }
    return answer;
}

std::string getUpdateVersionString(int versionNb) {
    return tt::FNb(0, versionNb / 10000, false) + "." + tt::FNb(0, (versionNb % 10000) / 100, false) + "." +
           tt::FNb(0, versionNb % 100, false);
}

std::string composeUpdateMessage(const SUpdateAnswer& answer, int versionNb, int revisionNb,
                                 const std::string& makerWebAddress) {
    const std::string visit =
        "\n\nPlease visit " + makerWebAddress + " to download the last Vesmara version.";
    if (answer.latestVersionNb > versionNb)
        return "A new Vesmara version is available for download: Vesmara V" +
               getUpdateVersionString(answer.latestVersionNb) + "\n\nMain changes in that version:\n" +
               answer.changeNotes + visit;
    if (answer.latestVersionNb == versionNb && answer.latestRevisionNb > revisionNb)
        return "A bug fix Vesmara version is available for download: Vesmara V" +
               getUpdateVersionString(answer.latestVersionNb) + " rev" +
               tt::FNb(0, answer.latestRevisionNb, false) + "\n\nRevisions:\n" + answer.revisionNotes + visit;
    return std::string();
}

std::string getUpToDateText() {
    return "This Vesmara version is up-to-date.";
}

std::string getCheckFailedText(const std::string& makerWebAddress) {
    return "Failed checking whether this Vesmara version is up-to-date.\nPlease visit " + makerWebAddress +
           " to verify\nthat you are running the last Vesmara version.";
}
