// The update server's answer and the texts that the update checker composes from it.
//
// The answer is a short text of lines; three kinds of line count, all others are ignored:
//   last: 40100 rev5          the latest version (40100) and revision (5, the word after its first 3 bytes)
//   rev5 fixed a crash        a revision note: the whole line, unchanged
//   change   faster loading   a change note: the rest of the line after the first word, spaces trimmed
// A UTF-8 byte-order mark at the very start of the body (a file saved by an editor that adds one) is
// skipped, so that a first "last:" line still counts.
// Lines end at any run of line feeds and carriage returns and blank lines are skipped; a word ends at the
// first single space, so a line that begins with a space has no first word and counts for nothing.
// Numbers that are not plain 32-bit integers leave the value as it was (0 before any valid "last:" line).
// Notes carry no control bytes to the console or the host: in a revision or change note, every byte below
// 0x20 other than tab, and the byte 0x7F, becomes a space (after the trimming of a change note), so that a
// zero byte cannot cut the message short and an escape sequence cannot reach a terminal. Other bytes,
// UTF-8 included, stay as they are.
//   "change a\x00b\x1b[2J"  gives the change note "a b [2J"
//
// Everything here is pure: no network, no files, no state. Nothing throws; any byte sequence is read (at
// worst as one that tells nothing). A body without a "last:" line whose version word is a valid number (an
// HTML page, an empty body) is no version file: hasVersion tells, and the checker counts such an answer as a
// failed check.
#pragma once

#include <string>

// What one answer tells.
struct SUpdateAnswer {
    int latestVersionNb = 0;
    int latestRevisionNb = 0;
    std::string revisionNotes;  // revision lines, one per line, in answer order
    std::string changeNotes;    // trimmed change notes, one per line, in answer order
    // A "last:" line with a valid version number was read (its revision may still be missing or invalid).
    bool hasVersion = false;
};

// Reads an answer body.
//   parseUpdateAnswer("last: 40100 rev2\nchange a\nchange  b \n")
//     == {40100, 2, "", "a\nb", true}
//   parseUpdateAnswer("\xEF\xBB\xBFlast: 40100 rev0\n") == {40100, 0, "", "", true}
//   parseUpdateAnswer("<html>...</html>") == {0, 0, "", "", false}
// The cost grows linearly with the size of the body, also for bodies made of very many short lines.
SUpdateAnswer parseUpdateAnswer(const std::string& body);

// The version text of a version number (major * 10000 + minor * 100 + patch), parts truncated toward zero.
//   getUpdateVersionString(40102) == "4.1.2"; getUpdateVersionString(31000) == "3.10.0"
std::string getUpdateVersionString(int versionNb);

// The message for a host running versionNb / revisionNb, or the empty text when the answer offers nothing
// newer (compared as signed integers: a newer version first, then a newer revision of the same version).
//   composeUpdateMessage({40000, 7, "rev7 fixed crash", ""}, 40000, 5, "https://x.example")
//     == "A bug fix Vesmara version is available for download: Vesmara V4.0.0 rev7\n\nRevisions:\n"
//        "rev7 fixed crash\n\nPlease visit https://x.example to download the last Vesmara version."
std::string composeUpdateMessage(const SUpdateAnswer& answer, int versionNb, int revisionNb,
                                 const std::string& makerWebAddress);

// The console line after a check that found nothing newer.
std::string getUpToDateText();

// The console line after a check that failed (no answer, an error status, a redirect, an oversized answer).
std::string getCheckFailedText(const std::string& makerWebAddress);
