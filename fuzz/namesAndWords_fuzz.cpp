// Word extraction with every combination of group flags, and the object-name functions, on arbitrary bytes.
// The first byte selects the five group flags; the rest is the line or name. Each call is checked against
// the properties that hold for every input, and the process aborts when one fails.
#include "fuzzCheck.h"
#include "orlit/util/namesAndWords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool isAltNameCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

void extractAllWords(const std::string& text, std::uint8_t flags) {
    std::string line = text;
    std::string word;
    for (;;) {
        const std::size_t start = line.find_first_not_of(" \t");
        const std::string skipped = start == std::string::npos ? std::string() : line.substr(start);
        const bool found = tt::extractSpaceSeparatedWord2(line, word, flags & 1, flags & 2, flags & 4,
                                                          flags & 8, flags & 16);
        // The word and the rest are exactly the line without its leading separators.
        check(word + line == skipped);
        check(found == !word.empty());
        if (!found) {
            check(line.empty());
            break;
        }
        // Without open groups a word never holds a separator.
        if ((flags & 31) == 0)
            check(word.find_first_of(" \t") == std::string::npos);
    }
}

void nameFunctions(const std::string& name) {
    for (const bool dash : {true, false}) {
        const int suffix = tt::getNameSuffixNumber(name.c_str(), dash);
        check(suffix >= -1);
        const std::string base = tt::getNameWithoutSuffixNumber(name.c_str(), dash);
        check(base.size() <= name.size());
        for (const int increment : {1, -1, 1000000, INT32_MAX, INT32_MIN}) {
            const std::string next = dash ? tt::generateNewName_dash(name, increment)
                                          : tt::generateNewName_noDash(name, increment);
            check(next.compare(0, base.size(), base) == 0);
        }
    }
    for (const bool keepHash : {true, false}) {
        std::string cleaned = name;
        const bool replaced = tt::removeIllegalCharacters(cleaned, keepHash);
        check(cleaned.size() == name.size());
        check(replaced == (cleaned != name));
        std::size_t hashes = 0;
        for (char ch : cleaned) {
            if (ch == '#')
                ++hashes;
            else
                check(isAltNameCharacter(ch) || ch == '(' || ch == ')');
        }
        check(hashes <= (keepHash ? 1u : 0u));
    }
    const std::string altName = tt::getObjectAltNameFromObjectName(name);
    for (char ch : altName)
        check(isAltNameCharacter(ch));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    extractAllWords(text, data[0]);
    nameFunctions(text);
    return 0;
}
