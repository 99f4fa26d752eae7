// A plain reading of an update answer, written step by step from the text functions that define the answer's
// grammar: CTTUtil::extractLine on the whole text, CTTUtil::extractSpaceSeparatedWord for the words,
// CTTUtil::removeSpacesAtBeginningAndEnd for the change notes and tt::getValidInt for the numbers. It is
// Control bytes of the notes (below 0x20 but tab, and 0x7F) become spaces. It is
// slow on large texts (each line taken moves the rest of the text) and serves only to check the fast
// parser against, on small generated answers.
#pragma once

#include <string>

#include "orlit/update/updateAnswer.h"
#include "orlit/util/numberParse.h"
#include "orlit/util/ttUtil.h"

inline SUpdateAnswer parseUpdateAnswerByReference(std::string text) {
    SUpdateAnswer answer;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)  // a leading byte-order mark is no part of the first line
        text.erase(0, 3);
    std::string line;
    while (CTTUtil::extractLine(text, line)) {
        std::string firstWord;
        if (!CTTUtil::extractSpaceSeparatedWord(line, firstWord))
            continue;
        std::string note;
        if (firstWord == "last:") {
            std::string word;
            CTTUtil::extractSpaceSeparatedWord(line, word);
            if (tt::getValidInt(word, answer.latestVersionNb))
                answer.hasVersion = true;
            CTTUtil::extractSpaceSeparatedWord(line, word);
            word.erase(0, 3);
            tt::getValidInt(word, answer.latestRevisionNb);
            continue;
        }
        std::string* notes = nullptr;
        if (firstWord.compare(0, 3, "rev") == 0) {
            note = firstWord;
            note.append(" ").append(line);
            notes = &answer.revisionNotes;
        } else if (firstWord.compare(0, 6, "change") == 0) {
            note = line;
            CTTUtil::removeSpacesAtBeginningAndEnd(note);
            notes = &answer.changeNotes;
        } else {
            continue;
        }
        for (char& c : note)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7f')
                c = ' ';
        if (!notes->empty())
            *notes += "\n";
        *notes += note;
    }
    return answer;
}
