#include "update/updateAnswer.h"

#include "util/numberFormat.h"
#include "util/numberParse.h"
#include "util/ttUtil.h"

namespace {

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// The end of the piece of `body` from `start` that holds exactly one line with the line breaks around it:
// the leading breaks, the line, and the run of breaks that ends it.
size_t endOfLinePiece(const std::string& body, size_t start) {
    size_t pos = start;
    while (pos < body.size() && isLineBreak(body[pos]))
        ++pos;
    while (pos < body.size() && !isLineBreak(body[pos]))
        ++pos;
    while (pos < body.size() && isLineBreak(body[pos]))
        ++pos;
    return pos;
}

bool beginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

void appendNote(std::string& notes, const std::string& note) {
    if (!notes.empty())
        notes += '\n';
    notes += note;
}

void readLastLine(std::string& line, SUpdateAnswer& answer) {
    std::string word;
    CTTUtil::extractSpaceSeparatedWord(line, word);
    tt::getValidInt(word, answer.latestVersionNb);
    CTTUtil::extractSpaceSeparatedWord(line, word);
    word.erase(0, 3);  // "rev5" -> "5"; a shorter word becomes empty and is no number
    tt::getValidInt(word, answer.latestRevisionNb);
}

}  // namespace

SUpdateAnswer parseUpdateAnswer(const std::string& body) {
    SUpdateAnswer answer;
    // CTTUtil::extractLine consumes the front of the text it is given. Handing it the whole body would move
    // the rest of the body once per line, which for a large answer of short lines costs seconds of the
    // host's event loop; handing it one line (with its breaks) at a time gives the same lines at linear cost.
    size_t start = 0;
    while (start < body.size()) {
        const size_t end = endOfLinePiece(body, start);
        std::string piece = body.substr(start, end - start);
        start = end;
        std::string line;
        if (!CTTUtil::extractLine(piece, line))
            continue;
        std::string firstWord;
        if (!CTTUtil::extractSpaceSeparatedWord(line, firstWord))
            continue;
        if (firstWord == "last:") {
            readLastLine(line, answer);
        } else if (beginsWith(firstWord, "rev")) {
            appendNote(answer.revisionNotes, firstWord + " " + line);
        } else if (beginsWith(firstWord, "change")) {
            CTTUtil::removeSpacesAtBeginningAndEnd(line);
            appendNote(answer.changeNotes, line);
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
