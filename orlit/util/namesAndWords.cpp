/*
 * Cuts words off lines of text and rewrites object names byte by byte. Both name generators take
 * the same path: a backward scan finds the trailing digits, one function reads their value,
 * another gives the name without them, and a shared helper adds the increment and joins the parts.
 * The value -1 stands for "no number" along that path, which is why an increment of 1 starts
 * numbering at 0. The character tests at the top decide what the two cleaning functions replace.
 */
#include "orlit/util/namesAndWords.h"

#include "orlit/util/numberFormat.h"
#include "orlit/util/wordCutting.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/lexical_cast.hpp>

#include <cctype>
#include <climits>
#include <cstring>

namespace {

// A plain range test accepts negative char values, which std::isdigit does not, and does not
// depend on the locale.
bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

bool isAltNameCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || isDigit(ch) || ch == '_';
}

bool isObjectNameCharacter(char ch) {
    return isAltNameCharacter(ch) || ch == '(' || ch == ')';
}

// The end of a name as the suffix rules see it: where its trailing digit run starts, and the character
// just before that run (the last character when there is no run, none when the name is all digits).
struct NameEnding {
    // Equals the name's length when the name does not end in a digit.
    std::size_t digitsStart;
    bool hasNoted;
    char noted;
};

// Scans backward from the end. "Cube#007" gives digitsStart 5 and noted '#'; "Cube#" also gives 5,
// its full length, and the same '#', so callers must compare digitsStart with the length to tell
// whether a number is there.
NameEnding nameEnding(const char* name, std::size_t length) {
    std::size_t start = length;
    while (start > 0 && isDigit(name[start - 1]))
        --start;
    NameEnding ending{start, start > 0, '\0'};
    if (ending.hasNoted)
        ending.noted = name[start - 1];
    return ending;
}

// Shared by both name generators: `base` followed by `separator` and the new number, or `base` alone.
std::string withNewNumber(const std::string& base, const char* separator, int number, int increment) {
    // Widened so that a number near INT_MAX plus a positive increment does not wrap.
    const long long m = static_cast<long long>(number) + increment;
    // A name without a number arrives here as -1: an increment of 1 gives 0 and "Cube#0", while -1
    // gives -2 and the base alone.
    if (m < 0)
        return base;
    // Only the upper limit needs a test before the cast to int, since negative values have already
    // returned.
    const std::string digits =
        m <= INT_MAX ? tt::FNb(0, static_cast<int>(m), false) : boost::lexical_cast<std::string>(m);
    return base + separator + digits;
}

}  // namespace

namespace tt {

std::string decorateString(const char* prefix, std::string text, const char* suffix) {
    if (prefix != nullptr)
        text.insert(0, prefix);
    if (suffix != nullptr)
        text += suffix;
    return text;
}

void removeComments(std::string& line) {
    if (line.size() < 2)
        return;
    const std::size_t pos = line.find("//");
    if (pos != std::string::npos)
        line.erase(pos);
}

bool removeSpacesAtBeginningAndEnd(std::string& text) {
    return detail::trimBothEnds(text, " ");
}

bool removeSpacesAndEmptyLinesAtBeginningAndEnd(std::string& text) {
    return detail::trimBothEnds(text, " \n");
}

bool extractSpaceSeparatedWord(std::string& line, std::string& word) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        line.clear();
        word.clear();
        return false;
    }
    const std::size_t end = line.find_first_of(" \t", start);
    word.assign(line, start, end == std::string::npos ? std::string::npos : end - start);
    // When no separator follows the word, end is npos and the whole line is erased. Otherwise the
    // separator stays in front and the next call skips it.
    line.erase(0, end);
    return !word.empty();
}

std::vector<std::string> splitSpaceSeparatedWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t start = line.find_first_not_of(" \t");
    while (start != std::string::npos) {
        const std::size_t end = line.find_first_of(" \t", start);
        words.emplace_back(line, start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? end : line.find_first_not_of(" \t", end);
    }
    return words;
}

bool extractSpaceSeparatedWord2(std::string& line, std::string& word, bool apostrophes, bool quotes,
                                bool parentheses, bool braces, bool brackets) {
    word.clear();
    std::size_t pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos) {
        line.clear();
        return false;
    }
    const std::size_t start = pos;
    std::string open;  // the stack of open-group characters, top at the back
    // A quote character looks the same opening and closing, so the top of the stack decides. With
    // both quote flags set, the second double quote in "it's" finds the apostrophe on top and
    // opens another group instead of closing the first.
    auto toggle = [&open](char ch) {
        if (!open.empty() && open.back() == ch)
            open.pop_back();
        else
            open.push_back(ch);
    };
    // A closer that does not match the top leaves the stack unchanged: with parentheses and
    // brackets enabled, "(a] b)" stays one word.
    auto close = [&open](char opener) {
        if (!open.empty() && open.back() == opener)
            open.pop_back();
    };
    for (; pos < line.size(); ++pos) {
        const char ch = line[pos];
        // Tested before the character is handled, so pos stops on the separator and the erase
        // below leaves it in the line.
        if ((ch == ' ' || ch == '\t') && open.empty())
            break;
        const bool quote = (apostrophes && ch == '\'') || (quotes && ch == '"');
        const bool opener = (parentheses && ch == '(') || (braces && ch == '{') || (brackets && ch == '[');
        if (quote)
            toggle(ch);
        else if (opener)
            open.push_back(ch);
        else if (parentheses && ch == ')')
            close('(');
        else if (braces && ch == '}')
            close('{');
        else if (brackets && ch == ']')
            close('[');
    }
    word.assign(line, start, pos - start);
    line.erase(0, pos);
    return !word.empty();
}

bool extractCommaSeparatedWord(std::string& line, std::string& word) {
    return detail::extractSeparatedWord(line, word, ',');
}

int getNameSuffixNumber(const char* name, bool dash) {
    if (name == nullptr || name[0] == '\0')
        return -1;
    const std::size_t length = std::strlen(name);
    const NameEnding ending = nameEnding(name, length);
    if (ending.digitsStart == length)
        return -1;
    if (dash && !(ending.hasNoted && ending.noted == '#'))
        return -1;
    int value = 0;
    for (std::size_t i = ending.digitsStart; i < length; ++i) {
        const int digit = name[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. With a 32-bit int, value
        // 214748364 may still take a 7, as (INT_MAX - 7) / 10 is 214748364, but not an 8, where
        // the limit drops to 214748363.
        if (value > (INT_MAX - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

std::string getNameWithoutSuffixNumber(const char* name, bool dash) {
    if (name == nullptr || name[0] == '\0')
        return std::string();
    const std::size_t length = std::strlen(name);
    const NameEnding ending = nameEnding(name, length);
    if (!dash)
        return std::string(name, ending.digitsStart);
    // hasNoted guarantees that digitsStart is at least 1, so the subtraction cannot wrap. A lone
    // '#' at the end is dropped too, which keeps generateNewName_dash from writing two in a row.
    if (ending.hasNoted && ending.noted == '#')
        return std::string(name, ending.digitsStart - 1);
    return std::string(name, length);
}

std::string generateNewName_dash(const std::string& name) {
    return generateNewName_dash(name, 1);
}

std::string generateNewName_dash(const std::string& name, int increment) {
    return withNewNumber(getNameWithoutSuffixNumber(name.c_str(), true), "#",
                         getNameSuffixNumber(name.c_str(), true), increment);
}

std::string generateNewName_noDash(const std::string& name) {
    return generateNewName_noDash(name, 1);
}

// The separator is empty because the no-dash base keeps its '#': "Cube#9" splits into "Cube#" and
// 9 and becomes "Cube#10". Passing c_str() means that a name holding a zero byte is cut there.
std::string generateNewName_noDash(const std::string& name, int increment) {
    return withNewNumber(getNameWithoutSuffixNumber(name.c_str(), false), "",
                         getNameSuffixNumber(name.c_str(), false), increment);
}

bool removeIllegalCharacters(std::string& name, bool keepHash) {
    // While this stays npos it matches no index, so the replacing loop below overwrites every '#'.
    std::size_t protectedHash = std::string::npos;
    if (keepHash) {
        const std::size_t hash = name.find('#');
        if (hash != std::string::npos && hash != 0 && hash + 1 < name.size()) {
            bool digitsOnly = true;
            // A second '#' also fails this test, so "a#1#2" keeps neither.
            for (std::size_t i = hash + 1; i < name.size() && digitsOnly; ++i)
                digitsOnly = isDigit(name[i]);
            // "Cube#0" passes because nothing follows the zero; "Cube#01" does not.
            const bool leadingZero = name[hash + 1] == '0' && hash + 2 < name.size();
            if (digitsOnly && !leadingZero)
                protectedHash = hash;
        }
    }
    bool replaced = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i != protectedHash && !isObjectNameCharacter(name[i])) {
            name[i] = '_';
            replaced = true;
        }
    }
    return replaced;
}

bool removeAltNameIllegalCharacters(std::string& text) {
    bool replaced = false;
    for (char& ch : text) {
        if (!isAltNameCharacter(ch)) {
            ch = '_';
            replaced = true;
        }
    }
    return replaced;
}

std::string getObjectAltNameFromObjectName(const std::string& name) {
    std::string altName(name);
    // These replacements must come before the final cleaning, which would turn all four characters
    // into '_' and make "a-b" and "a#b" the same name. The inserted marks consist of legal
    // characters only, so the cleaning leaves them intact.
    boost::algorithm::replace_all(altName, "#", "_HASHMARK_");
    boost::algorithm::replace_all(altName, "-", "_MINUSMARK_");
    boost::algorithm::replace_all(altName, "(", "_OPARENTHESISMARK_");
    boost::algorithm::replace_all(altName, ")", "_CPARENTHESISMARK_");
    removeAltNameIllegalCharacters(altName);
    return altName;
}

std::string getLowerUpperCaseString(std::string text, bool upper) {
    for (char& ch : text) {
        // The C functions take the byte as an unsigned char value; a plain char above 127 would be negative.
        const int byte = static_cast<unsigned char>(ch);
        // The mapping follows the current C locale, so bytes above 127 may change in some locales.
        ch = static_cast<char>(upper ? std::toupper(byte) : std::tolower(byte));
    }
    return text;
}

}  // namespace tt
