// The edition profile: every key of the six query functions, for both editions and both XML flags.
//
// Each table row gives a query's input and its four answers, in the order of kProfiles: custom compilation
// without and with XML, Lumo without and with XML.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/pluginTestSupport.h"

namespace {

struct Profile {
    const char* label;
    int edition;
    bool xml;
};

const Profile kProfiles[4] = {
    {"custom", -1, false},
    {"custom, XML", -1, true},
    {"Lumo", 1, false},
    {"Lumo, XML", 1, true},
};

// Runs `check(plugin, profileIndex)` once per profile, each time in a freshly loaded plug-in.
template <typename Check>
void forEachProfile(Check check) {
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(kProfiles[p].label);
        HostInit host;
        host.edition = kProfiles[p].edition;
        host.xml = kProfiles[p].xml;
        StartedPlugin started(host);
        ASSERT_TRUE(started.ready());
        check(started.plugin(), p);
    }
}

TEST(EditionProfileTest, IntVal) {
    struct Row {
        int key;
        int answers[4];
    };
    const Row rows[] = {
        {0, {0, 0, 0, 0}},
        {1, {1, 1, 1, 1}},
        {2, {-1, -1, 1, 1}},  // the edition itself
        // unknown keys
        {3, {-1, -1, -1, -1}},
        {7, {-1, -1, -1, -1}},
        {-1, {-1, -1, -1, -1}},
    };
    forEachProfile([&](LoadedPlugin& plugin, int p) {
        for (const Row& row : rows)
            EXPECT_EQ(plugin.orlitPlugin_getIntVal(row.key), row.answers[p]) << "key " << row.key;
    });
}

TEST(EditionProfileTest, IntValStr) {
    struct Row {
        int key;
        const char* name;
        int answers[4];
    };
    const Row rows[] = {
        // key 0, file kind: the custom compilation knows only scenes and models
        {0, "x.ttt", {1, 1, 1, 1}},
        {0, "x.ttm", {2, 2, 2, 2}},
        {0, "a/b/model.ttm", {2, 2, 2, 2}},
        {0, ".ttt", {1, 1, 1, 1}},
        {0, "x.ttmt", {0, 0, 3, 3}},
        {0, "x.qxs", {0, 0, 4, 4}},
        {0, "x.qxm", {0, 0, 5, 5}},
        {0, "x.ttb", {0, 0, 8, 8}},
        {0, "x.bin", {0, 0, 9, 9}},
        {0, "x.simscene.xml", {0, 0, 0, 13}},
        {0, "x.simmodel.xml", {0, 0, 0, 14}},
        {0, ".simscene.xml", {0, 0, 0, 13}},
        // key 0: only a dot and the exact extension at the very end count
        {0, "model.TTM", {0, 0, 0, 0}},
        {0, "ttt", {0, 0, 0, 0}},
        {0, "xttt", {0, 0, 0, 0}},
        {0, "x.ttt.bak", {0, 0, 0, 0}},
        {0, "x.qxs.ttt", {1, 1, 1, 1}},
        {0, "xsimscene.xml", {0, 0, 0, 0}},
        {0, "x.xml", {0, 0, 0, 0}},
        {0, "", {0, 0, 0, 0}},
        // keys 1 and 2 compare the whole name, in Lumo only
        {1, "qxs", {0, 0, 1, 1}},
        {1, "x.qxs", {0, 0, 0, 0}},
        {1, "qxm", {0, 0, 0, 0}},
        {2, "qxm", {0, 0, 1, 1}},
        {2, "x.qxm", {0, 0, 0, 0}},
        {2, "qxs", {0, 0, 0, 0}},
        // unknown keys
        {3, "x.ttt", {-1, -1, -1, -1}},
        {-1, "x.ttt", {-1, -1, -1, -1}},
    };
    forEachProfile([&](LoadedPlugin& plugin, int p) {
        for (const Row& row : rows)
            EXPECT_EQ(plugin.orlitPlugin_getIntVal_str(row.key, row.name), row.answers[p])
                << "key " << row.key << ", name \"" << row.name << "\"";
    });
}

TEST(EditionProfileTest, BoolVal) {
    struct Row {
        int key;
        bool answers[4];
    };
    const bool F = false;
    const bool T = true;
    const Row rows[] = {
        {0, {F, F, F, F}},
        {1, {F, F, F, F}},
        {2, {T, T, T, T}},
        {3, {T, T, T, T}},
        {4, {T, T, T, T}},
        {5, {T, T, T, T}},
        {6, {T, T, T, T}},
        {7, {T, T, T, T}},
        {8, {F, F, F, F}},
        {9, {T, T, T, T}},
        {10, {T, T, T, T}},
        {11, {T, T, T, T}},
        {12, {T, T, T, T}},
        {13, {F, F, F, F}},
        {14, {T, T, T, T}},
        {15, {F, F, F, F}},
        {16, {T, T, T, T}},
        // the one flag that tells the editions apart
        {17, {F, F, T, T}},
        // unknown keys, negative ones included
        {18, {F, F, F, F}},
        {1000, {F, F, F, F}},
        {-1, {F, F, F, F}},
        {INT_MIN, {F, F, F, F}},
    };
    forEachProfile([&](LoadedPlugin& plugin, int p) {
        for (const Row& row : rows)
            EXPECT_EQ(plugin.orlitPlugin_getBoolVal(row.key), row.answers[p]) << "key " << row.key;
    });
}

TEST(EditionProfileTest, BoolValStr) {
    struct Row {
        int key;
        const char* name;
        bool answers[4];
    };
    const bool F = false;
    const bool T = true;
    const Row rows[] = {
        // key 0: a model file; Lumo also knows the second model format
        {0, "x.ttm", {T, T, T, T}},
        {0, "a/b/model.ttm", {T, T, T, T}},
        {0, "x.qxm", {F, F, T, T}},
        {0, "x.ttt", {F, F, F, F}},
        {0, "x.ttmt", {F, F, F, F}},
        {0, "ttm", {F, F, F, F}},
        {0, "x.simmodel.xml", {F, F, F, F}},
        // key 1: a second-format scene, in both editions
        {1, "x.qxs", {T, T, T, T}},
        {1, "qxs", {F, F, F, F}},
        {1, "x.QXS", {F, F, F, F}},
        {1, "x.ttt", {F, F, F, F}},
        // unknown keys
        {2, "x.ttm", {F, F, F, F}},
        {-1, "x.qxs", {F, F, F, F}},
    };
    forEachProfile([&](LoadedPlugin& plugin, int p) {
        for (const Row& row : rows)
            EXPECT_EQ(plugin.orlitPlugin_getBoolVal_str(row.key, row.name), row.answers[p])
                << "key " << row.key << ", name \"" << row.name << "\"";
    });
}

TEST(EditionProfileTest, StringVal) {
    const std::string crash =
        "It seems that Vesmara crashed in last session. If Vesmara didn't crash, you might be running "
        "several "
        "instances of Vesmara in parallel, or you might have quit Vesmara not correctly (<File --> Quit> is "
        "correct). Would you like to try to recover auto-saved scenes? (see also Vesmara's installation "
        "folder "
        "for backuped scenes)";
    struct Row {
        int key;
        std::string custom;
        std::string lumo;
    };
    // No text depends on the XML flag.
    const Row rows[] = {
        {0, "", ""},
        {1, ":/imageFiles/splashBasic.png", ":/imageFiles/splashLumo.png"},
        {2, "Vesmara (customized)", "Vesmara Lumo"},
        {3, "", ""},
        {4, ":/imageFiles/icon128Basic.png", ":/imageFiles/icon128Lumo.png"},
        {5, "Help topics", "Help topics"},
        {6, "About Vesmara...", "About Vesmara Lumo..."},
        {7, "Credits...", "Credits..."},
        {8, "", ""},
        {9, "", ""},  // the update message: none pending in a fresh session
        {10, "", ""},
        {11, "Vesmara Crash", "Vesmara Crash"},
        {12, crash, crash},
        {13, "scenes", "scenes"},
        {14, "models", "models"},
        {15, "non-mobile", "non-mobile"},
        {16, "dfltscn.ttt", "dfltscn.ttt"},
        // unknown keys, negative ones included
        {17, "", ""},
        {1000, "", ""},
        {-1, "", ""},
        {-3, "", ""},
    };
    forEachProfile([&](LoadedPlugin& plugin, int p) {
        for (const Row& row : rows)
            EXPECT_EQ(takeText(plugin.orlitPlugin_getStringVal(row.key)),
                      kProfiles[p].edition == 1 ? row.lumo : row.custom)
                << "key " << row.key;
    });
}

TEST(EditionProfileTest, StringValInt) {
    struct Row {
        int group;
        int index;
        const char* answers[4];
    };
    const Row rows[] = {
        // scenes
        {1, 0, {"ttt", "ttt", "ttt", "ttt"}},
        {1, 1, {"", "simscene.xml", "qxs", "qxs"}},
        {1, 2, {"", "", "simscene.xml", "simscene.xml"}},  // Lumo offers it even without XML
        // models
        {2, 0, {"ttm", "ttm", "ttm", "ttm"}},
        {2, 1, {"", "simmodel.xml", "qxm", "qxm"}},
        {2, 2, {"", "", "", "simmodel.xml"}},
        // unknown groups and indices
        {0, 0, {"", "", "", ""}},
        {1, 3, {"", "", "", ""}},
        {1, -1, {"", "", "", ""}},
        {3, 0, {"", "", "", ""}},
        {-1, 0, {"", "", "", ""}},
    };
    forEachProfile([&](LoadedPlugin& plugin, int p) {
        for (const Row& row : rows)
            EXPECT_EQ(takeText(plugin.orlitPlugin_getStringVal_int(row.group, row.index)), row.answers[p])
                << "group " << row.group << ", index " << row.index;
    });
}

}  // namespace
