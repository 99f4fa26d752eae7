// Small helpers for text that protocols and variables write in ASCII (header values, schemes, host names,
// proxy variables): case folding and trimming that touch ASCII letters and blanks only, whatever the
// locale, and a prefix test. Bytes outside ASCII pass unchanged.
//
// Pure: no state; any thread may call them. Inline, so that every library of the project that uses them
// has its own copy and none exports them.
#pragma once

#include <cstddef>
#include <string>

namespace ascii {

// The text with 'A'..'Z' made 'a'..'z'; every other byte is kept.
//   ascii::toLower("GZip-\xC3\x84") == "gzip-\xC3\x84"
inline std::string toLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The text without the spaces and tabs at both ends.
//   ascii::trimBlanks(" \tgzip ") == "gzip"
//   ascii::trimBlanks("  ") == ""
inline std::string trimBlanks(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Whether `text` begins with `prefix` (an empty prefix begins every text).
//   ascii::startsWith("\xEF\xBB\xBFlast:", "\xEF\xBB\xBF") == true
inline bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The text for a console: every byte outside printable ASCII (0x20..0x7E) as '?', at most `maxBytes` of
// them, followed by "..." when it was longer.
//   ascii::toPrintable("Not\x1b[2J Found", 100) == "Not?[2J Found"
//   ascii::toPrintable("abcdef", 3) == "abc..."
inline std::string toPrintable(const std::string& text, size_t maxBytes) {
    std::string shown;
    for (size_t i = 0; i < text.size() && i < maxBytes; ++i)
        shown += text[i] >= 0x20 && text[i] < 0x7f ? text[i] : '?';
    return text.size() > maxBytes ? shown + "..." : shown;
}

}  // namespace ascii
