/// @file
/// CTTUtil: the host family's text helpers, as a class of static members only.
///
/// The class is never instantiated and keeps no state but one flag (see below). Texts are byte strings; the
/// only bytes treated specially are the space (32), the line feed (10), the carriage return (13), the comma
/// (44) and the capital letters 'A' to 'Z'. Functions that take a text by non-const reference and extract
/// from it consume it: what they hand back is removed from the front of the caller's string, with the
/// separator described for each. No function reports an error; an extraction from an empty text answers false
/// with an empty output.
///
/// Several of these names also exist in namespace tt with different rules (tt:: skips leading spaces and tabs
/// and leaves the separator in the line; CTTUtil:: does neither). They are separate functions on purpose;
/// where the rules agree (the comma word, the space trimming) both call one implementation.
///
/// The byte utilities (light encodings, the CRC, raw copies, base64 and the unique strings) are defined in
/// orlit/util/lightEncoding.cpp. The only state of the class is the flag that records that the readable
/// unique strings have seeded the C library's random generator.
///
/// Threads: any thread. The unique strings read VDateTime's shared timer, whose first use must complete
/// before another thread uses it (orlit/platform/vDateTime.h); their seeding happens once in any case.
#pragma once

#include <cstdint>
#include <string>

#include "orlit/orlitCoreExport.h"

/// The host family's text and byte helpers, as static members; the class cannot be instantiated.
class ORLIT_CORE_EXPORT CTTUtil {
public:
    CTTUtil() = delete;

    // ---- Lines and words -------------------------------------------------------------------------------

    /// Takes the next non-blank line off the front of `text`. Line feeds and carriage returns at both ends of
    /// the text are dropped first; the line ends at the first LF or CR (so CR LF, LF CR, LF and CR all end a
    /// line), and every LF and CR after it is removed from the text too. Spaces stay in the line. Answers
    /// true when the line is not empty; once the text is used up, answers false with an empty line.
    ///   text "\r\n\r\nfirst\r\n\r\nsecond\n": "first" (true), "second" (true), "" (false);
    ///   text "" at the end
    static bool extractLine(std::string& text, std::string& line);

    /// Moves characters from the front of `line` into `word` up to the first space (32) and removes exactly
    /// that one space. Leading spaces are not skipped and runs are not merged; tabs do not separate.
    ///   line "x y z": word "x", line "y z";   line " a": word "" (false), line "a"
    static bool extractSpaceSeparatedWord(std::string& line, std::string& word);

    /// As extractSpaceSeparatedWord, with the comma (44) as the separator.
    ///   line "a,,b": word "a", line ",b";   line ",b": word "" (false), line "b"
    static bool extractCommaSeparatedWord(std::string& line, std::string& word);

    // ---- Trimming, widths and joining -----------------------------------------------------------------

    /// Removes spaces (32 only; tabs and line ends stay) from both ends; answers true when text is left.
    ///   "  a b  " -> "a b" (true);   "\ta " -> "\ta" (true);   "   " -> "" (false)
    static bool removeSpacesAtBeginningAndEnd(std::string& text);

    /// The text left-aligned in exactly `width` characters: padded with spaces on the right or cut on the
    /// right. A negative width counts as 0 and gives the empty text.
    ///   getAdjustedString("abc", 5) == "abc  ";   getAdjustedString("abcdef", 4) == "abcd"
    static std::string getAdjustedString(const std::string& text, int width);

    /// Joins up to eight zero-terminated pieces in order, stopping at the first null pointer: pieces after it
    /// are never read. A null first piece gives the empty text.
    ///   getFormattedString("a", "b", nullptr, "c") == "ab"
    static std::string getFormattedString(const char* p1 = nullptr, const char* p2 = nullptr,
                                          const char* p3 = nullptr, const char* p4 = nullptr,
                                          const char* p5 = nullptr, const char* p6 = nullptr,
                                          const char* p7 = nullptr, const char* p8 = nullptr);

    /// printf-style formatting with the C library's conversion rules and no limit on the result's length
    /// (other than the C library's own: a result longer than INT_MAX characters cannot be formatted). When
    /// the formatter itself fails (a negative count, e.g. for a wide character it cannot encode), the buffer
    /// is doubled and the formatting retried up to a buffer of 16 MiB; a formatter that still fails then
    /// gives the empty text.
    ///   formatString("%d-%s", 7, "x") == "7-x"
    static std::string formatString(std::string format, ...);

    // ---- Searching and replacing ------------------------------------------------------------------------

    /// Replaces occurrences of `word` (exact, case-sensitive bytes) by `replacement` and answers the number
    /// of replacements made; 0 leaves the line untouched.
    ///
    /// The search runs from the start of the line; after each replacement at position p it resumes at p + 1,
    /// one character into the replacement just inserted. The replacement's own text is therefore rescanned,
    /// and where the replacement is empty the character after a removed occurrence is never the start of a
    /// match:   replaceWordInLine("x=1, x=2", "x", "y") == 2, line "y=1, y=2"
    ///          replaceWordInLine("a  b", " ", "") == 1, line "a b"
    ///
    /// Two kinds of call would make that search go on forever; they are defined as follows.
    ///  - An occurrence lying wholly inside the replacement just inserted (possible only when the
    ///    replacement contains the word other than at its first character, e.g. word "a", replacement "ba")
    ///    is never taken: every replacement must remove at least one character of the line as it stood
    ///    before that replacement's insertion. So ("a", "a", "ba") gives "ba" and 1, and ("aa", "a", "aa")
    ///    gives "aaaa" and 2. Whenever the replacement does not contain the word beyond its first character,
    ///    no such occurrence can exist, so this rule changes nothing for the calls that end anyway.
    ///  - An empty word: with an empty replacement the search ends by itself, after finding the empty word at
    ///    every position, so the line stays unchanged and the answer is line.size() + 1; with a non-empty
    ///    replacement an empty word replaces nothing and the answer is 0.
    /// The work is linear in the length of the line plus the length of the result.
    static int replaceWordInLine(std::string& line, const std::string& word, const std::string& replacement);

    // ---- Numbers and case -------------------------------------------------------------------------------

    /// Decimal text of a signed value: '-' for negatives, no '+', no leading zeros, no grouping.
    ///   intToString(-2147483648) == "-2147483648"
    static std::string intToString(int value);

    /// Decimal text of an unsigned 32-bit value.
    ///   dwordToString(4294967295u) == "4294967295"
    static std::string dwordToString(std::uint32_t value);

    /// Copy of a zero-terminated text with the letters 'A' to 'Z' lowered; every other byte (above 127 too)
    /// is copied unchanged and no locale is consulted. A null pointer gives the empty text.
    ///   getLowerCaseString("AbC-Z") == "abc-z"
    static std::string getLowerCaseString(const char* text);

    // ---- Colours ----------------------------------------------------------------------------------------

    /// Multiplies each component by 0.675 (single precision).
    ///   (1, 1, 1) -> (0.675, 0.675, 0.675)
    static void scaleLightDown_(float& r, float& g, float& b);
    /// Multiplies each of the three components at `rgb` by 0.675 (single precision).
    static void scaleLightDown_(float* rgb);

    /// Scales a colour by f = min(1 / m, 1.5), m being its largest component: a colour brighter than 1 comes
    /// down to 1, a dim one is brightened by at most 1.5. A colour whose largest component is zero stays as
    /// it is (factor 1.5).   (2, 1, 0) -> (1, 0.5, 0);   (0.2, 0.4, 0.1) -> (0.3, 0.6, 0.15)
    static void scaleColorUp_(float& r, float& g, float& b);
    /// Scales the colour of the three components at `rgb`, as the three-argument form does.
    static void scaleColorUp_(float* rgb);

    // ---- Light encodings ----------------------------------------------------------------------------------

    /// Rotates every byte by four bits and combines it by exclusive or with the low 8 bits of its position;
    /// lightBinaryDecode undoes it. A length of 0 or less changes nothing.
    ///   byte 0x12 at position 0 -> 0x21;  at position 1 -> 0x20
    static void lightBinaryEncode(char* data, int length);
    /// Undoes lightBinaryEncode in place; a length of 0 or less changes nothing.
    static void lightBinaryDecode(char* data, int length);

    /// Each byte at position i as (byte + i) modulo 256 in two upper-case hexadecimal digits.
    ///   getLightEncodedString("abc") == "616365"
    static std::string getLightEncodedString(const std::string& text);

    /// Undoes getLightEncodedString, pair by pair; any character is accepted and gives what the arithmetic
    /// gives (no error), and a last unpaired character is ignored.   "616365" -> "abc";  "6" -> ""
    static std::string getLightDecodedString(const std::string& text);

    // ---- CRC and raw copies -------------------------------------------------------------------------------

    /// CRC-16/XMODEM: polynomial 0x1021, initial value 0, most significant bit first, no reflection, no final
    /// exclusive or. A length below 1 gives 0.   getCRC("123456789") == 0x31C3
    static std::uint16_t getCRC(const char* data, int length);
    /// The CRC-16/XMODEM of every byte of `text`, zero bytes included; "" gives 0.
    static std::uint16_t getCRC(const std::string& text);

    /// The `length` bytes at data + start, zero bytes included; a length below 1 gives the empty text.
    static std::string dataToString(const char* data, int start, int length);

    /// Copies every byte of `text` to data + start onwards, without a terminating zero; the caller provides
    /// the room.
    static void stringToData(const std::string& text, char* data, int start);

    // ---- Base64 -------------------------------------------------------------------------------------------

    /// base64_encode (orlit/util/base64.h) over a string.
    ///   encode64("M") == "TQ=="
    static std::string encode64(const std::string& data);
    /// base64_decode (orlit/util/base64.h) over a string.
    ///   decode64("TQ==") == "M"
    static std::string decode64(const std::string& text);

    // ---- Unique strings -----------------------------------------------------------------------------------

    /// 16 arbitrary bytes (zero bytes possible) from the C library's rand() and the two clocks of VDateTime;
    /// the random generator is not seeded here.
    static std::string generateUniqueString();

    /// 16 characters from 0-9 and A-F, from rand(). The first call in the process seeds the generator with
    /// VDateTime::getTimeInMs() + VDateTime::getSecondsSince1970(); later calls do not seed again.
    static std::string generateUniqueReadableString();
};
