// CTTUtil::extractLine and CTTUtil::replaceWordInLine on arbitrary bytes.
// The whole input is read line by line, each call compared with a literal step-by-step taking of lines.
// For the words, byte 0 gives the word length (0 to 7), byte 1 the replacement length (0 to 63), then come
// the word, the replacement and the line. Where the search for words would end when run literally (replace,
// resume one character after the start of the replacement), the result is compared with that literal search
// on short lines.
#include "orlit/util/ttUtil.h"

#include "fuzzCheck.h"
#include "support/referenceTextFunctions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void extractAllLines(std::string text) {
    std::string line;
    std::string literalText = text;
    std::string literalLine;
    std::size_t taken = 0;
    const std::size_t total = text.size();
    for (;;) {
        const bool ok = CTTUtil::extractLine(text, line);
        check(ok == extractLineStepByStep(literalText, literalLine));
        check(line == literalLine && text == literalText);
        if (!ok)
            break;
        check(line.find_first_of("\r\n") == std::string::npos);
        taken += line.size();
        check(taken <= total);
    }
    check(line.empty() && text.empty());
}

// Ends for every input whose literal search ends: a non-empty word that the replacement does not contain
// beyond its first character.
void compareWithLiteralSearch(const std::string& original, const std::string& word,
                              const std::string& replacement, const std::string& result, int count) {
    const LiteralResult literal = literalReplace(original, word, replacement, 1 << 20);
    check(literal.ended && literal.count == count && literal.line == result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    extractAllLines(std::string(reinterpret_cast<const char*>(data), size));
    if (size < 2)
        return 0;
    const std::size_t wordLength = data[0] % 8;
    const std::size_t replacementLength = data[1] % 64;
    if (size < 2 + wordLength + replacementLength)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    const std::string word(bytes, wordLength);
    const std::string replacement(bytes + wordLength, replacementLength);
    const std::string original(bytes + wordLength + replacementLength,
                               size - 2 - wordLength - replacementLength);

    std::string line = original;
    const int count = CTTUtil::replaceWordInLine(line, word, replacement);
    check(count >= 0);
    if (count == 0)
        check(line == original);
    const bool literalEnds = !word.empty() && replacement.find(word, 1) == std::string::npos;
    if (literalEnds && original.size() <= 512)
        compareWithLiteralSearch(original, word, replacement, line, count);
    return 0;
}
