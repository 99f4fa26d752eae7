#include "orlit/update/updateAnswer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/referenceUpdateAnswer.h"

namespace {

struct ParseCase {
    const char* label;
    // A std::string rather than a C string, so that a row can carry zero bytes by giving its
    // length.
    std::string body;
    // Both numbers are 0 where the body gives no valid one.
    int version;
    int revision;
    std::string revisionNotes;
    std::string changeNotes;
};

TEST(UpdateAnswerTest, ParsesLinesWordsAndNumbers) {
    const ParseCase cases[] = {
        // the kinds of line that count
        {"up to date", "last: 40000 rev5\n", 40000, 5, "", ""},
        {"change notes trimmed", "last: 40100 rev2\nchange first\nchange   second note  \n", 40100, 2, "",
         "first\nsecond note"},
        {"change word itself is dropped, any suffix", "changes: a\nchangelog b\n", 0, 0, "", "a\nb"},
        {"revision notes unchanged", "last: 40000 rev7\nrev7 fixed  crash \n", 40000, 7, "rev7 fixed  crash ",
         ""},
        {"revision note of a bare word keeps its space", "revision\n", 0, 0, "revision ", ""},
        {"an empty first change note leaves no trace", "change\nchange a\n", 0, 0, "", "a"},
        {"a later empty change note adds a line", "change a\nchange   \nchange b\n", 0, 0, "", "a\n\nb"},
        {"other lines are ignored", "hello world\nlast:40100 rev2\nLast: 40100 rev2\n", 0, 0, "", ""},
        // several "last:" lines: the later one wins, word by word
        {"later last: overrides", "last: 40100 rev2\nlast: 40200 rev9\n", 40200, 9, "", ""},
        {"invalid later words keep earlier values", "last: 40100 rev2\nlast: x rev\n", 40100, 2, "", ""},
        // line ends and blank lines
        {"CR LF", "\r\nlast: 40100 rev3\r\n\r\nchange a\r\n", 40100, 3, "", "a"},
        {"lone CR", "last: 40100 rev3\rchange a\rrev3 b", 40100, 3, "rev3 b", "a"},
        {"LF CR and blank runs", "\n\n\nchange a\n\r\n\rchange b\n\n", 0, 0, "", "a\nb"},
        // words: single spaces separate, nothing is skipped
        {"last: line beginning with a space", " last: 40100 rev2\n", 0, 0, "", ""},
        {"two spaces before the version", "last:  40100 rev2\n", 0, 0, "", ""},
        {"revision word shorter than three bytes", "last: 40100 r5\n", 40100, 0, "", ""},
        {"revision prefix is any three bytes", "last: 40100 xyz12\n", 40100, 12, "", ""},
        {"a tab is part of the word", "last: 40100\t rev2\n", 0, 2, "", ""},
        // numbers must be whole 32-bit integers
        {"not integers", "last: 4.1 revx\n", 0, 0, "", ""},
        {"signs", "last: +40100 rev-3\n", 40100, -3, "", ""},
        {"out of range", "last: 2147483648 rev99999999999\n", 0, 0, "", ""},
        {"trailing garbage", "last: 40100x rev2y\n", 0, 0, "", ""},
        // bodies that tell nothing
        {"empty body", "", 0, 0, "", ""},
        {"only line ends", "\r\n\n\r", 0, 0, "", ""},
        {"binary bytes", std::string("\0\xff\x80last: 1\n\x01 \x02", 14), 0, 0, "", ""},
        // control bytes in notes become spaces: a zero byte cannot cut the message, no escape reaches a
        // terminal; tab and bytes from 0x80 on stay
        {"NUL inside a note", std::string("change a\0b\n", 11), 0, 0, "", "a b"},
        {"NUL inside a revision note", std::string("rev7 a\0b\0\n", 10), 0, 0, "rev7 a b ", ""},
        {"escape sequences", "change \x1b[2J\x1b]0;title\x07x\nrev1 \x1b[31mred\x7f\n", 0, 0,
         "rev1  [31mred ", " [2J ]0;title x"},
        {"every control byte but tab",
         "change a\x01\x02\x03\x04\x05\x06\x07\x08\t\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
         "\x18\x19\x1a\x1b\x1c\x1d\x1e\x1fz\n",
         0, 0, "", "a" + std::string(8, ' ') + "\t" + std::string(20, ' ') + "z"},
        {"control bytes are made spaces after trimming", "change \x01 a \x02\n", 0, 0, "", "  a  "},
        {"UTF-8 and high bytes stay", "change \xc3\xa9\xc2\x9b\xff\n", 0, 0, "", "\xc3\xa9\xc2\x9b\xff"},
        {"control bytes in words that do not count stay out", "last:\x01 40100 rev2\n", 0, 0, "", ""},
    };
    for (const ParseCase& c : cases) {
        const SUpdateAnswer answer = parseUpdateAnswer(c.body);
        EXPECT_EQ(answer.latestVersionNb, c.version) << c.label;
        EXPECT_EQ(answer.latestRevisionNb, c.revision) << c.label;
        EXPECT_EQ(answer.revisionNotes, c.revisionNotes) << c.label;
        EXPECT_EQ(answer.changeNotes, c.changeNotes) << c.label;
        // the notes are written within their size: the terminator after them is untouched
        EXPECT_EQ(answer.revisionNotes.c_str()[answer.revisionNotes.size()], '\0') << c.label;
        EXPECT_EQ(answer.changeNotes.c_str()[answer.changeNotes.size()], '\0') << c.label;
    }
}

// The body with its bytes outside printable ASCII written as \xNN, for failure messages.
std::string visible(const std::string& body) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    // Unsigned, because where char is signed a byte from 0x80 on would be negative, and its
    // shifted value would index before the start of the digits.
    for (unsigned char c : body) {
        // The backslash is escaped as well, so that a \x in the output can only come from an
        // escaped byte.
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            // High half first: a line feed, 0x0a, gives digits[0] and digits[10], written \x0a.
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Answers put together at random from the pieces the grammar cares about: the three line kinds and words
// that look like them, numbers valid and not, single and double spaces, every mix of line ends, and bytes
// that are none of these.
std::string makeRandomAnswer(std::mt19937& random) {
    // The single space and the line feed are listed twice, which doubles their chance of being
    // picked, since without them few bodies would have separate words and lines.
    static const std::vector<std::string> pieces = {
        "last:",
        "last: ",
        "last:  ",
        "Last:",
        "last",
        "rev",
        "rev5",
        "rev ",
        "re",
        "revision ",
        "change",
        "change ",
        "change  ",
        "changes",
        "chang",
        "xyz",
        " ",
        " ",
        "  ",
        "\t",
        "\n",
        "\n",
        "\r",
        "\r\n",
        "\n\r",
        "\r\r\n\n",
        "0",
        "40100",
        "-3",
        "+7",
        "-",
        "+",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "99999999999",
        "4.1",
        "x",
        "ab",
        std::string("\0", 1),
        "\xff",
        "\x80",
    };
    // Zero pieces is possible, so the empty body comes up too.
    std::uniform_int_distribution<size_t> count(0, 24);
    // The distribution includes both its ends, hence the - 1; without it the index could run one
    // past the last piece.
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::string body;
    for (size_t n = count(random); n > 0; --n)
        body += pieces[pick(random)];
    return body;
}

TEST(UpdateAnswerTest, AgreesWithTheTextFunctionsThatDefineTheGrammar) {
    std::vector<std::string> bodies = {
        "last: 40100 rev2\nchange a\n",
        " last: 1 rev1",
        "last: 1",
        "last: 1 ",
        "last: 1 re",
        "last:",
        "last: ",
        "rev",
        "rev ",
        "rev  x ",
        "change",
        "change ",
        "change  x ",
        "change   ",
        "\r\r\nchange x\r",
        "a\nb\rc\r\nd\n\re",
        std::string("rev\0x\nlast:\0 1\0", 15),
    };
    std::mt19937 random(20261222);
    for (int i = 0; i < 20000; ++i)
        bodies.push_back(makeRandomAnswer(random));
    for (const std::string& body : bodies) {
        const SUpdateAnswer fast = parseUpdateAnswer(body);
        const SUpdateAnswer reference = parseUpdateAnswerByReference(body);
        ASSERT_EQ(fast.latestVersionNb, reference.latestVersionNb) << visible(body);
        ASSERT_EQ(fast.latestRevisionNb, reference.latestRevisionNb) << visible(body);
        ASSERT_EQ(fast.hasVersion, reference.hasVersion) << visible(body);
        ASSERT_EQ(fast.revisionNotes, reference.revisionNotes) << visible(body);
        ASSERT_EQ(fast.changeNotes, reference.changeNotes) << visible(body);
    }
}

TEST(UpdateAnswerTest, LargeAnswerOfShortLinesKeepsEveryLine) {
    // 1 MiB of short lines: every one of them is read (and quickly enough for a unit test run).
    std::string body;
    int lines = 0;
    // A line has 9 bytes, so the loop ends after 116509 lines, at 1048581 bytes.
    while (body.size() < 1024 * 1024) {
        body += "change x\n";
        ++lines;
    }
    // Placed last, so that the version is found only if the parser gets to the end of the body.
    body += "last: 40100 rev1\n";
    const SUpdateAnswer answer = parseUpdateAnswer(body);
    EXPECT_EQ(answer.latestVersionNb, 40100);
    // One "x" for each line and a line end between neighbours: n + (n - 1) = 2n - 1, here 233017
    // bytes.
    EXPECT_EQ(answer.changeNotes.size(), static_cast<size_t>(2 * lines - 1));
}

TEST(UpdateAnswerTest, VersionText) {
    // The parts are version / 10000, version / 100 % 100 and version % 100: 31000 gives 3, 310 %
    // 100 = 10 and 0. In C++ a remainder takes the sign of the dividend, so each part of -40102 is
    // negative.
    const struct {
        int version;
        const char* text;
    } cases[] = {
        {40000, "4.0.0"}, {40102, "4.1.2"}, {31000, "3.10.0"},
        {0, "0.0.0"},     {99, "0.0.99"},   {-40102, "-4.-1.-2"},  // parts truncate toward zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(getUpdateVersionString(c.version), c.text) << c.version;
}

TEST(UpdateAnswerTest, MessageForTheHost) {
    // Opens with an empty line and ends every message that is not empty.
    const std::string visit = "\n\nPlease visit https://maker.example to download the last Vesmara version.";
    const struct {
        const char* label;
        // Filled by position: version, revision, revision notes, change notes. Swapping the two
        // numbers or the two texts would still compile.
        SUpdateAnswer answer;
        int version;
        int revision;
        // Empty where there is nothing to tell. A higher version is announced with the change
        // notes alone; the same version with a higher revision is a bug fix, announced with the
        // revision notes alone. A lower version stays silent whatever its revision: 30600 rev9 is
        // no news to 40000 rev5. The comparison must be signed, since -1 taken as unsigned would
        // be 4294967295 and look new.
        std::string message;
    } cases[] = {
        {"new version",
         {40100, 2, "rev2 x", "a\nb"},
         40000,
         5,
         "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in that "
         "version:\na\nb" +
             visit},
        {"new version, lower revision does not matter",
         {40100, 0, "", ""},
         40000,
         9,
         "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in that "
         "version:\n" +
             visit},
        {"bug fix",
         {40000, 7, "rev7 fixed crash", "ignored"},
         40000,
         5,
         "A bug fix Vesmara version is available for download: Vesmara V4.0.0 rev7\n\nRevisions:\n"
         "rev7 fixed crash" +
             visit},
        {"same revision", {40000, 5, "rev5", "c"}, 40000, 5, ""},
        {"older version, newer revision", {30600, 9, "rev9", ""}, 40000, 5, ""},
        {"nothing known (host at 0.0.0 after a version mismatch)", {0, 0, "", ""}, 0, 0, ""},
        {"host 0.0.0 sees any real version as new",
         {40000, 0, "", "n"},
         0,
         0,
         "A new Vesmara version is available for download: Vesmara V4.0.0\n\nMain changes in that "
         "version:\nn" +
             visit},
        {"signed comparison", {-1, 0, "", ""}, 40000, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composeUpdateMessage(c.answer, c.version, c.revision, "https://maker.example"), c.message)
            << c.label;
}

// Neither text ends with a line end; whoever prints one has to add it.
TEST(UpdateAnswerTest, ConsoleTexts) {
    EXPECT_EQ(getUpToDateText(), "This Vesmara version is up-to-date.");
    EXPECT_EQ(getCheckFailedText("https://m.example"),
              "Failed checking whether this Vesmara version is up-to-date.\nPlease visit https://m.example"
              " to verify\nthat you are running the last Vesmara version.");
}

}  // namespace
