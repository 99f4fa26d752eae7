// The steps of the two key-value editing operations (orlit/util/keyValueText.h), for the library itself and
// its tests; not installed. insertKeyAndValue is _removeKeyAndValue, _removeKeysWithEmptyValues, then
// _insertKeyAndValue; removeKeyAndValue the first two. Any thread may call them, each on a text of its own.
#pragma once

#include <string>

namespace tt {

// Removes the pair at `path` and rewrites, in normal form, the levels along the path; each outer pair of the
// path is written at the end of its level, with an empty value when it did not exist. An empty text stays.
void _removeKeyAndValue(const char* path, std::string& text);

// Removes, at every level, the pairs whose values are empty once so cleaned, and writes every level in normal
// form. A text that holds no pair is left unchanged.   "note only" -> "note only"
void _removeKeysWithEmptyValues(std::string& text);

// Writes the levels along `path` in normal form with the pair at the path last, holding `value`; the pair
// is added when missing, and its earlier value is dropped.
void _insertKeyAndValue(const char* path, const char* value, std::string& text);

}  // namespace tt
