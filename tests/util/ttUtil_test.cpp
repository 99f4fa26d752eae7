#include "orlit/util/ttUtil.h"

#include "orlit/util/namesAndWords.h"
#include "support/referenceTextFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <locale>
#include <random>
#include <string>
#include <vector>

namespace {

// Shows control characters, so that failures print which line ends are involved.
std::string visible(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\r')
            out += "<CR>";
        else if (ch == '\n')
            out += "<LF>";
        else if (ch == '\t')
            out += "<TAB>";
        else
            out += ch;
    }
    return out;
}

TEST(CTTUtilExtractLine, ReturnsNonBlankLinesInTurnThenFalse) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;  // what successive calls return before the first false
    };
    const Case cases[] = {
        {"\r\n\r\nfirst\r\n\r\nsecond\n", {"first", "second"}},
        {"one", {"one"}},
        {"", {}},
        {"\n\n", {}},
        {"\r", {}},
        // every kind of line end, blank lines skipped
        {"a\nb\rc\r\nd\n\re", {"a", "b", "c", "d", "e"}},
        {"abc\n", {"abc"}},
        // spaces stay, and a line of spaces counts as a line
        {"  x \n   \n\ny", {"  x ", "   ", "y"}},
        // tabs are not line ends
        {"\t\n\t", {"\t", "\t"}},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        std::string line = "stale";
        for (const std::string& expected : c.lines) {
            EXPECT_TRUE(CTTUtil::extractLine(text, line)) << "text=" << visible(c.text);
            EXPECT_EQ(expected, line) << "text=" << visible(c.text);
        }
        EXPECT_FALSE(CTTUtil::extractLine(text, line)) << "text=" << visible(c.text);
        EXPECT_EQ("", line) << "text=" << visible(c.text);
        EXPECT_EQ("", text) << "text=" << visible(c.text);
    }
}

TEST(CTTUtilExtractLine, LeavesTheRestWithoutLeadingLineEnds) {
    std::string text = "first\r\n\n second\n";
    std::string line;
    ASSERT_TRUE(CTTUtil::extractLine(text, line));
    EXPECT_EQ(" second", text);
}

TEST(CTTUtilExtractLine, MegabyteTexts) {
    std::string separators(1 << 20, '\n');
    std::string line;
    EXPECT_FALSE(CTTUtil::extractLine(separators, line));
    EXPECT_TRUE(separators.empty());

    std::string text = std::string(1 << 20, 'x') + "\r\n" + std::string(1 << 20, '\r') + "y";
    ASSERT_TRUE(CTTUtil::extractLine(text, line));
    EXPECT_EQ(std::size_t(1) << 20, line.size());
    EXPECT_EQ("y", text);
}

// Calls both on `text` until the step-by-step form answers false; answers "" or the first difference.
std::string firstDifferenceFromStepByStep(const std::string& text) {
    std::string fast = text;
    std::string slow = text;
    std::string fastLine = "stale";
    std::string slowLine = "stale";
    for (int call = 1;; ++call) {
        const bool fastOk = CTTUtil::extractLine(fast, fastLine);
        const bool slowOk = extractLineStepByStep(slow, slowLine);
        if (fastOk != slowOk || fastLine != slowLine || fast != slow)
            return "call " + std::to_string(call) + " of text=" + visible(text) +
                   ": line=" + visible(fastLine) + " rest=" + visible(fast) +
                   ", expected line=" + visible(slowLine) + " rest=" + visible(slow);
        if (!slowOk)
            return "";
    }
}

TEST(CTTUtilExtractLine, SameAsStepByStepOnEveryShortText) {
    // Every text of up to 8 characters over a line character, a space and both line ends.
    const char alphabet[] = {'a', ' ', '\r', '\n'};
    for (int length = 0; length <= 8; ++length) {
        std::vector<int> digits(static_cast<std::size_t>(length), 0);
        for (;;) {
            std::string text;
            for (int d : digits)
                text += alphabet[d];
            const std::string difference = firstDifferenceFromStepByStep(text);
            ASSERT_EQ("", difference);
            std::size_t i = 0;
            while (i < digits.size() && ++digits[i] == 4)
                digits[i++] = 0;
            if (i == digits.size())
                break;
        }
    }
}

TEST(CTTUtilExtractLine, SameAsStepByStepOnLongLines) {
    // Long lines with rare line ends, so that the breaks fall anywhere in and across the blocks of the
    // search: an LF before or after a CR, in the same block or far apart.
    std::mt19937 random(20261222);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t length = random() % 1500;
        const unsigned breakEvery = 20 + random() % 600;
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned pick = random() % breakEvery;
            text += pick == 0 ? '\n' : pick == 1 ? '\r' : static_cast<char>('a' + random() % 26);
        }
        ASSERT_EQ("", firstDifferenceFromStepByStep(text));
    }
}

// The two families of word functions differ on purpose; each row shows both on the same line.
TEST(WordFunctions, CTTUtilAndTtSideBySide) {
    struct Result {
        bool ok;
        std::string word;
        std::string rest;
    };
    struct Case {
        std::string line;
        Result cttutil;  // CTTUtil::extractSpaceSeparatedWord
        Result tt;       // tt::extractSpaceSeparatedWord
    };
    const Case cases[] = {
        {"word", {true, "word", ""}, {true, "word", ""}},
        {"x y z", {true, "x", "y z"}, {true, "x", " y z"}},
        // CTTUtil does not skip leading separators: it answers an empty word and eats one space
        {" a", {false, "", "a"}, {true, "a", ""}},
        {"  alpha beta", {false, "", " alpha beta"}, {true, "alpha", " beta"}},
        // CTTUtil does not merge runs
        {"a  b", {true, "a", " b"}, {true, "a", "  b"}},
        // only tt splits at tabs and skips them
        {"a\tb", {true, "a\tb", ""}, {true, "a", "\tb"}},
        {"\tb", {true, "\tb", ""}, {true, "b", ""}},
        // line ends separate neither
        {"a\nb c", {true, "a\nb", "c"}, {true, "a\nb", " c"}},
        // empty and separator-only lines
        {"", {false, "", ""}, {false, "", ""}},
        {"   ", {false, "", "  "}, {false, "", ""}},
        {" \t ", {false, "", "\t "}, {false, "", ""}},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        std::string word = "stale";
        EXPECT_EQ(c.cttutil.ok, CTTUtil::extractSpaceSeparatedWord(line, word)) << "line=" << visible(c.line);
        EXPECT_EQ(c.cttutil.word, word) << "CTTUtil, line=" << visible(c.line);
        EXPECT_EQ(c.cttutil.rest, line) << "CTTUtil, line=" << visible(c.line);

        line = c.line;
        word = "stale";
        EXPECT_EQ(c.tt.ok, tt::extractSpaceSeparatedWord(line, word)) << "line=" << visible(c.line);
        EXPECT_EQ(c.tt.word, word) << "tt, line=" << visible(c.line);
        EXPECT_EQ(c.tt.rest, line) << "tt, line=" << visible(c.line);
    }
}

// The comma versions and the trimming functions of both families agree, so one table serves both.
TEST(WordFunctions, CommaSeparatedWordsAgreeInBothFamilies) {
    struct Case {
        std::string line;
        bool ok;
        std::string word;
        std::string rest;
    };
    const Case cases[] = {
        {"a,,b", true, "a", ",b"}, {",b", false, "", "b"},        {"b", true, "b", ""},
        {"", false, "", ""},       {" a , b", true, " a ", " b"}, {",", false, "", ""},
    };
    for (const Case& c : cases) {
        for (int family = 0; family < 2; ++family) {
            std::string line = c.line;
            std::string word = "stale";
            const bool ok = family == 0 ? CTTUtil::extractCommaSeparatedWord(line, word)
                                        : tt::extractCommaSeparatedWord(line, word);
            const char* name = family == 0 ? "CTTUtil" : "tt";
            EXPECT_EQ(c.ok, ok) << name << ", line=" << c.line;
            EXPECT_EQ(c.word, word) << name << ", line=" << c.line;
            EXPECT_EQ(c.rest, line) << name << ", line=" << c.line;
        }
    }
}

TEST(WordFunctions, RemoveSpacesAtBeginningAndEndAgreeInBothFamilies) {
    struct Case {
        std::string text;
        bool ok;
        std::string result;
    };
    const Case cases[] = {
        {"  a b  ", true, "a b"}, {"   ", false, ""},       {"", false, ""},
        {"\ta ", true, "\ta"},    {" \r\n ", true, "\r\n"}, {"x", true, "x"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(c.ok, CTTUtil::removeSpacesAtBeginningAndEnd(text)) << "text=" << visible(c.text);
        EXPECT_EQ(c.result, text) << "CTTUtil, text=" << visible(c.text);
        text = c.text;
        EXPECT_EQ(c.ok, tt::removeSpacesAtBeginningAndEnd(text)) << "text=" << visible(c.text);
        EXPECT_EQ(c.result, text) << "tt, text=" << visible(c.text);
    }
}

TEST(CTTUtil, GetAdjustedString) {
    struct Case {
        std::string text;
        int width;
        std::string result;
    };
    const Case cases[] = {
        {"abc", 5, "abc  "},
        {"abcdef", 4, "abcd"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"", 2, "  "},
        // a negative width counts as 0
        {"abc", -1, ""},
        {"abc", INT_MIN, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, CTTUtil::getAdjustedString(c.text, c.width)) << c.text << " to " << c.width;
}

TEST(CTTUtil, GetFormattedStringStopsAtTheFirstNull) {
    EXPECT_EQ("ab", CTTUtil::getFormattedString("a", "b", nullptr, "c", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("", CTTUtil::getFormattedString(nullptr, "b", "c", "d", "e", "f", "g", "h"));
    EXPECT_EQ("abcdefgh", CTTUtil::getFormattedString("a", "b", "c", "d", "e", "f", "g", "h"));
    EXPECT_EQ("a", CTTUtil::getFormattedString("a"));
    EXPECT_EQ("xz", CTTUtil::getFormattedString("x", "", "z"));
}

TEST(CTTUtil, FormatStringHasNoLengthLimit) {
    EXPECT_EQ("7-x", CTTUtil::formatString("%d-%s", 7, "x"));
    EXPECT_EQ("", CTTUtil::formatString(""));
    EXPECT_EQ(std::string(600, 'q'), CTTUtil::formatString("%s", std::string(600, 'q').c_str()));
    // 511 characters fit the first buffer with its terminator; 512 need a second attempt.
    EXPECT_EQ(std::string(510, ' ') + "a", CTTUtil::formatString("%511s", "a"));
    EXPECT_EQ(512u, CTTUtil::formatString("%512d", 1).size());
    // Arguments after a long one are read afresh on the second attempt.
    const std::string big(5000, 'b');
    EXPECT_EQ(big + "|42|tail|2.5", CTTUtil::formatString("%s|%d|%s|%.1f", big.c_str(), 42, "tail", 2.5));
    const std::string huge(3 << 20, 'h');
    EXPECT_EQ(huge, CTTUtil::formatString("%s", huge.c_str()));
}

TEST(CTTUtil, FormatStringGivesUpOnAFormatterError) {
    // In the C locale a wide character above 255 cannot be written: the formatter answers -1 at every size.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ("", CTTUtil::formatString("x%lcy", static_cast<wint_t>(0x4e2d)));
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(CTTUtilReplaceWordInLine, Examples) {
    struct Case {
        std::string line, word, replacement, result;
        int count;
    };
    const Case cases[] = {
        {"x=1, x=2", "x", "y", "y=1, y=2", 2},
        {"x=1, x=2", "z", "y", "x=1, x=2", 0},
        // the character after a removed occurrence is not a match start when the replacement is empty
        {"a  b", " ", "", "a b", 1},
        {"aaaa", "a", "", "aa", 2},
        // the rescan starts one character into the replacement
        {"xab", "ab", "ba", "xba", 1},
        {"aab", "ab", "a", "aa", 1},
        {"abab", "ab", "b", "bb", 2},
        {"aab", "ab", "ba", "aba", 1},
        {"aaab", "aab", "ba", "aba", 1},
        {"aabb", "ab", "a", "aab", 1},
        // the end of each replacement and the next character form the word again: "babb", "bbab", "bbba"
        {"abbb", "ab", "ba", "bbba", 3},
        {"", "a", "b", "", 0},
        {"abc", "abc", "", "", 1},
        {"abcd", "abcde", "x", "abcd", 0},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(c.count, CTTUtil::replaceWordInLine(line, c.word, c.replacement))
            << c.line << " / " << c.word << " / " << c.replacement;
        EXPECT_EQ(c.result, line) << c.line << " / " << c.word << " / " << c.replacement;
        // Each row is a call whose literal search ends; the results are the literal ones.
        const LiteralResult literal = literalReplace(c.line, c.word, c.replacement, 1000);
        EXPECT_TRUE(literal.ended);
        EXPECT_EQ(literal.line, c.result) << c.line << " / " << c.word << " / " << c.replacement;
        EXPECT_EQ(literal.count, c.count) << c.line << " / " << c.word << " / " << c.replacement;
    }
}

TEST(CTTUtilReplaceWordInLine, CallsThatWouldNeverEndAreDefined) {
    struct Case {
        std::string line, word, replacement, result;
        int count;
    };
    const Case cases[] = {
        // an occurrence wholly inside the replacement just inserted is not taken
        {"a", "a", "ba", "ba", 1},
        {"ab", "a", "aa", "aab", 1},
        {"aa", "a", "aa", "aaaa", 2},
        {"xax", "a", "aaa", "xaaax", 1},
        {"ab ab", "ab", "xab", "xab xab", 2},
        {"aab", "ab", "abab", "aabab", 1},  // straddling occurrences are still taken: here none remains
        {"aaa", "aa", "bbaab", "bbaaba", 1},
        // an empty word: with an empty replacement the search ends by itself at every position
        {"abc", "", "", "abc", 4},
        {"", "", "", "", 1},
        // and with a non-empty one it replaces nothing
        {"abc", "", "x", "abc", 0},
        {"", "", "x", "", 0},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(c.count, CTTUtil::replaceWordInLine(line, c.word, c.replacement))
            << c.line << " / " << c.word << " / " << c.replacement;
        EXPECT_EQ(c.result, line) << c.line << " / " << c.word << " / " << c.replacement;
    }
}

// Every line, word and replacement over {a, b} up to a small length: wherever the literal search ends, the
// result is the literal one; where it does not, the function still returns, with at least one replacement.
TEST(CTTUtilReplaceWordInLine, AgreesWithTheLiteralSearchWhereverThatEnds) {
    std::vector<std::string> texts{""};
    for (std::size_t begin = 0, length = 1; length <= 6; ++length) {
        const std::size_t end = texts.size();
        for (std::size_t i = begin; i < end; ++i) {
            texts.push_back(texts[i] + "a");
            texts.push_back(texts[i] + "b");
        }
        begin = end;
    }
    int ending = 0, endless = 0;
    for (const std::string& line : texts) {
        for (const std::string& word : texts) {
            if (word.size() > 3)
                continue;
            for (const std::string& replacement : texts) {
                if (replacement.size() > 4)
                    continue;
                // A literal search that ends makes at most line.size() + 1 replacements.
                const LiteralResult literal = literalReplace(line, word, replacement, 64);
                std::string ours = line;
                const int count = CTTUtil::replaceWordInLine(ours, word, replacement);
                if (literal.ended) {
                    ++ending;
                    ASSERT_EQ(literal.count, count) << line << " / " << word << " / " << replacement;
                    ASSERT_EQ(literal.line, ours) << line << " / " << word << " / " << replacement;
                } else {
                    ++endless;
                    if (!word.empty()) {
                        ASSERT_GE(count, 1) << line << " / " << word << " / " << replacement;
                    }
                }
            }
        }
    }
    // Both sides of the rule were exercised.
    EXPECT_GT(ending, 0);
    EXPECT_GT(endless, 0);
}

TEST(CTTUtilReplaceWordInLine, MegabyteLinesWithAMillionReplacements) {
    // The literal search would move the whole line on each of the million replacements.
    std::string line(1 << 20, 'x');
    EXPECT_EQ(1 << 20, CTTUtil::replaceWordInLine(line, "x", "yy"));
    EXPECT_EQ(std::string(2 << 20, 'y'), line);

    line.assign(1 << 20, 'a');
    EXPECT_EQ(1 << 19, CTTUtil::replaceWordInLine(line, "a", ""));
    EXPECT_EQ(std::size_t(1) << 19, line.size());

    // A word and replacement that keep matching across the boundary one character at a time.
    const std::string word(1000, 'a');
    line.assign(1 << 20, 'a');
    const int count = CTTUtil::replaceWordInLine(line, word, "b" + std::string(999, 'a'));
    EXPECT_EQ((1 << 20) - 999, count);
}

TEST(CTTUtil, IntegerTexts) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"}, {-7, "-7"}, {42, "42"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, CTTUtil::intToString(c.value));
    EXPECT_EQ("0", CTTUtil::dwordToString(0));
    EXPECT_EQ("4294967295", CTTUtil::dwordToString(UINT32_MAX));
}

TEST(CTTUtil, IntegerTextsIgnoreTheGlobalLocale) {
    std::locale saved;
    try {
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "locale de_DE.UTF-8 not installed";
    }
    EXPECT_EQ("1234567", CTTUtil::intToString(1234567));
    EXPECT_EQ("-1234567", CTTUtil::intToString(-1234567));
    EXPECT_EQ("4294967295", CTTUtil::dwordToString(UINT32_MAX));
    std::locale::global(saved);
}

TEST(CTTUtil, GetLowerCaseStringLowersOnlyAsciiCapitals) {
    EXPECT_EQ("abc-z", CTTUtil::getLowerCaseString("AbC-Z"));
    EXPECT_EQ("@a[`z{", CTTUtil::getLowerCaseString("@A[`Z{"));
    EXPECT_EQ("\xc3\x84\xe9\xff", CTTUtil::getLowerCaseString("\xc3\x84\xe9\xff"));
    EXPECT_EQ("", CTTUtil::getLowerCaseString(""));
    EXPECT_EQ("", CTTUtil::getLowerCaseString(nullptr));
}

TEST(CTTUtil, ColourScaling) {
    struct Case {
        float in[3];
        float out[3];
    };
    const Case up[] = {
        {{2, 1, 0}, {1, 0.5f, 0}},
        {{0.2f, 0.4f, 0.1f}, {0.3f, 0.6f, 0.15f}},
        {{0, 0, 0}, {0, 0, 0}},
        {{-0.0f, -0.0f, -0.0f}, {0, 0, 0}},
        {{0.5f, 0.25f, 1}, {0.5f, 0.25f, 1}},
        {{0.1f, 0.2f, 4}, {0.025f, 0.05f, 1}},
    };
    for (const Case& c : up) {
        float r = c.in[0], g = c.in[1], b = c.in[2];
        CTTUtil::scaleColorUp_(r, g, b);
        float rgb[3] = {c.in[0], c.in[1], c.in[2]};
        CTTUtil::scaleColorUp_(rgb);
        const float ref[3] = {r, g, b};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(c.out[i], ref[i])
                << "component " << i << " of (" << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ")";
            EXPECT_EQ(ref[i], rgb[i]) << "the two forms differ";
            EXPECT_FALSE(std::isnan(rgb[i]));
        }
    }
    float r = 1, g = 1, b = 1;
    CTTUtil::scaleLightDown_(r, g, b);
    EXPECT_EQ(0.675f, r);
    EXPECT_EQ(0.675f, g);
    EXPECT_EQ(0.675f, b);
    float rgb[3] = {1, 2, -4};
    CTTUtil::scaleLightDown_(rgb);
    EXPECT_EQ(0.675f, rgb[0]);
    EXPECT_EQ(2 * 0.675f, rgb[1]);
    EXPECT_EQ(-4 * 0.675f, rgb[2]);
}

}  // namespace
