#include "orlit/util/keyValueText.h"
#include "orlit/util/keyValueTextSteps.h"

#include "support/referenceKeyValueText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const char* const sample = "size {3} color {red} pos {x {1} y {2}}";

TEST(KeyValueTextRead, AllPairsOfOneLevel) {
    struct Case {
        std::string text;
        std::vector<std::string> keys, values;
    };
    const Case cases[] = {
        {sample, {"size", "color", "pos"}, {"3", "red", "x {1} y {2}"}},
        // repeated keys, missing space, trimming, stray words and an unterminated pair
        {"  a {1}   a {2} b{ 3 } junk g {x{y}} d {", {"a", "b", "junk g"}, {"1", "3", "x{y}"}},
        // empty keys and values, inner spaces, tabs kept, a '}' before any '{' belongs to the key
        {"{v} k {} \tt\t {w} a} b {1}", {"", "k", "\tt\t", "a} b"}, {"v", "", "w", "1"}},
        {"", {}, {}},
        {"no pairs at all", {}, {}},
        {"a {", {}, {}},
        {"a {{}", {}, {}},
        {"a {1} b {2", {"a"}, {"1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys{"old"}, values{"old"};
        EXPECT_EQ(static_cast<int>(c.keys.size()), tt::getAllKeyValuePairs(c.text.c_str(), keys, values))
            << "text=\"" << c.text << "\"";
        EXPECT_EQ(c.keys, keys) << "text=\"" << c.text << "\"";
        EXPECT_EQ(c.values, values) << "text=\"" << c.text << "\"";
    }
}

TEST(KeyValueTextRead, ValueOfKey) {
    struct Case {
        const char* path;
        std::string text;
        bool found;
        std::string value;  // "unchanged" when not found
    };
    const Case cases[] = {
        {"size", sample, true, "3"},
        {"x@pos", sample, true, "1"},
        {"pos", sample, true, "x {1} y {2}"},
        {"z@pos", sample, false, "unchanged"},
        {"pos@x", sample, false, "unchanged"},
        {"b", "a {1} b {  two words  } tail", true, "two words"},
        // an empty value counts as absent
        {"a", "a {}", false, "unchanged"},
        {"a", "a {  }", false, "unchanged"},
        // the first pair of a key counts
        {"a", "a {1} a {2}", true, "1"},
        // empty paths, empty texts, empty keys
        {"", sample, false, "unchanged"},
        {"a", "", false, "unchanged"},
        {"@", "{x {1}}", false, "unchanged"},
        {"x@", "{x {1}}", true, "1"},
        {"@", "{{5}}", true, "5"},
        {"pos@", sample, false, "unchanged"},
        // keys of a path are not trimmed
        {" size", sample, false, "unchanged"},
    };
    for (const Case& c : cases) {
        std::string value = "unchanged";
        EXPECT_EQ(c.found, tt::getValueOfKey(c.path, c.text.c_str(), value))
            << "path=\"" << c.path << "\" text=\"" << c.text << "\"";
        EXPECT_EQ(c.value, value) << "path=\"" << c.path << "\" text=\"" << c.text << "\"";
    }
    std::string value = "unchanged";
    EXPECT_FALSE(tt::getValueOfKey(nullptr, sample, value));
    EXPECT_FALSE(tt::getValueOfKey("a", nullptr, value));
    EXPECT_EQ("unchanged", value);
}

TEST(KeyValueTextWrite, SeparateAppendAndGenerate) {
    std::vector<std::string> words{"old"};
    EXPECT_EQ(3, tt::separateWords("a@b@", '@', words));
    EXPECT_EQ((std::vector<std::string>{"a", "b", ""}), words);
    EXPECT_EQ(1, tt::separateWords("abc", '@', words));
    EXPECT_EQ(3, tt::separateWords("@@", '@', words));
    EXPECT_EQ(0, tt::separateWords("", '@', words));
    EXPECT_TRUE(words.empty());

    std::string text;
    tt::appendKeyValuePair(text, "a", "1");
    tt::appendKeyValuePair(text, " b", "{");
    EXPECT_EQ("a {1}  b {{}", text);  // nothing is checked or trimmed

    EXPECT_EQ("a {1} b {}", tt::generateKeyValuePairs({"a", "b"}, {"1", ""}));
    EXPECT_EQ("", tt::generateKeyValuePairs({}, {}));
    EXPECT_EQ("a {1} b {}", tt::generateKeyValuePairs({"a", "b"}, {"1"}));  // a missing value is empty
}

// The worked examples and the tidying rules of the editing operations; each case is also run through the
// literal reference.
TEST(KeyValueTextEdit, InsertRemoveAndTidy) {
    enum Op { INSERT, REMOVE, REMOVE_STEP, TIDY_STEP, INSERT_STEP };
    struct Case {
        Op op;
        const char* path;
        const char* value;
        std::string text, result;
    };
    const Case cases[] = {
        // worked examples
        {REMOVE, "color", "", sample, "size {3} pos {x {1} y {2}}"},
        {INSERT, "color", "blue", sample, "size {3} pos {x {1} y {2}} color {blue}"},
        {INSERT, "z@pos", "5", sample, "size {3} color {red} pos {x {1} y {2} z {5}}"},
        {INSERT, "w@new", "7", sample, "size {3} color {red} pos {x {1} y {2}} new {w {7}}"},
        {REMOVE, "x@pos", "", "pos {x {1} y {2}} size {3}", "size {3} pos {y {2}}"},
        {REMOVE, "x@pos", "", "pos {x {1}} size {3}", "size {3}"},
        // tidying
        {INSERT, "size", "4", "size {3} size {9} note", "size {4}"},
        {REMOVE, "a", "", "a {1} b {} g {d {}} e {f}", "e {f}"},
        {REMOVE, "q@none", "", "pos {x {1}} size {3}", "pos {x {1}} size {3}"},
        {REMOVE, "a", "", "note only", ""},
        {TIDY_STEP, "", "", "note only", "note only"},
        {TIDY_STEP, "", "", "  a { x {1}  x {2} }  b {  }", "a {x {1}}"},
        {INSERT, "a", "3", "a {1} a {2} b {4}", "b {4} a {3}"},
        {INSERT, "k", "", "a {1}", "a {1} k {}"},
        {REMOVE, "zzz", "", "a {1} k {}", "a {1}"},
        // values without pairs are kept as they are, nested ones are written in normal form
        {REMOVE, "b", "", "a {  p  q  }  b {1} c { u{1}v{2} }", "a {p  q} c {u {1} v {2}}"},
        // the steps alone
        {REMOVE_STEP, "x@pos", "", "pos {x {1}} size {3}", "size {3} pos {}"},
        {REMOVE_STEP, "q@none", "", "a {1}", "a {1} none {}"},
        {REMOVE_STEP, "a", "", "", ""},
        {INSERT_STEP, "b@a", "v", "", "a {b {v}}"},
        {INSERT_STEP, "b@a", "{", "a {c {1}}", "a {c {1} b {{}}"},  // the value is written unchanged
        // unbalanced and stray text
        {INSERT, "a", "1", "x {", "a {1}"},
        {REMOVE, "a", "", "}} a {1} b {2", "}} a {1}"},  // the key is "}} a"
        {INSERT, "k", "v", "}x {1}", "}x {1} k {v}"},
        // paths with empty keys follow the splitting rules as written: the outer key is the part after
        // the last '@', and a path whose inner part is empty is written whole as the key
        {INSERT, "", "1", "a {2}", "a {2}  {1}"},
        {INSERT, "@", "1", "", "@ {1}"},
        {INSERT, "@a", "1", "a {0} b {2}", "b {2} @a {1}"},
        {INSERT, "a@@b", "1", "b {{a {0} c {2}}}", "b { {c {2} a {1}}}"},
        {REMOVE, "@a", "", "a {{1} x {2}} b {3}", "b {3}"},
        {REMOVE, "a@", "", "{a {1} b {2}}", " {b {2}}"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        std::string expected = c.text;
        switch (c.op) {
            case INSERT:
                tt::insertKeyAndValue(c.path, c.value, text);
                reference::insertKeyAndValue(c.path, c.value, expected);
                break;
            case REMOVE:
                tt::removeKeyAndValue(c.path, text);
                reference::removeKeyAndValue(c.path, expected);
                break;
            case REMOVE_STEP:
                tt::_removeKeyAndValue(c.path, text);
                reference::_removeKeyAndValue(c.path, expected);
                break;
            case TIDY_STEP:
                tt::_removeKeysWithEmptyValues(text);
                reference::_removeKeysWithEmptyValues(expected);
                break;
            case INSERT_STEP:
                tt::_insertKeyAndValue(c.path, c.value, text);
                reference::_insertKeyAndValue(c.path, c.value, expected);
                break;
        }
        EXPECT_EQ(c.result, text) << "op " << c.op << " path=\"" << c.path << "\" text=\"" << c.text << "\"";
        EXPECT_EQ(c.result, expected) << "reference, op " << c.op << " path=\"" << c.path << "\"";
    }
}

// The path and the value may be parts of the edited text itself.
TEST(KeyValueTextEdit, PathAndValueFromTheTextItself) {
    std::string text = "b {c {1}} c@b";
    std::string expected = text;
    reference::insertKeyAndValue("c@b", "c {1}} c@b", expected);
    tt::insertKeyAndValue(text.c_str() + 10, text.c_str() + 3, text);
    EXPECT_EQ(expected, text);
    EXPECT_EQ("b {c {c {1}} c@b}}", text);
}

// Random texts made of a few keys, braces and spaces, against the literal reference.
TEST(KeyValueTextEdit, AgreesWithTheLiteralAlgorithmsOnRandomTexts) {
    std::mt19937 rng(9);
    const char alphabet[] = "ab  {{}}@x";
    auto randomText = [&](std::size_t maxLength, const char* chars, std::size_t n) {
        std::string s(rng() % (maxLength + 1), ' ');
        for (char& ch : s)
            ch = chars[rng() % n];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(40, alphabet, 9);
        const std::string path = randomText(5, "ab@@{} ", 7);
        const std::string value = randomText(3, "v{} ", 4);
        std::vector<std::string> k1, v1, k2, v2;
        ASSERT_EQ(reference::getAllKeyValuePairs(text, k2, v2),
                  tt::getAllKeyValuePairs(text.c_str(), k1, v1));
        ASSERT_EQ(k2, k1) << text;
        ASSERT_EQ(v2, v1) << text;
        std::string got = "-", want = "-";
        ASSERT_EQ(reference::getValueOfKey(path, text, want),
                  tt::getValueOfKey(path.c_str(), text.c_str(), got))
            << "path=\"" << path << "\" text=\"" << text << "\"";
        ASSERT_EQ(want, got);
        std::string a = text, b = text;
        tt::removeKeyAndValue(path.c_str(), a);
        reference::removeKeyAndValue(path, b);
        ASSERT_EQ(b, a) << "remove path=\"" << path << "\" text=\"" << text << "\"";
        a = text;
        b = text;
        tt::insertKeyAndValue(path.c_str(), value.c_str(), a);
        reference::insertKeyAndValue(path, value, b);
        ASSERT_EQ(b, a) << "insert path=\"" << path << "\" value=\"" << value << "\" text=\"" << text << "\"";
    }
}

// Levels of many pairs with repeated keys (past the few keys that are compared directly), nested two deep.
TEST(KeyValueTextEdit, AgreesWithTheLiteralAlgorithmsOnLargeLevels) {
    std::mt19937 rng(10);
    for (int round = 0; round < 200; ++round) {
        const int distinct = 1 + static_cast<int>(rng() % 80);
        std::string text;
        for (int i = 0; i < 150; ++i) {
            std::string value = "v" + std::to_string(rng() % 3);
            if (rng() % 4 == 0)
                value = "k" + std::to_string(rng() % distinct) + " {" + (rng() % 2 ? "" : "w") + "} k1 {z}";
            if (rng() % 10 == 0)
                value.clear();
            tt::appendKeyValuePair(text, "k" + std::to_string(rng() % distinct), value);
        }
        const std::string path = "k" + std::to_string(rng() % distinct) +
                                 (rng() % 2 ? "@k" + std::to_string(rng() % distinct) : "");
        std::vector<std::string> k1, v1, k2, v2;
        tt::getAllKeyValuePairs(text.c_str(), k1, v1);
        reference::getAllKeyValuePairs(text, k2, v2);
        ASSERT_EQ(k2, k1);
        ASSERT_EQ(v2, v1);
        std::string a = text, b = text;
        tt::removeKeyAndValue(path.c_str(), a);
        reference::removeKeyAndValue(path, b);
        ASSERT_EQ(b, a) << "remove " << path << " from " << text;
        a = text;
        b = text;
        tt::insertKeyAndValue(path.c_str(), "n", a);
        reference::insertKeyAndValue(path, "n", b);
        ASSERT_EQ(b, a) << "insert " << path << " into " << text;
        a = text;
        b = text;
        tt::_removeKeysWithEmptyValues(a);
        reference::_removeKeysWithEmptyValues(b);
        ASSERT_EQ(b, a) << "tidy " << text;
    }
}

// A megabyte of stray braces, spaces and keys: every operation ends, and an inserted pair is found again.
TEST(KeyValueTextDeep, MegabyteOfStrayBraces) {
    std::mt19937 rng(11);
    const char alphabet[] = "{{}} ab@";
    std::string text(1 << 20, ' ');
    for (char& ch : text)
        ch = alphabet[rng() % 8];
    std::vector<std::string> keys, values;
    tt::getAllKeyValuePairs(text.c_str(), keys, values);
    std::string value;
    tt::getValueOfKey("a@b", text.c_str(), value);
    std::string removed = text;
    tt::removeKeyAndValue("a@b", removed);
    std::string again = removed;
    tt::_removeKeysWithEmptyValues(again);
    EXPECT_EQ(removed, again);  // the result is tidy
    std::string inserted = text;
    tt::insertKeyAndValue("k@a", "v", inserted);
    ASSERT_TRUE(tt::getValueOfKey("k@a", inserted.c_str(), value));
    EXPECT_EQ("v", value);
}

// "a {a {a { ... {v} ... }}}" nested `depth` levels, and the path "a@a@...@a" of `pathLength` keys.
std::string nested(std::size_t depth, const std::string& inner) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += "a {";
    text += inner;
    text.append(depth, '}');
    return text;
}

std::string path(std::size_t keys) {
    std::string p = "a";
    for (std::size_t i = 1; i < keys; ++i)
        p += "@a";
    return p;
}

// 100,000 levels: no operation recurses once per level (a recursion that deep overflows any thread's stack).
// The expected texts follow from the rules: tidying keeps the chain in normal form, and removing the
// innermost pair empties every level above it.
TEST(KeyValueTextDeep, HundredThousandLevels) {
    const std::size_t depth = 100000;
    const std::string text = nested(depth, "v");
    const std::string untidy = nested(depth, "  v ") + "  junk";

    std::vector<std::string> keys, values;
    EXPECT_EQ(1, tt::getAllKeyValuePairs(text.c_str(), keys, values));
    EXPECT_EQ(text.substr(3, text.size() - 4), values[0]);

    std::string value;
    EXPECT_TRUE(tt::getValueOfKey(path(depth).c_str(), nested(depth, " w ").c_str(), value));
    EXPECT_EQ("w", value);
    EXPECT_FALSE(tt::getValueOfKey(path(depth + 1).c_str(), nested(depth, "w").c_str(), value));

    std::string tidied = untidy;
    tt::_removeKeysWithEmptyValues(tidied);
    EXPECT_EQ(text, tidied);

    std::string removed = text;
    tt::removeKeyAndValue(path(depth).c_str(), removed);
    EXPECT_EQ("", removed);

    std::string kept = text;
    tt::removeKeyAndValue("b", kept);
    EXPECT_EQ(text, kept);

    std::string inserted = untidy;
    tt::insertKeyAndValue(path(depth).c_str(), "w", inserted);
    EXPECT_EQ(nested(depth, "w"), inserted);

    std::string added = text;
    tt::insertKeyAndValue((path(depth) + "@b").c_str(), "1", added);
    EXPECT_EQ(text + " b {" + nested(depth, "1") + "}", added);
}

// At a depth the literal reference still manages, the same deep texts give the same results.
TEST(KeyValueTextDeep, DeepResultsAgreeWithTheLiteralAlgorithms) {
    const std::size_t depth = 300;
    const std::string text = nested(depth, "v b {} c {1}") + " x {" + nested(depth, "") + "}";
    for (const std::string& p : {path(depth), path(depth / 2), path(depth) + "@x", std::string("x")}) {
        std::string a = text, b = text;
        tt::removeKeyAndValue(p.c_str(), a);
        reference::removeKeyAndValue(p, b);
        EXPECT_EQ(b, a) << "remove, path of " << p.size() << " characters";
        a = text;
        b = text;
        tt::insertKeyAndValue(p.c_str(), "n", a);
        reference::insertKeyAndValue(p, "n", b);
        EXPECT_EQ(b, a) << "insert, path of " << p.size() << " characters";
    }
}

}  // namespace
