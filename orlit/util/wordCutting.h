// The cutting rules that tt and CTTUtil share, written once: trimming a set of characters off both ends of a
// text, and taking the front of a line up to a separator. Internal to util/: the public functions of tt and
// CTTUtil that follow the same rule call these.
#pragma once

#include <string>

namespace tt {
namespace detail {

// Removes the characters of `set` from both ends of `text`; answers true when text is left.
//   (" a b  ", " ") -> "a b" (true)
inline bool trimBothEnds(std::string& text, const char* set) {
    const std::size_t first = text.find_first_not_of(set);
    if (first == std::string::npos) {
        text.clear();
        return false;
    }
    text.erase(text.find_last_not_of(set) + 1);
    text.erase(0, first);
    return true;
}

// Moves the front of `line` up to the first `separator` into `word` and drops that one separator; leading
// separators are not skipped. Answers true when the word is not empty.
//   ("a,,b", ',') -> "a", line ",b";   (",b", ',') -> "" (false), line "b"
inline bool extractSeparatedWord(std::string& line, std::string& word, char separator) {
    const std::size_t end = line.find(separator);
    if (end == std::string::npos) {
        word.swap(line);
        line.clear();
    } else {
        word.assign(line, 0, end);
        line.erase(0, end + 1);
    }
    return !word.empty();
}

}  // namespace detail
}  // namespace tt
