/// @file
/// Names and words: the tt functions that clean and cut lines of text and that apply the object-naming rules.
///
/// Line functions strip comments and spaces and take words off the front of a line. Name functions read and
/// change a name's suffix number, written after a '#' (the dash form, "Cube#2") or directly after the name
/// (the no-dash form, "Cube2"), reduce names to a safe character set and derive the alternative name, which
/// holds only letters, digits and underscores.
///
/// Text is handled byte by byte and character classes are ASCII. The functions keep no state and report no
/// errors: empty input gives empty output or false. Functions that take a line by non-const reference and
/// extract from it consume what they return.
///
/// These differ on purpose from the CTTUtil functions of the same names: tt::extractSpaceSeparatedWord skips
/// leading spaces and tabs, splits at a space or a tab, and leaves the separator in the line.
///
/// Threads: any thread, at any time; no state is kept.
#pragma once

#include <string>
#include <vector>

#include "orlit/orlitCoreExport.h"

namespace tt {

// ---- Lines ----------------------------------------------------------------------------------------------

/// The prefix, the text and the suffix joined; a null prefix or suffix counts as empty.
///   decorateString("[", "a", "]") == "[a]"
ORLIT_CORE_EXPORT std::string decorateString(const char* prefix, std::string text, const char* suffix);

/// Erases everything from the first "//" to the end of the line; quotes are not considered and what stands
/// before the slashes, trailing spaces included, stays.   "a = 1 // note" -> "a = 1 "
ORLIT_CORE_EXPORT void removeComments(std::string& line);

/// Removes spaces (32 only) from both ends; answers true when text is left.
///   "\ta " -> "\ta" (true)
ORLIT_CORE_EXPORT bool removeSpacesAtBeginningAndEnd(std::string& text);

/// Removes spaces and line feeds from both ends (carriage returns and tabs stay); answers true when text is
/// left.   "\n a\r \n" -> "a\r" (true)
ORLIT_CORE_EXPORT bool removeSpacesAndEmptyLinesAtBeginningAndEnd(std::string& text);

// ---- Words ----------------------------------------------------------------------------------------------

/// Skips spaces and tabs at the front of `line`, then moves characters into `word` up to the next space or
/// tab, which stays in the line. Answers true when the word is not empty.
///   "  alpha beta": word "alpha", line " beta"; then "beta", line ""; then false
/// Each call moves the rest of the line to its front, so a loop that takes every word of a text this way is
/// quadratic in the text's length: 800 kB of 8-byte words took 0.44 s and 1.6 MB took 1.83 s (four times
/// as long for twice the text; splitSpaceSeparatedWords takes the 800 kB in 5 ms). To take all the words,
/// use splitSpaceSeparatedWords, which gives the same words in one pass.
ORLIT_CORE_EXPORT bool extractSpaceSeparatedWord(std::string& line, std::string& word);

/// Every word of `line`, in order, as a loop over extractSpaceSeparatedWord would take them (words are
/// separated by runs of spaces and tabs; there is no quoting), in time linear in the length of `line`.
///   splitSpaceSeparatedWords(" -a  -b\t\"x y\"") == {"-a", "-b", "\"x", "y\""}
ORLIT_CORE_EXPORT std::vector<std::string> splitSpaceSeparatedWords(const std::string& line);

/// As extractSpaceSeparatedWord, but a space or tab inside an open group belongs to the word. Each flag
/// enables one kind of group: apostrophes, double quotes, parentheses, braces, square brackets. The open
/// groups form a stack: a quote character closes the group on top if it is of its kind and opens a new
/// one otherwise; a closing bracket closes the top group only if it is its own kind, and is ignored else.
/// The group characters stay in the word; a group still open at the end of the line ends the word.
///   ("f(a b) c", parentheses) gives "f(a b)"
///   ("run \"my file\" now", double quotes) gives "run", "\"my file\"", "now"
ORLIT_CORE_EXPORT bool extractSpaceSeparatedWord2(std::string& line, std::string& word, bool apostrophes,
                                                  bool quotes, bool parentheses, bool braces, bool brackets);

/// Moves characters into `word` up to the first comma and removes that comma; spaces are kept. Answers true
/// when the word is not empty (an empty field gives false and its comma is consumed).
///   "a,,b": "a" (true), "" (false), "b" (true)
ORLIT_CORE_EXPORT bool extractCommaSeparatedWord(std::string& line, std::string& word);

// ---- Object names ---------------------------------------------------------------------------------------
//
//   name      suffix number      without suffix     new name +1        new name -1
//             dash / no-dash     dash / no-dash     dash / no-dash     dash / no-dash
//   Cube      -1 / -1            Cube / Cube        Cube#0 / Cube0     Cube / Cube
//   Cube#9    9 / 9              Cube / Cube#       Cube#10 / Cube#10  Cube#8 / Cube#8
//   Cube12    -1 / 12            Cube12 / Cube      Cube12#0 / Cube13  Cube12 / Cube11
//   Cube#007  7 / 7              Cube / Cube#       Cube#8 / Cube#8    Cube#6 / Cube#6
//   Cube#     -1 / -1            Cube / Cube#       Cube#0 / Cube#0    Cube / Cube#

/// The decimal value of the digits ending the name: in the dash form only when a '#' precedes them, in the
/// no-dash form whatever precedes them; -1 when there is no such number. Leading zeros are allowed. A digit
/// run whose value does not fit an int is not a suffix number names carry and also gives -1.
/// A null or empty name gives -1.
ORLIT_CORE_EXPORT int getNameSuffixNumber(const char* name, bool dash);

/// The name without its suffix number. The no-dash form drops the trailing digits. The dash form drops
/// "#digits", or a lone '#' at the end, and otherwise keeps the whole name. A null name gives "".
///   ("12", dash) == "12";  ("12", no dash) == ""
ORLIT_CORE_EXPORT std::string getNameWithoutSuffixNumber(const char* name, bool dash);

/// The name with its suffix number changed by `increment`: the base in dash form, '#', and the new number in
/// plain decimal; the base alone when the new number is negative. The arithmetic does not wrap: a new number
/// beyond the int range is written with all its digits.   generateNewName_dash("") == "#0"
ORLIT_CORE_EXPORT std::string generateNewName_dash(const std::string& name);
/// The name with its suffix number in dash form changed by `increment`, as the one-argument form changes it
/// by 1.
ORLIT_CORE_EXPORT std::string generateNewName_dash(const std::string& name, int increment);

/// As generateNewName_dash in the no-dash form: the base followed directly by the new number.
///   generateNewName_noDash("Cube12") == "Cube13";  generateNewName_noDash("") == "0"
ORLIT_CORE_EXPORT std::string generateNewName_noDash(const std::string& name);
/// The name with its suffix number in no-dash form changed by `increment`.
ORLIT_CORE_EXPORT std::string generateNewName_noDash(const std::string& name, int increment);

/// Replaces by '_' every byte that is not a legal object-name character (a-z, A-Z, 0-9, '(', ')', '_').
/// With `keepHash`, the first '#' survives if it starts a valid suffix: it is neither the first nor the last
/// character, only digits follow it, and they do not start with '0' unless that '0' is alone. Answers true
/// when a character was replaced.
///   "my cube-2(a)#3" -> "my_cube_2(a)#3";  "Cube#01" -> "Cube_01";  "a#1#2" -> "a_1_2"
ORLIT_CORE_EXPORT bool removeIllegalCharacters(std::string& name, bool keepHash);

/// Replaces by '_' every byte outside a-z, A-Z, 0-9 and '_'; answers true when one was replaced.
ORLIT_CORE_EXPORT bool removeAltNameIllegalCharacters(std::string& text);

/// The alternative name: '#', '-', '(' and ')' become "_HASHMARK_", "_MINUSMARK_", "_OPARENTHESISMARK_" and
/// "_CPARENTHESISMARK_", then every other illegal byte becomes '_'.
///   "arm-link(2)#0" -> "arm_MINUSMARK_link_OPARENTHESISMARK_2_CPARENTHESISMARK__HASHMARK_0"
ORLIT_CORE_EXPORT std::string getObjectAltNameFromObjectName(const std::string& name);

/// The text with every byte passed through the C library's toupper (upper) or tolower.
///   ("Cube#1", true) == "CUBE#1"
ORLIT_CORE_EXPORT std::string getLowerUpperCaseString(std::string text, bool upper);

}  // namespace tt
