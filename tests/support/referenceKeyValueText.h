// A literal, recursive rendering of the key-value text algorithms, step by step as they are described
// (copying remainders, searching the key lists, recursing once per level and per path key). It is slow and
// recurses as deep as the text nests, so it serves only as the independent reference for short texts in the
// tests and fuzz targets.
#pragma once

#include <string>
#include <vector>

namespace reference {

// Strips the space character alone, so tabs and line breaks at the ends stay part of a key or
// value. A string of nothing but spaces becomes empty.
inline void trim(std::string& s) {
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

// In a non-empty text, n separators give n + 1 words, empty ones included: "a@@b" gives "a", ""
// and "b".
inline int separateWords(const std::string& text, char separator, std::vector<std::string>& words) {
    words.clear();
    if (text.empty())
        return 0;
    std::string word;
    for (char ch : text) {
        if (ch == separator) {
            words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    words.push_back(word);
    return static_cast<int>(words.size());
}

// Each round takes the first '{', walks to its matching '}' and goes on behind it, so nested pairs
// stay unparsed inside the value. "a {1} b {c {2}} a {3}" gives a = "1" and b = "c {2}", as the
// first of two equal keys wins. An unclosed '{' ends the search but keeps the pairs found before
// it.
inline int getAllKeyValuePairs(const std::string& text, std::vector<std::string>& keys,
                               std::vector<std::string>& values) {
    keys.clear();
    values.clear();
    std::string rest = text;
    for (;;) {
        const std::size_t open = rest.find('{');
        if (open == std::string::npos || open + 1 >= rest.size())
            break;
        int depth = 1;
        std::size_t close = std::string::npos;
        for (std::size_t i = open + 1; i < rest.size(); ++i) {
            if (rest[i] == '{')
                ++depth;
            if (rest[i] == '}')
                --depth;
            if (depth == 0) {
                close = i;
                break;
            }
        }
        if (close == std::string::npos)
            break;
        std::string key = rest.substr(0, open);
        std::string value = rest.substr(open + 1, close - open - 1);
        trim(key);
        trim(value);
        bool known = false;
        for (const std::string& k : keys)
            known = known || k == key;
        if (!known) {
            keys.push_back(key);
            values.push_back(value);
        }
        rest = rest.substr(close + 1);
    }
    return static_cast<int>(keys.size());
}

// A path names its innermost key first, so the words are walked from the last one: for "b@a" in "a
// {b {1}}", a gives "b {1}" and then b gives "1". When the answer is false, `value` keeps what it
// held.
inline bool getValueOfKey(const std::string& path, const std::string& text, std::string& value) {
    std::vector<std::string> words;
    if (separateWords(path, '@', words) == 0 || text.empty())
        return false;
    std::string current = text;
    for (std::size_t j = words.size(); j-- > 0;) {
        std::vector<std::string> keys, values;
        getAllKeyValuePairs(current, keys, values);
        std::string next;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == words[j]) {
                next = values[i];
                break;
            }
        current = next;
        // A missing key leaves `next` empty, so it ends here just like a key whose value is empty.
        if (current.empty())
            return false;
    }
    value = current;
    return true;
}

inline void appendKeyValuePair(std::string& text, const std::string& key, const std::string& value) {
    if (!text.empty())
        text += ' ';
    text += key + " {" + value + "}";
}

// The part after the last '@' is the outermost key: "c@b@a" gives outer "a" and inner "c@b". An
// empty inner tells the callers that they have reached the level to change.
inline void splitPath(const std::string& path, std::string& outer, std::string& inner) {
    const std::size_t at = path.rfind('@');
    if (at == std::string::npos) {
        outer = path;
        inner.clear();
    } else {
        outer = path.substr(at + 1);
        inner = path.substr(0, at);
    }
}

inline void _removeKeyAndValue(const std::string& path, std::string& text) {
    if (text.empty())
        return;
    std::string outer, inner;
    splitPath(path, outer, inner);
    std::vector<std::string> keys, values;
    getAllKeyValuePairs(text, keys, values);
    // The text is rebuilt from the parsed pairs, which also drops repeated keys and whatever
    // follows the last complete pair.
    text.clear();
    std::string kept;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != outer)
            appendKeyValuePair(text, keys[i], values[i]);
        else
            kept = values[i];
    }
    if (!inner.empty()) {
        _removeKeyAndValue(inner, kept);
        // The outer key moves to the end and is written even if nothing is left in it or it was
        // never there: removing "b@a" from "d {3}" gives "d {3} a {}". The public functions clear
        // such leftovers with _removeKeysWithEmptyValues.
        appendKeyValuePair(text, outer, kept);
    }
}

inline void _removeKeysWithEmptyValues(std::string& text) {
    std::vector<std::string> keys, values;
    // A text without pairs is a plain value and stays as it is; this ends the recursion.
    if (text.empty() || getAllKeyValuePairs(text, keys, values) == 0)
        return;
    text.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The value is cleaned before it is tested, so a key whose children all vanish goes too:
        // "a {b {}} c {1}" becomes "c {1}".
        _removeKeysWithEmptyValues(values[i]);
        if (!values[i].empty())
            appendKeyValuePair(text, keys[i], values[i]);
    }
}

inline void _insertKeyAndValue(const std::string& path, const std::string& value, std::string& text) {
    std::string outer, inner;
    splitPath(path, outer, inner);
    std::vector<std::string> keys, values;
    getAllKeyValuePairs(text, keys, values);
    text.clear();
    std::string kept;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != outer)
            appendKeyValuePair(text, keys[i], values[i]);
        else
            kept = values[i];
    }
    if (!inner.empty()) {
        _insertKeyAndValue(inner, value, kept);
        // Inserting "1" at "b@a" into "a {c {2}} d {3}" gives "d {3} a {c {2} b {1}}": siblings
        // survive in `kept`, and the changed key comes last on its level.
        appendKeyValuePair(text, outer, kept);
    } else {
        appendKeyValuePair(text, path, value);
    }
}

inline void removeKeyAndValue(const std::string& path, std::string& text) {
    _removeKeyAndValue(path, text);
    _removeKeysWithEmptyValues(text);
}

inline void insertKeyAndValue(const std::string& path, const std::string& value, std::string& text) {
    _removeKeyAndValue(path, text);
    _removeKeysWithEmptyValues(text);
    // The insertion must follow the clean-up, or a pair inserted with an empty value would be
    // removed again.
    _insertKeyAndValue(path, value, text);
}

}  // namespace reference
