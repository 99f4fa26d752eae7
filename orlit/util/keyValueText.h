/// @file
/// Key-value texts: small sets of named values, nested to any depth, kept in one plain text.
///
/// A pair is a key, '{', a value and the matching '}'. The key is everything since the previous pair (or the
/// start of the text) up to the '{', the value everything between the braces; spaces (32 only) are removed at
/// both ends of each. Braces count by depth, so a value may hold pairs of its own; there is no escape. Text
/// after the last complete pair, and an opening brace that is never closed (with what follows it), are
/// ignored. At one level the first pair with a key counts; later ones are ignored by reading and dropped by
/// editing. Keys compare byte for byte.
///
/// A key path is keys joined by '@', the innermost first: "x@pos" is the pair x inside the value of pos. The
/// keys of a path are not trimmed. Lookups cut the path at every '@', so a leading, trailing or doubled '@'
/// makes an empty key, which names a pair whose key is empty. The editing operations take the key after the
/// last '@' as the outer key and go on inside it with the part before, as long as that part is not empty: a
/// trailing or doubled '@' makes an empty key there too, but a leading '@' stays with the innermost key,
/// which is then edited as the key after the '@' and written whole ("@a" replaces the pair a by a pair "@a").
///
/// The editing operations rewrite the levels they read in the normal form: pairs in order, each written
/// "key {value}", separated by one space, nothing before or after.
///   "size {3} color {red} pos {x {1} y {2}}"
/// No operation reports an error: unbalanced braces and stray text are simply not pairs. Every operation
/// works level by level without recursion, so texts nested to any depth are handled, and its cost grows
/// linearly with the length of the text and of the path. A null text or path counts as an empty one.
///
/// Threads: any thread, at any time; no state is kept.
#pragma once

#include <string>
#include <vector>

#include "orlit/orlitCoreExport.h"

namespace tt {

/// Cuts `text` at every `separator` and stores the pieces, empty ones included, in `words` (cleared first);
/// answers their number. An empty text gives no word.
///   ("a@b@", '@') -> "a", "b", "" (3);   ("abc", '@') -> "abc" (1);   ("", '@') -> 0
ORLIT_CORE_EXPORT int separateWords(const char* text, char separator, std::vector<std::string>& words);

/// Reads the pairs of the top level of `text` into `keys` and `values` (both cleared first) and answers the
/// number of pairs. Values are given as written, nested pairs included.
///   "size {3} color {red} pos {x {1} y {2}}" -> size, color, pos and 3, red, "x {1} y {2}"
///   "  a {1}   a {2} b{ 3 } junk g {x{y}} d {" -> a, b, "junk g" and 1, 3, "x{y}"
ORLIT_CORE_EXPORT int getAllKeyValuePairs(const char* text, std::vector<std::string>& keys,
                                          std::vector<std::string>& values);

/// Looks up the value at `path`. Answers true and writes `value` only when the pair exists with a non-empty
/// value; an empty path, an empty text, a missing key or an empty value answer false and leave `value` alone.
///   ("x@pos", "size {3} pos {x {1} y {2}}") -> "1";   ("pos@x", ...) -> false
ORLIT_CORE_EXPORT bool getValueOfKey(const char* path, const char* text, std::string& value);

/// Appends "key {value}" to `text`, after one space when the text is not empty; nothing is checked or
/// trimmed.
///   ("a {1}", "b", "2") -> "a {1} b {2}"
ORLIT_CORE_EXPORT void appendKeyValuePair(std::string& text, const std::string& key,
                                          const std::string& value);

/// The text of the pairs keys[i] {values[i]}, in list order. A key without a value of the same index (a value
/// list shorter than the key list) gets an empty value.
///   ({a, b}, {1, ""}) -> "a {1} b {}"
ORLIT_CORE_EXPORT std::string generateKeyValuePairs(const std::vector<std::string>& keys,
                                                    const std::vector<std::string>& values);

/// Sets the value at `path` to `value`: the pair at the path is removed, pairs whose values are empty are
/// removed at every level, and then the pair is written anew at the end of its level, each outer pair of
/// the path moving to the end of its own level. The new value is written unchanged, also when empty.
///   ("color", "blue", "size {3} color {red} pos {x {1}}") -> "size {3} pos {x {1}} color {blue}"
///   ("z@pos", "5", "size {3} pos {x {1}}") -> "size {3} pos {x {1} z {5}}"
ORLIT_CORE_EXPORT void insertKeyAndValue(const char* path, const char* value, std::string& text);

/// Removes the pair at `path`, then every pair whose value is empty (or holds only such pairs), at every
/// level; the outer pairs of the path move to the end of their levels. A text without any pair becomes empty.
///   ("x@pos", "pos {x {1} y {2}} size {3}") -> "size {3} pos {y {2}}"
///   ("a", "a {1} b {} g {d {}} e {f}") -> "e {f}"
ORLIT_CORE_EXPORT void removeKeyAndValue(const char* path, std::string& text);

}  // namespace tt
