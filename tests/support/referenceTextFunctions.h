// Plain, literal versions of two CTTUtil text functions, written step by step as their contracts read,
// for the tests and the fuzz targets to compare the real (faster, always-ending) ones with.
//
//   std::string text = "a\r\nb", line;
//   extractLineStepByStep(text, line);              // line "a", text "b"
//   literalReplace("x=1", "x", "y", 10).line        // "y=1"
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

// The line taking as a literal sequence of single-character steps.
inline bool extractLineStepByStep(std::string& text, std::string& line) {
    auto isBreak = [](char ch) { return ch == '\n' || ch == '\r'; };
    line.clear();
    while (!text.empty() && isBreak(text.front()))
        text.erase(0, 1);
    while (!text.empty() && isBreak(text.back()))
        text.pop_back();
    const std::size_t breakPos = std::min(text.find('\n'), text.find('\r'));
    if (breakPos == std::string::npos) {
        line = text;
        text.clear();
    } else {
        line = text.substr(0, breakPos);
        text.erase(0, breakPos);
        while (!text.empty() && isBreak(text.front()))
            text.erase(0, 1);
    }
    return !line.empty();
}

// The word search exactly as written down: replace, then resume one character after the replacement's
// start. Bounded by `maxSteps` replacements, beyond which a call counts as one that never ends.
struct LiteralResult {
    bool ended;
    std::string line;
    int count;
};

inline LiteralResult literalReplace(std::string line, const std::string& word, const std::string& replacement,
                                    int maxSteps) {
    int count = 0;
    std::size_t p = line.find(word);
    while (p != std::string::npos) {
        if (count == maxSteps)
            return {false, line, count};
        line.erase(p, word.size());
        line.insert(p, replacement);
        ++count;
        p = line.find(word, p + 1);
    }
    return {true, line, count};
}
