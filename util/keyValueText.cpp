#include "util/keyValueText.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <unordered_set>

// Every operation first indexes the braces of its text in one pass: the positions of all '{' in order,
// each with its matching '}' and the ordinal of the first '{' after that match. Reading one level then
// jumps over the values of its pairs instead of scanning them, so a level costs the length of its keys, and
// a whole text of any depth costs its length once. Nested levels are visited with explicit work lists,
// never by recursion.

namespace {

constexpr std::size_t npos = std::string::npos;

struct Brace {
    std::size_t open;
    std::size_t close;  // npos when the brace is never closed
    std::size_t after;  // ordinal of the first '{' after `close`
};

class BraceIndex {
public:
    explicit BraceIndex(std::string_view text) {
        std::vector<std::size_t> openOrdinals;
        const char* const data = text.data();
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char ch = data[i];
            if (ch == '{') {
                openOrdinals.push_back(_braces.size());
                _braces.push_back(Brace{i, npos, npos});
            } else if (ch == '}' && !openOrdinals.empty()) {
                // A '}' with no open brace can stand only in a top-level key, where it is a plain character.
                Brace& b = _braces[openOrdinals.back()];
                openOrdinals.pop_back();
                b.close = i;
                b.after = _braces.size();
            }
        }
    }
    std::size_t count() const { return _braces.size(); }
    const Brace& operator[](std::size_t ordinal) const { return _braces[ordinal]; }

private:
    std::vector<Brace> _braces;
};

// A range of the text: [begin, end), and the ordinal of the first '{' at or after `begin`.
struct Range {
    std::size_t begin;
    std::size_t end;
    std::size_t firstBrace;
    bool empty() const { return begin == end; }
};

struct Pair {
    std::string_view key;
    Range value;
};

void trimSpaces(const char* data, std::size_t& begin, std::size_t& end) {
    while (begin < end && data[begin] == ' ')
        ++begin;
    while (end > begin && data[end - 1] == ' ')
        --end;
}

// Calls `visit(pair)` for every pair of the level `range`, in order, skipping pairs whose key already came
// at this level (unless `allPairs`, for a caller that stops at the first pair of a key anyway); `visit`
// answers false to stop early.
template <typename Visit>
void forEachPair(std::string_view text, const BraceIndex& index, Range range, Visit visit,
                 bool allPairs = false) {
    const char* const data = text.data();
    std::size_t pos = range.begin;
    std::size_t ordinal = range.firstBrace;
    // Levels are short as a rule: their keys are compared directly until there are many of them.
    constexpr std::size_t directLimit = 16;
    std::vector<std::string_view> seen;
    std::unordered_set<std::string_view> seenSet;
    auto alreadySeen = [&](std::string_view key) {
        if (seenSet.empty() && seen.size() < directLimit) {
            for (const std::string_view& k : seen)
                if (k == key)
                    return true;
            seen.push_back(key);
            return false;
        }
        if (seenSet.empty())
            seenSet.insert(seen.begin(), seen.end());
        return !seenSet.insert(key).second;
    };
    while (ordinal < index.count() && index[ordinal].open < range.end) {
        const Brace& b = index[ordinal];
        if (b.close == npos)
            return;
        std::size_t keyBegin = pos;
        std::size_t keyEnd = b.open;
        trimSpaces(data, keyBegin, keyEnd);
        std::size_t valueBegin = b.open + 1;
        std::size_t valueEnd = b.close;
        trimSpaces(data, valueBegin, valueEnd);
        const std::string_view key(data + keyBegin, keyEnd - keyBegin);
        const bool repeated = !allPairs && alreadySeen(key);
        if (!repeated && !visit(Pair{key, Range{valueBegin, valueEnd, ordinal + 1}}))
            return;
        pos = b.close + 1;
        ordinal = b.after;
    }
}

std::string_view viewOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// An editing path, split as the editing steps split it: the outer key is the part after the last '@' and
// the inner path the part before it, level after level while the inner path is not empty. `keys` holds the
// outer keys from the outermost level inwards; `last` is the path that remains at the innermost level,
// which is its outer key, or that key after one '@' when the path starts with '@' (so "@a" names the key "a"
// and is written as the key "@a").
struct EditingPath {
    std::vector<std::string_view> keys;
    std::string_view last;
};

EditingPath editingPath(std::string_view path) {
    EditingPath split;
    std::size_t end = path.size();
    for (;;) {
        const std::size_t at = end == 0 ? std::string_view::npos : path.rfind('@', end - 1);
        if (at == std::string_view::npos) {
            split.keys.push_back(path.substr(0, end));
            split.last = path.substr(0, end);
            return split;
        }
        split.keys.push_back(path.substr(at + 1, end - at - 1));
        if (at == 0) {
            split.last = path.substr(0, end);
            return split;
        }
        end = at;
    }
}

void appendPair(std::string& out, std::string_view key, std::string_view value) {
    if (!out.empty())
        out += ' ';
    out.append(key.data(), key.size());
    out += " {";
    out.append(value.data(), value.size());
    out += '}';
}

// The two editing steps walk the path from its outer key inwards. At each level they write the level's other
// pairs in normal form, then open the pair of the path's key and go on inside its old value; the pairs of the
// path are closed together at the end. `insert` selects _insertKeyAndValue (the innermost pair is written
// with the new value) over _removeKeyAndValue (it is left out, and an empty level ends the walk).
std::string editAlongPath(std::string_view path, std::string_view text, bool insert, std::string_view value) {
    const EditingPath split = editingPath(path);
    const std::vector<std::string_view>& keys = split.keys;
    const BraceIndex index(text);
    std::string out;
    out.reserve(text.size() + path.size() + value.size() + 8);
    std::size_t opened = 0;
    Range level{0, text.size(), 0};
    for (std::size_t j = 0; j < keys.size(); ++j) {
        if (!insert && level.empty())
            break;
        const std::string_view key = keys[j];
        const std::size_t levelStart = out.size();
        Range kept{0, 0, index.count()};
        forEachPair(text, index, level, [&](const Pair& p) {
            if (p.key == key) {
                kept = p.value;
            } else {
                if (out.size() > levelStart)
                    out += ' ';
                out.append(p.key.data(), p.key.size());
                out += " {";
                out.append(text.data() + p.value.begin, p.value.end - p.value.begin);
                out += '}';
            }
            return true;
        });
        if (j + 1 == keys.size()) {
            if (insert) {
                if (out.size() > levelStart)
                    out += ' ';
                out.append(split.last.data(), split.last.size());
                out += " {";
                out.append(value.data(), value.size());
                out += '}';
            }
            break;
        }
        if (out.size() > levelStart)
            out += ' ';
        out.append(key.data(), key.size());
        out += " {";
        ++opened;
        level = kept;
    }
    out.append(opened, '}');
    return out;
}

// _removeKeysWithEmptyValues over the whole text: the pairs of all levels are collected breadth first, so
// that the pairs of one level lie side by side and every pair comes after the pair that holds it; whether a
// pair stays is then decided from the innermost pairs outwards, and the kept pairs are written depth first
// with an explicit stack.
struct Node {
    std::string_view key;
    Range value;
    std::size_t childBegin;
    std::size_t childEnd;
    bool keep;
};

bool tidy(std::string_view text, std::string& out) {
    const BraceIndex index(text);
    std::vector<Node> nodes;
    auto collect = [&](Range level) {
        forEachPair(text, index, level, [&](const Pair& p) {
            nodes.push_back(Node{p.key, p.value, 0, 0, false});
            return true;
        });
    };
    collect(Range{0, text.size(), 0});
    const std::size_t topCount = nodes.size();
    if (topCount == 0)
        return false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Range value = nodes[i].value;
        const std::size_t begin = nodes.size();
        // A value holds a pair exactly when a '{' lies inside it: within a value every brace is matched.
        if (value.firstBrace < index.count() && index[value.firstBrace].open < value.end)
            collect(value);
        nodes[i].childBegin = begin;
        nodes[i].childEnd = nodes.size();
    }
    for (std::size_t i = nodes.size(); i-- > 0;) {
        Node& n = nodes[i];
        if (n.childBegin == n.childEnd) {
            n.keep = !n.value.empty();
        } else {
            for (std::size_t c = n.childBegin; c < n.childEnd && !n.keep; ++c)
                n.keep = nodes[c].keep;
        }
    }

    out.clear();
    out.reserve(text.size());
    struct Frame {
        std::size_t next;
        std::size_t end;
        bool wrote;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{0, topCount, false});
    while (!stack.empty()) {
        Frame& f = stack.back();
        while (f.next < f.end && !nodes[f.next].keep)
            ++f.next;
        if (f.next == f.end) {
            stack.pop_back();
            if (!stack.empty())
                out += '}';
            continue;
        }
        const Node& n = nodes[f.next++];
        if (f.wrote)
            out += ' ';
        f.wrote = true;
        out.append(n.key.data(), n.key.size());
        out += " {";
        if (n.childBegin == n.childEnd) {
            out.append(text.data() + n.value.begin, n.value.end - n.value.begin);
            out += '}';
        } else {
            stack.push_back(Frame{n.childBegin, n.childEnd, false});  // invalidates f
        }
    }
    return true;
}

}  // namespace

namespace tt {

int separateWords(const char* text, char separator, std::vector<std::string>& words) {
    words.clear();
    const std::string_view t = viewOf(text);
    if (t.empty())
        return 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = t.find(separator, start);
        if (at == std::string_view::npos) {
            words.emplace_back(t.substr(start));
            break;
        }
        words.emplace_back(t.substr(start, at - start));
        start = at + 1;
    }
    return static_cast<int>(words.size());
}

int getAllKeyValuePairs(const char* text, std::vector<std::string>& keys, std::vector<std::string>& values) {
    keys.clear();
    values.clear();
    const std::string_view t = viewOf(text);
    const BraceIndex index(t);
    forEachPair(t, index, Range{0, t.size(), 0}, [&](const Pair& p) {
        keys.emplace_back(p.key);
        values.emplace_back(t.substr(p.value.begin, p.value.end - p.value.begin));
        return true;
    });
    return static_cast<int>(keys.size());
}

bool getValueOfKey(const char* path, const char* text, std::string& value) {
    const std::string_view p = viewOf(path);
    const std::string_view t = viewOf(text);
    if (p.empty() || t.empty())
        return false;
    std::vector<std::string_view> keys;  // innermost first, empty keys included
    for (std::size_t start = 0;;) {
        const std::size_t at = p.find('@', start);
        keys.push_back(p.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            break;
        start = at + 1;
    }
    const BraceIndex index(t);
    Range current{0, t.size(), 0};
    for (std::size_t j = keys.size(); j-- > 0;) {
        bool found = false;
        forEachPair(
            t, index, current,
            [&](const Pair& pair) {
                if (pair.key != keys[j])
                    return true;
                current = pair.value;
                found = true;
                return false;
            },
            true);
        if (!found || current.empty())
            return false;
    }
    value.assign(t.data() + current.begin, current.end - current.begin);
    return true;
}

void appendKeyValuePair(std::string& text, const std::string& key, const std::string& value) {
    appendPair(text, key, value);
}

std::string generateKeyValuePairs(const std::vector<std::string>& keys,
                                  const std::vector<std::string>& values) {
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i)
        appendPair(text, keys[i], i < values.size() ? std::string_view(values[i]) : std::string_view());
    return text;
}

void _removeKeyAndValue(const char* path, std::string& text) {
    if (text.empty())
        return;
    std::string edited = editAlongPath(viewOf(path), text, false, std::string_view());
    text.swap(edited);
}

void _removeKeysWithEmptyValues(std::string& text) {
    std::string tidied;
    if (tidy(text, tidied))
        text.swap(tidied);
}

void _insertKeyAndValue(const char* path, const char* value, std::string& text) {
    std::string edited = editAlongPath(viewOf(path), text, true, viewOf(value));
    text.swap(edited);
}

void removeKeyAndValue(const char* path, std::string& text) {
    _removeKeyAndValue(path, text);
    _removeKeysWithEmptyValues(text);
}

void insertKeyAndValue(const char* path, const char* value, std::string& text) {
    // The path and the value may point into the text itself; they are read before the text changes.
    const std::string p(viewOf(path));
    const std::string v(viewOf(value));
    _removeKeyAndValue(p.c_str(), text);
    _removeKeysWithEmptyValues(text);
    _insertKeyAndValue(p.c_str(), v.c_str(), text);
}

}  // namespace tt
