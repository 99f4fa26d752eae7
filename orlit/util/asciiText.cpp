#include "orlit/util/asciiText.h"

namespace ascii {

std::string toLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string trimBlanks(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string toPrintable(const std::string& text, size_t maxBytes) {
    std::string shown;
    for (size_t i = 0; i < text.size() && i < maxBytes; ++i)
        shown += text[i] >= 0x20 && text[i] < 0x7f ? text[i] : '?';
    return text.size() > maxBytes ? shown + "..." : shown;
}

}  // namespace ascii
