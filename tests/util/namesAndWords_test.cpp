/*
 * Pins down the text helpers in namespace tt: line clean-up, word extraction, and the rules for
 * suffix numbers and allowed characters in names. Cases sit in tables of input and expected
 * output, and each check streams its input so that a failing row can be found. Helpers that edit
 * their argument in place get a fresh copy of the row, and the edited text is checked after the
 * call. Word extraction consumes the line it is given, so those tests also check what is left of
 * it. The one-pass splitter is held to the same words as the extracting loop, on fixed rows and on
 * pseudo-random lines.
 */
#include "orlit/util/namesAndWords.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(NamesAndWordsLines, RemoveComments) {
    struct Case {
        std::string line, result;
    };
    // The cut is made at the first "//", so "path //x // y" keeps only "path ", including the
    // blank before the marker. A single slash is ordinary text, even as the last character.
    const Case cases[] = {
        {"a = 1 // note", "a = 1 "},
        {"/", "/"},
        {"", ""},
        {"//", ""},
        {"path //x // y", "path "},
        {"a / b /", "a / b /"},
        {"s = \"http://x\"", "s = \"http:"},  // quotes are not considered
        {"///", ""},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        tt::removeComments(line);
        EXPECT_EQ(c.result, line) << "line=" << c.line;
    }
}

TEST(NamesAndWordsLines, RemoveSpacesAndEmptyLinesAtBeginningAndEnd) {
    struct Case {
        std::string text;
        // False means that nothing but spaces and line feeds was there, so the text ends up empty.
        bool ok;
        std::string result;
    };
    // Spaces and line feeds are trimmed from both ends until another character stops the trimming;
    // tabs and carriage returns do stop it. In "\n a\r \n" the front loses "\n " and the back
    // loses " \n", which leaves "a\r". Blanks and line breaks between kept characters stay, as in
    // "a \n b".
    const Case cases[] = {
        {"\n a\r \n", true, "a\r"}, {" \n \n", false, ""},        {"", false, ""},
        {"\ta\t", true, "\ta\t"},   {"\r\nx\n\n", true, "\r\nx"}, {"a \n b", true, "a \n b"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(c.ok, tt::removeSpacesAndEmptyLinesAtBeginningAndEnd(text));
        EXPECT_EQ(c.result, text);
    }
}

TEST(NamesAndWordsLines, DecorateString) {
    EXPECT_EQ("[a]", tt::decorateString("[", "a", "]"));
    EXPECT_EQ("<>", tt::decorateString("<", "", ">"));
    // A null prefix or suffix counts as empty.
    EXPECT_EQ("a", tt::decorateString(nullptr, "a", nullptr));
}

TEST(NamesAndWordsWords, SpaceSeparatedWordsInTurn) {
    std::string line = "  alpha beta";
    std::string word;
    EXPECT_TRUE(tt::extractSpaceSeparatedWord(line, word));
    EXPECT_EQ("alpha", word);
    // Blanks before a word are dropped with it, but the separator after it stays in the line for
    // the next call to skip.
    EXPECT_EQ(" beta", line);
    EXPECT_TRUE(tt::extractSpaceSeparatedWord(line, word));
    EXPECT_EQ("beta", word);
    EXPECT_EQ("", line);
    EXPECT_FALSE(tt::extractSpaceSeparatedWord(line, word));
    // The failing call also clears the word, so "beta" from the call before does not linger.
    EXPECT_EQ("", word);
}

// Flags of extractSpaceSeparatedWord2, combined with |.
enum : unsigned { APOS = 1, QUOTE = 2, PAREN = 4, BRACE = 8, BRACKET = 16, ALL = 31 };

// Takes the line by value because extraction eats it up. The checks in here are EXPECT and not
// ASSERT, since a fatal assertion can't be used in a function that returns a value.
std::vector<std::string> allWords2(std::string line, unsigned flags) {
    std::vector<std::string> words;
    std::string word;
    // The five switches are positional: apostrophe, quote, parenthesis, brace, bracket. Each
    // masked bit converts to bool, so BRACKET gives 16 and arrives as true.
    while (tt::extractSpaceSeparatedWord2(line, word, flags & APOS, flags & QUOTE, flags & PAREN,
                                          flags & BRACE, flags & BRACKET))
        words.push_back(word);
    // Extraction that finds no further word must leave both strings empty, also when the line held
    // only separators, such as " \t  ".
    EXPECT_EQ("", word);
    EXPECT_EQ("", line);
    return words;
}

// The one-pass split gives exactly the words that a loop over extractSpaceSeparatedWord takes: on a table,
// then on random texts of spaces, tabs, line breaks and letters.
TEST(NamesAndWordsWords, SplitAgreesWithTheExtractingLoop) {
    const auto loop = [](std::string line) {
        std::vector<std::string> words;
        std::string word;
        while (tt::extractSpaceSeparatedWord(line, word))
            words.push_back(word);
        return words;
    };
    using Words = std::vector<std::string>;
    const struct {
        std::string line;
        Words words;
    } cases[] = {
        {"", {}},
        {" \t \t", {}},
        {"-a  -b", {"-a", "-b"}},
        {"\t one\ttwo  three ", {"one", "two", "three"}},
        {"\"two words\" 'x'", {"\"two", "words\"", "'x'"}},
        {"a\nb\rc", {"a\nb\rc"}},  // only spaces and tabs separate
        {std::string("a\0b c", 5), {std::string("a\0b", 3), "c"}},
    };
    for (const auto& c : cases) {
        // Both routes are compared with the table and not just with each other, so a mistake they
        // share would still show.
        EXPECT_EQ(tt::splitSpaceSeparatedWords(c.line), c.words) << "line=\"" << c.line << "\"";
        EXPECT_EQ(loop(c.line), c.words) << "line=\"" << c.line << "\"";
    }
    // A fixed seed gives the same texts on every run, so a failure can be repeated. The type is
    // unsigned because the multiplication below overflows, which is defined to wrap only for
    // unsigned types.
    unsigned seed = 12345;
    // The space is listed twice to make separators more frequent: 3 of the 7 entries separate
    // words. The array has no terminating zero, so its sizeof is exactly the number of choices.
    const char alphabet[] = {' ', ' ', '\t', '\n', 'a', 'b', '"'};
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        const int length = static_cast<int>(seed % 40);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods, so the choice is made
            // from the upper half.
            line.push_back(alphabet[(seed >> 16) % sizeof alphabet]);
        }
        ASSERT_EQ(tt::splitSpaceSeparatedWords(line), loop(line)) << "line=\"" << line << "\"";
    }
}

TEST(NamesAndWordsWords, SpaceSeparatedWordsWithGroups) {
    struct Case {
        std::string line;
        // Only the kinds named here group; with 0, "f(a b) c" falls apart at each blank into
        // "f(a", "b)" and "c".
        unsigned flags;
        std::vector<std::string> words;
    };
    // A blank ends a word only while no group is open. In "[a [b c] d] e" the depth goes 1, 2, 1,
    // 0, so the blank before d is still inside and the one before e separates. Closing a group
    // does not end the word by itself: "{a b}c" stays whole.
    const Case cases[] = {
        {"run \"my file\" now", QUOTE, {"run", "\"my file\"", "now"}},
        {"run \"my file\" now", ALL & ~QUOTE, {"run", "\"my", "file\"", "now"}},
        {"f(a b) c", PAREN, {"f(a b)", "c"}},
        {"f(a b) c", 0, {"f(a", "b)", "c"}},
        {"'a b' c", APOS, {"'a b'", "c"}},
        {"{a b}c d", BRACE, {"{a b}c", "d"}},
        {"[a [b c] d] e", BRACKET, {"[a [b c] d]", "e"}},
        {"\t x\t\ty ", ALL, {"x", "y"}},
        // groups are tracked inside other groups: the apostrophe after an open '(' opens another group
        {"('a) b' c", APOS | PAREN, {"('a) b' c"}},
        {"('a') b", APOS | PAREN, {"('a')", "b"}},
        // a closing character of another kind does not close the top group
        {"[a) b] c", PAREN | BRACKET, {"[a) b]", "c"}},
        // an unopened closing character is just a character
        {"a) b", PAREN, {"a)", "b"}},
        // groups open at the end of the line end the word
        {"x \"abc def", QUOTE, {"x", "\"abc def"}},
        {"(((", PAREN, {"((("}},
        // mixed quotes: the inner kind opens a new group, so the outer one stays open
        {"\"it's\" x", APOS | QUOTE, {"\"it's\" x"}},
        {"\"it's\" x", QUOTE, {"\"it's\"", "x"}},
        {"", ALL, {}},
        {" \t  ", ALL, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.words, allWords2(c.line, c.flags)) << "line=" << c.line << " flags=" << c.flags;
}

TEST(NamesAndWordsWords, MegabyteAndSeparatorOnlyLines) {
    // Every character opens a group and none closes, so the nesting gets 1048576 levels deep. An
    // implementation that recursed once per level could run out of stack here.
    std::string line(1 << 20, '(');
    std::string word;
    EXPECT_TRUE(tt::extractSpaceSeparatedWord2(line, word, false, false, true, false, false));
    EXPECT_EQ(std::size_t(1) << 20, word.size());
    EXPECT_EQ("", line);

    line = std::string(1 << 20, ' ') + "x" + std::string(1 << 20, '\t');
    EXPECT_TRUE(tt::extractSpaceSeparatedWord(line, word));
    EXPECT_EQ("x", word);
    EXPECT_EQ(std::size_t(1) << 20, line.size());
    // Only tabs are left by now: there is no word, yet the line must still be emptied.
    EXPECT_FALSE(tt::extractSpaceSeparatedWord2(line, word, true, true, true, true, true));
    EXPECT_EQ("", line);
}

// The suffix rules, each name in both forms: suffix number, name without it, new names with +1 and -1.
TEST(NamesAndWordsNames, SuffixNumbersInBothForms) {
    struct Form {
        int suffix;
        const char* without;
        const char* plusOne;
        const char* minusOne;
    };
    struct Case {
        const char* name;
        // With dash, the number counts only after a '#', which is removed along with it. Without
        // dash, any trailing digits are the number and a '#' stays in the name. So "Cube12" has no
        // number in the first form and 12 in the second.
        Form dash, noDash;
    };
    // A missing number counts as -1, so +1 gives 0: "Cube" becomes "Cube#0". A result below zero
    // drops the suffix, as "Cube#0" with -1 gives "Cube". Leading zeros are not kept: "Cube#007"
    // is followed by "Cube#8".
    const Case cases[] = {
        {"Cube", {-1, "Cube", "Cube#0", "Cube"}, {-1, "Cube", "Cube0", "Cube"}},
        {"Cube#0", {0, "Cube", "Cube#1", "Cube"}, {0, "Cube#", "Cube#1", "Cube#"}},
        {"Cube#9", {9, "Cube", "Cube#10", "Cube#8"}, {9, "Cube#", "Cube#10", "Cube#8"}},
        {"Cube12", {-1, "Cube12", "Cube12#0", "Cube12"}, {12, "Cube", "Cube13", "Cube11"}},
        {"12", {-1, "12", "12#0", "12"}, {12, "", "13", "11"}},
        {"Cube#007", {7, "Cube", "Cube#8", "Cube#6"}, {7, "Cube#", "Cube#8", "Cube#6"}},
        {"Cube#", {-1, "Cube", "Cube#0", "Cube"}, {-1, "Cube#", "Cube#0", "Cube#"}},
        // empty names and bare numbers
        {"", {-1, "", "#0", ""}, {-1, "", "0", ""}},
        {"#", {-1, "", "#0", ""}, {-1, "#", "#0", "#"}},
        {"#5", {5, "", "#6", "#4"}, {5, "#", "#6", "#4"}},
        {"0", {-1, "0", "0#0", "0"}, {0, "", "1", ""}},
        {"a#b3", {-1, "a#b3", "a#b3#0", "a#b3"}, {3, "a#b", "a#b4", "a#b2"}},
        {"a##1", {1, "a#", "a##2", "a##0"}, {1, "a##", "a##2", "a##0"}},
        // the largest int: the new name does not wrap
        {"C#2147483647",
         {INT_MAX, "C", "C#2147483648", "C#2147483646"},
         {INT_MAX, "C#", "C#2147483648", "C#2147483646"}},
        // digit runs beyond the int range are no suffix number, but are still digits
        {"C#2147483648", {-1, "C", "C#0", "C"}, {-1, "C#", "C#0", "C#"}},
        {"C#99999999999999999999", {-1, "C", "C#0", "C"}, {-1, "C#", "C#0", "C#"}},
        {"C#00000000000000000000000042", {42, "C", "C#43", "C#41"}, {42, "C#", "C#43", "C#41"}},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        for (const bool dash : {true, false}) {
            const Form& f = dash ? c.dash : c.noDash;
            const char* form = dash ? " (dash)" : " (no dash)";
            EXPECT_EQ(f.suffix, tt::getNameSuffixNumber(c.name, dash)) << c.name << form;
            EXPECT_EQ(f.without, tt::getNameWithoutSuffixNumber(c.name, dash)) << c.name << form;
            const std::string plus =
                dash ? tt::generateNewName_dash(name, 1) : tt::generateNewName_noDash(name, 1);
            // Leaving out the increment must act like passing 1, so this is held to the same
            // expected name.
            const std::string plainPlus =
                dash ? tt::generateNewName_dash(name) : tt::generateNewName_noDash(name);
            const std::string minus =
                dash ? tt::generateNewName_dash(name, -1) : tt::generateNewName_noDash(name, -1);
            EXPECT_EQ(f.plusOne, plus) << c.name << form;
            EXPECT_EQ(f.plusOne, plainPlus) << c.name << form << ", default increment";
            EXPECT_EQ(f.minusOne, minus) << c.name << form;
        }
    }
}

TEST(NamesAndWordsNames, OtherIncrementsAndNullNames) {
    EXPECT_EQ("Cube#13", tt::generateNewName_dash("Cube#3", 10));
    EXPECT_EQ("Cube", tt::generateNewName_dash("Cube#3", INT_MIN));
    // 2147483647 + 2147483647 = 4294967294 does not fit an int, so the sum has to be formed in a
    // wider type.
    EXPECT_EQ("Cube#4294967294", tt::generateNewName_dash("Cube#2147483647", INT_MAX));
    // 3 - 3 = 0 is still a valid number and is written; 3 - 4 = -1 in the next check drops it.
    EXPECT_EQ("Cube0", tt::generateNewName_noDash("Cube3", -3));
    EXPECT_EQ("Cube", tt::generateNewName_noDash("Cube3", -4));
    EXPECT_EQ(-1, tt::getNameSuffixNumber(nullptr, true));
    EXPECT_EQ("", tt::getNameWithoutSuffixNumber(nullptr, false));
}

TEST(NamesAndWordsNames, RemoveIllegalCharacters) {
    struct Case {
        std::string name;
        bool keepHash;
        std::string result;
        bool replaced;
    };
    // With keepHash a '#' survives only as the single one in the name, with text before it and a
    // plain decimal number without leading zeros after it up to the end. Hence "Cube#10" stays,
    // while "Cube#01", "#1" and "a#1#2" lose theirs. Parentheses are legal here. The flag reports
    // an actual change, so underscores already present in "a__b" do not set it.
    const Case cases[] = {
        {"my cube-2(a)#3", true, "my_cube_2(a)#3", true},
        {"Cube#01", true, "Cube_01", true},
        {"Cube#0", true, "Cube#0", false},
        {"Cube#10", true, "Cube#10", false},
        {"#1", true, "_1", true},
        {"Cube#", true, "Cube_", true},
        {"a#1#2", true, "a_1_2", true},
        {"a#1x", true, "a_1x", true},
        {"Cube#0", false, "Cube_0", true},
        {"already_fine(1)", true, "already_fine(1)", false},
        {"a__b", false, "a__b", false},
        {"", true, "", false},
        // every byte of a multi-byte character is replaced
        {"\xc3\xa9t\xc3\xa9#2", true, "__t__#2", true},
        {"a.b\tc\n", false, "a_b_c_", true},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(c.replaced, tt::removeIllegalCharacters(name, c.keepHash))
            << c.name << " keep=" << c.keepHash;
        EXPECT_EQ(c.result, name) << c.name << " keep=" << c.keepHash;
    }
}

TEST(NamesAndWordsNames, AlternativeNames) {
    struct Case {
        std::string name, altName;
    };
    // The characters - ( ) # become marker words, so "arm-link" and "arm_link" keep different
    // alternative names. Other illegal characters turn into one underscore per byte, so "a b.c"
    // gives "a_b_c".
    const Case cases[] = {
        {"arm-link(2)#0", "arm_MINUSMARK_link_OPARENTHESISMARK_2_CPARENTHESISMARK__HASHMARK_0"},
        {"a b.c", "a_b_c"},
        {"plain_Name9", "plain_Name9"},
        {"", ""},
        {"##", "_HASHMARK__HASHMARK_"},
        {"\xc3\xa9", "__"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.altName, tt::getObjectAltNameFromObjectName(c.name)) << c.name;

    struct Plain {
        std::string text, result;
        bool replaced;
    };
    // This helper uses no marker words: each illegal character, parentheses included, becomes one
    // underscore. The ")-" in "a#b(c)-d" therefore gives two.
    const Plain plain[] = {{"a#b(c)-d", "a_b_c__d", true}, {"ok_1", "ok_1", false}, {"", "", false}};
    for (const Plain& c : plain) {
        std::string text = c.text;
        EXPECT_EQ(c.replaced, tt::removeAltNameIllegalCharacters(text)) << c.text;
        EXPECT_EQ(c.result, text) << c.text;
    }
}

TEST(NamesAndWordsNames, LowerUpperCase) {
    EXPECT_EQ("CUBE#1", tt::getLowerUpperCaseString("Cube#1", true));
    EXPECT_EQ("cube#1", tt::getLowerUpperCaseString("Cube#1", false));
    EXPECT_EQ("", tt::getLowerUpperCaseString("", true));
    // In the C locale bytes above 127 pass unchanged (and are never handed over as negative values).
    EXPECT_EQ("\xc3\x89\xff", tt::getLowerUpperCaseString("\xc3\x89\xff", false));
    // In UTF-8 the two cases of this letter differ only in the second byte, a9 against 89. A
    // conversion that understood UTF-8 would change it; this one works on ASCII letters and must
    // leave it alone.
    EXPECT_EQ("\xc3\xa9\x80", tt::getLowerUpperCaseString("\xc3\xa9\x80", true));
}

}  // namespace
