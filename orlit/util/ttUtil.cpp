#include "orlit/util/ttUtil.h"

#include "orlit/util/asciiText.h"
#include "orlit/util/wordCutting.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool isLineBreak(char ch) {
    return ch == '\n' || ch == '\r';
}

// The first LF or CR in [p, end), or end. The text is searched in blocks with memchr, LF first and CR only
// before the LF found, so a search never runs more than one block past the break it reports.
const char* findLineBreak(const char* p, const char* end) {
    constexpr std::size_t kBlock = 256;
    while (p < end) {
        const std::size_t n = std::min(static_cast<std::size_t>(end - p), kBlock);
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
        const std::size_t beforeLf = lf != nullptr ? static_cast<std::size_t>(lf - p) : n;
        if (const void* cr = std::memchr(p, '\r', beforeLf))
            return static_cast<const char*>(cr);
        if (lf != nullptr)
            return lf;
        p += n;
    }
    return end;
}

// Knuth-Morris-Pratt failure table of `word`: fail[i] is the length of the longest proper border of
// word[0..i]. It lets replaceWordInLine resume a search without looking at any character twice.
std::vector<std::size_t> borderTable(const std::string& word) {
    std::vector<std::size_t> fail(word.size(), 0);
    std::size_t k = 0;
    for (std::size_t i = 1; i < word.size(); ++i) {
        while (k > 0 && word[i] != word[k])
            k = fail[k - 1];
        if (word[i] == word[k])
            ++k;
        fail[i] = k;
    }
    return fail;
}

// One step of the matcher: the matched length after reading `ch` in state `state` (< word.size()).
std::size_t advance(const std::string& word, const std::vector<std::size_t>& fail, std::size_t state,
                    char ch) {
    while (state > 0 && word[state] != ch)
        state = fail[state - 1];
    if (word[state] == ch)
        ++state;
    return state;
}

}  // namespace

bool CTTUtil::extractLine(std::string& text, std::string& line) {
    line.clear();
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t begin = 0;
    while (begin < size && isLineBreak(data[begin]))
        ++begin;
    if (begin == size) {
        text.clear();
        return false;
    }
    // data[begin] is no break, so this stops above begin.
    std::size_t end = size;
    while (isLineBreak(data[end - 1]))
        --end;
    const std::size_t lineEnd = static_cast<std::size_t>(findLineBreak(data + begin, data + end) - data);
    if (lineEnd == end) {
        if (begin == 0) {
            text.resize(end);
            line.swap(text);
        } else {
            line.assign(data + begin, end - begin);
        }
        text.clear();
    } else {
        line.assign(data + begin, lineEnd - begin);
        // data[end - 1] is no break, so the run of breaks after the line ends below end.
        std::size_t next = lineEnd + 1;
        while (isLineBreak(data[next]))
            ++next;
        // Cut the tail before the head: only the kept middle is moved, and only once.
        text.resize(end);
        text.erase(0, next);
    }
    return !line.empty();
}

bool CTTUtil::extractSpaceSeparatedWord(std::string& line, std::string& word) {
    return tt::detail::extractSeparatedWord(line, word, ' ');
}

bool CTTUtil::extractCommaSeparatedWord(std::string& line, std::string& word) {
    return tt::detail::extractSeparatedWord(line, word, ',');
}

bool CTTUtil::removeSpacesAtBeginningAndEnd(std::string& text) {
    return tt::detail::trimBothEnds(text, " ");
}

std::string CTTUtil::getAdjustedString(const std::string& text, int width) {
    std::string result(text);
    result.resize(width > 0 ? static_cast<std::size_t>(width) : 0, ' ');
    return result;
}

std::string CTTUtil::getFormattedString(const char* p1, const char* p2, const char* p3, const char* p4,
                                        const char* p5, const char* p6, const char* p7, const char* p8) {
    const char* const pieces[] = {p1, p2, p3, p4, p5, p6, p7, p8};
    std::string result;
    for (const char* piece : pieces) {
        if (piece == nullptr)
            break;
        result += piece;
    }
    return result;
}

// The format is taken by value: va_start needs the parameter before "..." not to be a reference.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
std::string CTTUtil::formatString(std::string format, ...) {
    // A C99 formatter reports the full length on truncation; the doubling on a negative count serves
    // formatters that report truncation as an error, bounded so that a persistent error cannot exhaust
    // memory.
    constexpr std::size_t maxSizeOnError = std::size_t(16) << 20;
    std::vector<char> buffer(512);
    va_list args;
    va_start(args, format);
    std::string result;
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        const int n = std::vsnprintf(buffer.data(), buffer.size(), format.c_str(), attempt);
        va_end(attempt);
        if (n < 0) {
            if (buffer.size() >= maxSizeOnError)
                break;
            buffer.resize(buffer.size() * 2);
        } else if (static_cast<std::size_t>(n) >= buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n) + 1);
        } else {
            result.assign(buffer.data(), static_cast<std::size_t>(n));
            break;
        }
    }
    va_end(args);
    return result;
}

int CTTUtil::replaceWordInLine(std::string& line, const std::string& word, const std::string& replacement) {
    if (word.empty())
        return replacement.empty() ? static_cast<int>(line.size() + 1) : 0;
    std::size_t pos = line.find(word);
    if (pos == std::string::npos)
        return 0;

    // After a replacement, the text from its start on is `replacement` followed by the rest of the line
    // from `rest`; the search resumes one character into it. A matcher state that has read the replacement
    // from its second character on is the same after every replacement, so it is computed once. Matches
    // that it completes inside the replacement are the ones never taken (see the header).
    const std::vector<std::size_t> fail = borderTable(word);
    const std::size_t w = word.size();
    const std::size_t r = replacement.size();
    std::size_t resumeState = 0;
    for (std::size_t i = 1; i < r; ++i) {
        resumeState = advance(word, fail, resumeState, replacement[i]);
        if (resumeState == w)
            resumeState = fail[w - 1];
    }
    // With an empty replacement the search resumes one character into the rest of the line itself.
    const std::size_t skipInRest = r == 0 ? 1 : 0;

    std::string out(line, 0, pos);
    std::size_t rest = pos + w;
    int count = 1;
    for (;;) {
        std::size_t state = resumeState;
        std::size_t matchEnd = std::string::npos;  // one past the match, as an offset into the rest
        for (std::size_t j = rest + skipInRest; j < line.size(); ++j) {
            state = advance(word, fail, state, line[j]);
            if (state == w) {
                matchEnd = j + 1 - rest;
                break;
            }
        }
        if (matchEnd == std::string::npos) {
            out += replacement;
            out.append(line, std::min(rest, line.size()), std::string::npos);
            break;
        }
        // The match starts at offset r + matchEnd - w from the start of the last replacement.
        const std::size_t start = r + matchEnd - w;
        if (start <= r) {
            out.append(replacement, 0, start);
        } else {
            out += replacement;
            out.append(line, rest, start - r);
        }
        rest += matchEnd;
        ++count;
    }
    line.swap(out);
    return count;
}

std::string CTTUtil::intToString(int value) {
    return boost::lexical_cast<std::string>(value);
}

std::string CTTUtil::dwordToString(std::uint32_t value) {
    return boost::lexical_cast<std::string>(value);
}

std::string CTTUtil::getLowerCaseString(const char* text) {
    return ascii::toLower(text != nullptr ? text : "");
}

void CTTUtil::scaleLightDown_(float& r, float& g, float& b) {
    r *= 0.675f;
    g *= 0.675f;
    b *= 0.675f;
}

void CTTUtil::scaleLightDown_(float* rgb) {
    scaleLightDown_(rgb[0], rgb[1], rgb[2]);
}

void CTTUtil::scaleColorUp_(float& r, float& g, float& b) {
    float m = std::max(r, g);
    m = std::max(m, b);
    // 1 / 0 would be +infinity and the factor 1.5; dividing is avoided so that a zero of either sign keeps
    // the colour black.
    const float f = m == 0.0f ? 1.5f : std::min(1.0f / m, 1.5f);
    r *= f;
    g *= f;
    b *= f;
}

void CTTUtil::scaleColorUp_(float* rgb) {
    scaleColorUp_(rgb[0], rgb[1], rgb[2]);
}
