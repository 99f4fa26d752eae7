#include "orlit/util/keyValueText.h"
#include "orlit/util/keyValueTextSteps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>

// Reading a level means finding each pair's closing brace. Operations that visit every level (tidying, long
// paths) first index the braces of the text in one pass: the positions of all '{' in order, each with its
// matching '}' and the ordinal of the first '{' after that match. Reading one level then jumps over the
// values of its pairs instead of scanning them, so a level costs the length of its keys, and a whole text of
// any depth costs its length once. Paths of a few keys read their few nested levels by counting depth,
// which is linear as well and needs no index. Nested levels are visited with explicit work lists, never by
// recursion.

namespace {

constexpr std::size_t npos = std::string::npos;

struct Brace {
    std::size_t open;
    std::size_t close;  // npos when the brace is never closed
    std::size_t after;  // ordinal of the first '{' after `close`
};

// The braces of a text. Offsets are stored in `Offset`, 32 bits for every text below 4 GiB, which halves
// the index and keeps large texts in the caches longer.
template <typename Offset>
class BraceIndex {
public:
    explicit BraceIndex(std::string_view text) {
        _braces.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '{')));
        std::vector<Offset> openOrdinals;
        const char* const data = text.data();
        const std::size_t size = text.size();
        for (std::size_t i = 0; i < size; ++i) {
            const char ch = data[i];
            if (ch == '{') {
                openOrdinals.push_back(static_cast<Offset>(_braces.size()));
                _braces.push_back(Stored{static_cast<Offset>(i), unset, unset});
            } else if (ch == '}' && !openOrdinals.empty()) {
                // A '}' with no open brace can stand only in a top-level key, where it is a plain character.
                Stored& b = _braces[openOrdinals.back()];
                openOrdinals.pop_back();
                b.close = static_cast<Offset>(i);
                b.after = static_cast<Offset>(_braces.size());
            }
        }
    }
    std::size_t count() const { return _braces.size(); }
    Brace operator[](std::size_t ordinal) const {
        const Stored& b = _braces[ordinal];
        return Brace{b.open, b.close == unset ? npos : b.close, b.after == unset ? npos : b.after};
    }

private:
    static constexpr Offset unset = static_cast<Offset>(-1);
    struct Stored {
        Offset open;
        Offset close;
        Offset after;
    };
    std::vector<Stored> _braces;
};

// Calls `f(index)` with the brace index of `text`, in the smallest offset type that holds its positions.
template <typename F>
auto withBraceIndex(std::string_view text, F f) {
    if (text.size() < static_cast<std::size_t>(UINT32_MAX))
        return f(BraceIndex<std::uint32_t>(text));
    return f(BraceIndex<std::size_t>(text));
}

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
    std::size_t close;  // the closing brace
};

// The keys met at one level. Levels are short as a rule: their first keys are compared directly, without any
// allocation; past them an open-addressing table of positions in `_keys` takes over, which keeps large
// levels linear and in few cache lines.
class KeySet {
public:
    // Adds the key; answers false when it was there already.
    bool insert(std::string_view key) {
        if (_slots.empty()) {
            for (std::size_t k = 0; k < _directCount; ++k)
                if (_direct[k] == key)
                    return false;
            if (_directCount < directLimit) {
                _direct[_directCount++] = key;
                return true;
            }
            _keys.assign(_direct, _direct + directLimit);
            _slots.assign(64, Slot{0, 0});
            for (std::size_t k = 0; k < _keys.size(); ++k)
                place(Slot{static_cast<std::uint32_t>(k + 1), hashOf(_keys[k])});
        }
        const std::uint32_t h = hashOf(key);
        const std::size_t mask = _slots.size() - 1;
        std::size_t i = h & mask;
        for (; _slots[i].index != 0; i = (i + 1) & mask) {
            if (_slots[i].hash == h && _keys[_slots[i].index - 1] == key)
                return false;
        }
        _keys.push_back(key);
        _slots[i] = Slot{static_cast<std::uint32_t>(_keys.size()), h};
        if (2 * _keys.size() > _slots.size()) {
            std::vector<Slot> old(2 * _slots.size(), Slot{0, 0});
            old.swap(_slots);
            for (const Slot& slot : old)
                if (slot.index != 0)
                    place(slot);
        }
        return true;
    }

private:
    static constexpr std::size_t directLimit = 16;

    // A slot holds 1 + the key's position in `_keys` (0: free) and the low half of the key's hash, so that a
    // probe touches the key itself only when the hashes agree.
    struct Slot {
        std::uint32_t index;
        std::uint32_t hash;
    };

    static std::uint32_t hashOf(std::string_view key) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>()(key));
    }

    void place(Slot slot) {
        const std::size_t mask = _slots.size() - 1;
        std::size_t i = slot.hash & mask;
        while (_slots[i].index != 0)
            i = (i + 1) & mask;
        _slots[i] = slot;
    }

    std::string_view _direct[directLimit];
    std::size_t _directCount = 0;
    std::vector<std::string_view> _keys;  // once the table is in use
    std::vector<Slot> _slots;
};

void trimSpaces(const char* data, std::size_t& begin, std::size_t& end) {
    while (begin < end && data[begin] == ' ')
        ++begin;
    while (end > begin && data[end - 1] == ' ')
        --end;
}

// The pair whose key text starts at `keyBegin` and whose braces stand at `open` and `close`, key and value
// trimmed; `firstBrace` is the ordinal of the first '{' inside the value (npos when not known).
Pair pairAt(const char* data, std::size_t keyBegin, std::size_t open, std::size_t close,
            std::size_t firstBrace) {
    std::size_t keyEnd = open;
    trimSpaces(data, keyBegin, keyEnd);
    std::size_t valueBegin = open + 1;
    std::size_t valueEnd = close;
    trimSpaces(data, valueBegin, valueEnd);
    return Pair{std::string_view(data + keyBegin, keyEnd - keyBegin), Range{valueBegin, valueEnd, firstBrace},
                close};
}

// Calls `visit(pair)` for every pair of the level `range`, in order, skipping pairs whose key already came
// at this level (unless `allPairs`, for a caller that stops at the first pair of a key anyway); `visit`
// answers false to stop early.
template <typename Index, typename Visit>
void forEachPair(std::string_view text, const Index& index, Range range, Visit visit, bool allPairs = false) {
    std::size_t pos = range.begin;
    std::size_t ordinal = range.firstBrace;
    KeySet seen;
    while (ordinal < index.count() && index[ordinal].open < range.end) {
        const Brace& b = index[ordinal];
        if (b.close == npos)
            return;
        const Pair pair = pairAt(text.data(), pos, b.open, b.close, ordinal + 1);
        const bool repeated = !allPairs && !seen.insert(pair.key);
        if (!repeated && !visit(pair))
            return;
        pos = b.close + 1;
        ordinal = b.after;
    }
}

// The closing brace that matches the '{' at `open`, found by counting depth, or `end` when the range ends
// first.
std::size_t matchingClose(const char* data, std::size_t open, std::size_t end) {
    std::size_t depth = 1;
    for (std::size_t close = open + 1; close < end; ++close) {
        if (data[close] == '{')
            ++depth;
        else if (data[close] == '}' && --depth == 0)
            return close;
    }
    return end;
}

// forEachPair for a text without an index: each pair's closing brace is found by counting depth from its
// opening one. A level then costs its whole length, nested values included, so this serves the paths of a
// few keys, whose levels lie inside each other (a path of k keys reads the text at most k times), where it
// saves building the index.
template <typename Visit>
void forEachPairScanning(std::string_view text, Range range, Visit visit, bool allPairs) {
    const char* const data = text.data();
    std::size_t pos = range.begin;
    KeySet seen;
    while (pos < range.end) {
        const void* found = std::memchr(data + pos, '{', range.end - pos);
        if (found == nullptr)
            return;
        const std::size_t open = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        const std::size_t close = matchingClose(data, open, range.end);
        if (close >= range.end)
            return;
        const Pair pair = pairAt(data, pos, open, close, npos);
        const bool repeated = !allPairs && !seen.insert(pair.key);
        if (!repeated && !visit(pair))
            return;
        pos = close + 1;
    }
}

// Calls `f(walk)`, where `walk(range, visit, allPairs)` reads the pairs of one level as forEachPair does:
// for a path of at most `scanLimit` levels by scanning, for longer paths through a brace index.
template <typename F>
auto withLevelWalker(std::string_view text, std::size_t levels, F f) {
    constexpr std::size_t scanLimit = 4;
    if (levels <= scanLimit)
        return f([&](Range range, auto visit, bool allPairs) {
            forEachPairScanning(text, range, visit, allPairs);
        });
    return withBraceIndex(text, [&](const auto& index) {
        return f([&](Range range, auto visit, bool allPairs) {
            forEachPair(text, index, range, visit, allPairs);
        });
    });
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

// Writes the pairs of one level, in normal form, at the end of `out`: pairs one space apart, nothing before
// the first. A level inside a pair is written by a writer of its own, made after openPair.
class LevelWriter {
public:
    explicit LevelWriter(std::string& out) : _out(&out), _start(out.size()) {}

    // "key {value}".
    void writePair(std::string_view key, std::string_view value) {
        openPair(key);
        _out->append(value.data(), value.size());
        *_out += '}';
    }

    // "key {": the pair's value and its closing brace follow.
    void openPair(std::string_view key) {
        separate();
        _out->append(key.data(), key.size());
        *_out += " {";
    }

    // Pairs that already stand in normal form, copied whole.
    void copyRun(const char* begin, const char* end) {
        separate();
        _out->append(begin, static_cast<std::size_t>(end - begin));
    }

private:
    void separate() {
        if (_out->size() > _start)
            *_out += ' ';
    }

    std::string* _out;
    std::size_t _start;  // where the level begins in `_out`
};

// Appends "key {value}" to `out`, after one space when `out` is not empty.
void appendPair(std::string& out, std::string_view key, std::string_view value) {
    if (!out.empty())
        out += ' ';
    LevelWriter(out).writePair(key, value);
}

// True when `pair` stands in the text as it would be written: its key directly followed by " {", and its
// value untrimmed.
bool standsInNormalForm(const char* data, const Pair& pair) {
    const std::size_t keyEnd = static_cast<std::size_t>(pair.key.data() - data) + pair.key.size();
    return data[keyEnd] == ' ' && data[keyEnd + 1] == '{' && pair.value.begin == keyEnd + 2 &&
           pair.value.end == pair.close;
}

// Writes the pairs of `level` but the one named `key` through `writer`, in normal form; pairs that already
// stand in normal form, one space apart, are copied as one run. Answers the value of the pair named `key`,
// empty when there is none. `walk` and `allPairs` as for withLevelWalker.
template <typename Walk>
Range copyLevelWithout(std::string_view text, Walk& walk, Range level, std::string_view key, bool allPairs,
                       LevelWriter& writer) {
    const char* const data = text.data();
    Range kept{0, 0, npos};
    std::size_t runBegin = npos;
    std::size_t runEnd = 0;
    auto flush = [&] {
        if (runBegin != npos)
            writer.copyRun(data + runBegin, data + runEnd);
        runBegin = npos;
    };
    walk(
        level,
        [&](const Pair& p) {
            const std::size_t keyBegin = static_cast<std::size_t>(p.key.data() - data);
            if (p.key == key) {
                flush();
                kept = p.value;
            } else if (!standsInNormalForm(data, p)) {
                flush();
                writer.writePair(p.key, text.substr(p.value.begin, p.value.end - p.value.begin));
            } else if (runBegin != npos && keyBegin == runEnd + 1 && data[runEnd] == ' ') {
                runEnd = p.close + 1;
            } else {
                flush();
                runBegin = keyBegin;
                runEnd = p.close + 1;
            }
            return true;
        },
        allPairs);
    flush();
    return kept;
}

// The two editing steps walk the path from its outer key inwards. At each level they write the level's other
// pairs in normal form, then open the pair of the path's key and go on inside its old value; the pairs of the
// path are closed together at the end. `insert` selects _insertKeyAndValue (the innermost pair is written
// with the new value) over _removeKeyAndValue (it is left out, and an empty level ends the walk).
std::string editAlongPath(std::string_view path, std::string_view text, bool insert, std::string_view value,
                          bool levelsUnique = false) {
    const EditingPath split = editingPath(path);
    const std::vector<std::string_view>& keys = split.keys;
    return withLevelWalker(text, keys.size(), [&](auto walk) {
        std::string out;
        out.reserve(text.size() + path.size() + value.size() + 8);
        std::size_t opened = 0;
        Range level{0, text.size(), 0};
        for (std::size_t j = 0; j < keys.size(); ++j) {
            if (!insert && level.empty())
                break;
            LevelWriter writer(out);
            const Range kept = copyLevelWithout(text, walk, level, keys[j], levelsUnique, writer);
            if (j + 1 == keys.size()) {
                if (insert)
                    writer.writePair(split.last, value);
                break;
            }
            writer.openPair(keys[j]);
            ++opened;
            level = kept;
        }
        out.append(opened, '}');
        return out;
    });
}

// _removeKeysWithEmptyValues over the whole text, in two passes over the brace index and one byte of state
// per brace. Every pair opens after the pair that holds it, so going through the braces backwards meets the
// inner pairs first: there each pair learns whether it stays (its value is not empty, and it holds no pair or
// one that stays), and the repeated keys among the pairs directly inside it are marked to go. The kept pairs
// are then written front to back, with an explicit stack of the levels being written.
template <typename Index>
class Tidier {
public:
    Tidier(std::string_view text, const Index& index)
        : _text(text), _data(text.data()), _index(index), _state(index.count(), 0) {}

    // The first pass: settles which pairs stay. False when the text holds no pair at its top level.
    bool settle(bool topLevelUnique) {
        const std::size_t n = _index.count();
        for (std::size_t o = n; o-- > 0;) {
            if (_index[o].close != npos)
                _state[o] = stateOfPair(o);
        }
        if (n == 0 || _index[0].close == npos)
            return false;
        if (!topLevelUnique) {
            bool unused = false;
            settleLevel(0, 0, n, _text.size(), unused);
        }
        return true;
    }

    // The second pass: writes the pairs that stay, in normal form, into `out` (cleared first).
    void write(std::string& out) const;

private:
    // Bit `stays` of a pair's state: the pair is written. Bit `asWritten`: the pair's text, from its key to
    // its closing brace, is already what would be written for it (its key and value trimmed and one space
    // before the '{', its inner pairs all staying, written so themselves and one space apart), so it is
    // copied whole. Repeated keys of a level lose both bits.
    static constexpr unsigned char stays = 1;
    static constexpr unsigned char asWritten = 2;

    // The pairs directly inside one level, in order: `visit(ordinal, key)`. A level is either a pair's value
    // (from its first inner brace up to its `after`) or the top level (up to the first unclosed brace).
    template <typename Visit>
    void forEachChild(std::size_t begin, std::size_t ordinal, std::size_t end, Visit visit) const {
        std::size_t pos = begin;
        while (ordinal < end && _index[ordinal].close != npos) {
            const Brace& b = _index[ordinal];
            visit(ordinal, pairAt(_data, pos, b.open, b.close, npos).key);
            pos = b.close + 1;
            ordinal = b.after;
        }
    }

    // A key of `key` followed directly by " {" at `open`, starting at `expectedStart`.
    bool keyAsWritten(std::string_view key, std::size_t expectedStart, std::size_t open) const {
        return !key.empty() && key.data() == _data + expectedStart &&
               key.data() + key.size() + 1 == _data + open;
    }

    // The state of the pair of brace `o`, once the pairs inside it are settled.
    unsigned char stateOfPair(std::size_t o) {
        const Brace& b = _index[o];
        std::size_t valueBegin = b.open + 1;
        std::size_t valueEnd = b.close;
        trimSpaces(_data, valueBegin, valueEnd);
        const bool untrimmed = valueBegin == b.open + 1 && valueEnd == b.close;
        if (valueBegin == valueEnd)
            return 0;
        if (o + 1 == b.after)  // no brace inside: a plain value
            return untrimmed ? stays | asWritten : stays;
        bool allAsWritten = false;
        const bool any = settleLevel(valueBegin, o + 1, b.after, valueEnd, allAsWritten);
        return !any ? 0 : (untrimmed && allAsWritten) ? stays | asWritten : stays;
    }

    // Marks the repeated keys of a level to go. Answers whether a pair of the level stays, and sets
    // `allAsWritten` when the level [begin, levelEnd) is already written as it would be.
    bool settleLevel(std::size_t begin, std::size_t ordinal, std::size_t end, std::size_t levelEnd,
                     bool& allAsWritten) {
        KeySet seen;
        bool any = false;
        allAsWritten = true;
        std::size_t expectedStart = begin;
        forEachChild(begin, ordinal, end, [&](std::size_t c, std::string_view key) {
            if (!seen.insert(key))
                _state[c] = 0;
            any = any || _state[c] != 0;
            const Brace& b = _index[c];
            allAsWritten =
                allAsWritten && (_state[c] & asWritten) && keyAsWritten(key, expectedStart, b.open);
            expectedStart = b.close + 2;
            allAsWritten = allAsWritten && (b.close + 1 == levelEnd || _data[b.close + 1] == ' ');
        });
        allAsWritten = allAsWritten && expectedStart == levelEnd + 1;
        return any;
    }

    std::string_view _text;
    const char* _data;
    const Index& _index;
    std::vector<unsigned char> _state;  // per brace
};

template <typename Index>
void Tidier<Index>::write(std::string& out) const {
    out.clear();
    out.reserve(_text.size());
    struct Frame {
        std::size_t pos;      // where the next key starts
        std::size_t ordinal;  // the next pair's brace
        std::size_t end;      // the level's bound
        LevelWriter writer;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{0, 0, _index.count(), LevelWriter(out)});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.ordinal >= f.end || _index[f.ordinal].close == npos) {
            stack.pop_back();
            if (!stack.empty())
                out += '}';
            continue;
        }
        const std::size_t c = f.ordinal;
        const Brace& b = _index[c];
        const Pair pair = pairAt(_data, f.pos, b.open, b.close, c + 1);
        f.pos = b.close + 1;
        f.ordinal = b.after;
        if (!_state[c])
            continue;
        const std::size_t keyBegin = static_cast<std::size_t>(pair.key.data() - _data);
        if ((_state[c] & asWritten) && keyAsWritten(pair.key, keyBegin, b.open)) {
            f.writer.copyRun(pair.key.data(), _data + b.close + 1);
        } else if (c + 1 == b.after) {
            f.writer.writePair(pair.key, _text.substr(pair.value.begin, pair.value.end - pair.value.begin));
        } else {
            f.writer.openPair(pair.key);
            stack.push_back(Frame{pair.value.begin, c + 1, b.after, LevelWriter(out)});  // invalidates f
        }
    }
}

bool tidy(std::string_view text, std::string& out, bool topLevelUnique = false) {
    return withBraceIndex(text, [&](const auto& index) {
        Tidier<std::decay_t<decltype(index)>> tidier(text, index);
        if (!tidier.settle(topLevelUnique))
            return false;
        tidier.write(out);
        return true;
    });
}

// True when every key of the editing path reads back as itself once written as a pair's key: no braces, and
// no space at either end.
bool hasPlainKeys(std::string_view path) {
    if (path.find_first_of("{}") != std::string_view::npos)
        return false;
    const EditingPath split = editingPath(path);
    for (const std::string_view& key : split.keys)
        if (!key.empty() && (key.front() == ' ' || key.back() == ' '))
            return false;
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
    return withBraceIndex(t, [&](const auto& index) {
        forEachPair(t, index, Range{0, t.size(), 0}, [&](const Pair& p) {
            keys.emplace_back(p.key);
            values.emplace_back(t.substr(p.value.begin, p.value.end - p.value.begin));
            return true;
        });
        return static_cast<int>(keys.size());
    });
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
    return withLevelWalker(t, keys.size(), [&](auto walk) {
        Range current{0, t.size(), 0};
        for (std::size_t j = keys.size(); j-- > 0;) {
            bool found = false;
            walk(
                current,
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
    });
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

// Both operations know more about the texts between their steps than the steps themselves: after
// _removeKeyAndValue with a path of plain keys the top level holds each key once, and after tidying every
// level does, so the later steps skip the bookkeeping of repeated keys (for large levels, most of their
// cost).
void removeKeyAndValue(const char* path, std::string& text) {
    const std::string_view p = viewOf(path);
    if (!text.empty()) {
        std::string edited = editAlongPath(p, text, false, std::string_view());
        text.swap(edited);
    }
    std::string tidied;
    if (tidy(text, tidied, hasPlainKeys(p)))
        text.swap(tidied);
}

void insertKeyAndValue(const char* path, const char* value, std::string& text) {
    // The path and the value may point into the text itself; they are read before the text changes.
    const std::string p(viewOf(path));
    const std::string v(viewOf(value));
    removeKeyAndValue(p.c_str(), text);
    std::string edited = editAlongPath(p, text, true, v, true);
    text.swap(edited);
}

}  // namespace tt
