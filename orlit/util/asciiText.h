// Small helpers for text that protocols and variables write in ASCII (header values, schemes, host names,
// proxy variables): case folding and trimming that touch ASCII letters and blanks only, whatever the
// locale, and a prefix test. Bytes outside ASCII pass unchanged.
//
// Pure: no state; any thread may call them.
#pragma once

#include <cstddef>
#include <string>

namespace ascii {

// The text with 'A'..'Z' made 'a'..'z'; every other byte is kept.
//   ascii::toLower("GZip-\xC3\x84") == "gzip-\xC3\x84"
std::string toLower(std::string text);

// The text without the spaces and tabs at both ends.
//   ascii::trimBlanks(" \tgzip ") == "gzip"
//   ascii::trimBlanks("  ") == ""
std::string trimBlanks(const std::string& text);

// Whether `text` begins with `prefix` (an empty prefix begins every text).
//   ascii::startsWith("\xEF\xBB\xBFlast:", "\xEF\xBB\xBF") == true
bool startsWith(const std::string& text, const std::string& prefix);

// The text for a console: every byte outside printable ASCII (0x20..0x7E) as '?', at most `maxBytes` of
// them, followed by "..." when it was longer.
//   ascii::toPrintable("Not\x1b[2J Found", 100) == "Not?[2J Found"
//   ascii::toPrintable("abcdef", 3) == "abc..."
std::string toPrintable(const std::string& text, size_t maxBytes);

}  // namespace ascii
