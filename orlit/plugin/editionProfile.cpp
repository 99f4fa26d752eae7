/*
 * Answers the host's keyed queries from constant tables and small switches, picking the table,
 * column or case of the running edition. The edition and the XML switch are read from the build
 * record at each call, so answers follow initBuildRecord; before it has run, the load-time values
 * give those of the custom compilation without XML. File kinds and the model and scene tests share
 * one suffix matcher, hasExtension.
 */
#include "orlit/plugin/editionProfile.h"

#include <cstring>
#include <iterator>

#include "orlit/plugin/buildRecord.h"

namespace {

// True when `name` ends with a dot followed by `extension` ("x.ttt" and ".ttt" have "ttt"; "ttt" has not).
bool hasExtension(const char* name, const char* extension) {
    // Callers pass the host's name on unchecked, and strlen must not be given null.
    if (name == nullptr)
        return false;
    const size_t nameLength = std::strlen(name);
    const size_t extensionLength = std::strlen(extension);
    // The extra one is for the dot. Without this check the subtraction below would point before
    // the start of a short name: "ttt" has length 3, less than 3 + 1, and stops here.
    if (nameLength < extensionLength + 1)
        return false;
    // For "x.ttt" and "ttt" this is name + 5 - 3 - 1, the dot at index 1.
    const char* dot = name + nameLength - extensionLength - 1;
    return *dot == '.' && std::strcmp(dot + 1, extension) == 0;
}

bool isLumo() {
    return simFlavor == kLumoFlavor;
}

// ---- File kinds: the first extension that the name has decides ---------------------------------------
struct KindRule {
    const char* extension;
    int kind;
    bool needsXml;
};

const KindRule kCustomKinds[] = {
    {"ttt", 1, false},
    {"ttm", 2, false},
};

// The leading dot is part of the match, so "x.ttmt" does not meet the "ttm" row and no name fits
// two of these rows. A row for plain "xml" would overlap the last two, and its position would then
// matter.
const KindRule kLumoKinds[] = {
    {"qxs", 4, false}, {"qxm", 5, false},          {"ttt", 1, false},
    {"ttm", 2, false}, {"ttmt", 3, false},         {"ttb", 8, false},
    {"bin", 9, false}, {"simscene.xml", 13, true}, {"simmodel.xml", 14, true},
};

// N is deduced from the array, which lets the tables of two and nine rows share this loop.
template <size_t N>
int fileKind(const KindRule (&rules)[N], const char* name) {
    for (const KindRule& rule : rules) {
        // Skips only this row, not the search: without XML, "x.simscene.xml" runs through the rest
        // of the table and ends at 0.
        if (rule.needsXml && !xmlEnabled)
            continue;
        if (hasExtension(name, rule.extension))
            return rule.kind;
    }
    return 0;
}

// ---- Flags ---------------------------------------------------------------------------------------------
// Keys 0 to 16 are the same in both editions; key 17 tells them apart.
const bool kSharedFlags[] = {
    false, false, true, true, true,  true, true,  true, false,  // 0 to 8
    true,  true,  true, true, false, true, false, true,         // 9 to 16
};
constexpr unsigned kEditionFlagKey = 17;
// profileBoolVal looks in the table before it tests the edition key, so an eighteenth entry would
// hide key 17.
static_assert(std::size(kSharedFlags) == kEditionFlagKey, "flags 0 to 16 are shared by both editions");

// ---- Texts -----------------------------------------------------------------------------------------------
struct EditionText {
    const char* custom;
    const char* lumo;
};

const char kCrashQuestion[] =
    "It seems that Vesmara crashed in last session. If Vesmara didn't crash, you might be running several "
    "instances of Vesmara in parallel, or you might have quit Vesmara not correctly (<File --> Quit> is "
    "correct). Would you like to try to recover auto-saved scenes? (see also Vesmara's installation folder "
    "for backuped scenes)";

// A row's position is its key. Inserting or removing a row shifts the answer of every later key,
// so new texts belong at the end.
const EditionText kTexts[] = {
    {"", ""},                                                           // 0
    {":/imageFiles/splashBasic.png", ":/imageFiles/splashLumo.png"},    // 1 splash-screen image
    {"Vesmara (customized)", "Vesmara Lumo"},                           // 2 product title
    {"", ""},                                                           // 3
    {":/imageFiles/icon128Basic.png", ":/imageFiles/icon128Lumo.png"},  // 4 128-pixel icon
    {"Help topics", "Help topics"},                                     // 5 help menu label
    {"About Vesmara...", "About Vesmara Lumo..."},                      // 6 about menu label
    {"Credits...", "Credits..."},                                       // 7 credits menu label
    {"", ""},                                                           // 8
    {"", ""},                                                           // 9 update message (elsewhere)
    {"", ""},                                                           // 10
    {"Vesmara Crash", "Vesmara Crash"},                                 // 11 crash dialog title
    {kCrashQuestion, kCrashQuestion},                                   // 12 crash question
    {"scenes", "scenes"},                                               // 13 scenes folder
    {"models", "models"},                                               // 14 models folder
    {"non-mobile", "non-mobile"},                                       // 15
    {"dfltscn.ttt", "dfltscn.ttt"},                                     // 16 default scene file
};

// ---- Extensions offered per group (1 scenes, 2 models) and index ------------------------------------------
struct OfferedExtension {
    // Rows are found by the pair of group and index, not by position, so their order is free; each
    // pair may appear only once, as the first match answers.
    int group;
    int index;
    const char* custom;   // answered in the custom compilation
    bool customNeedsXml;  // ... only when xmlEnabled
    const char* lumo;     // answered in Lumo
    bool lumoNeedsXml;    // ... only when xmlEnabled
};

// Lumo offers "simscene.xml" whatever xmlEnabled says, but "simmodel.xml" only with XML.
const OfferedExtension kOfferedExtensions[] = {
    {1, 0, "ttt", false, "ttt", false},         {1, 1, "simscene.xml", true, "qxs", false},
    {1, 2, "", false, "simscene.xml", false},   {2, 0, "ttm", false, "ttm", false},
    {2, 1, "simmodel.xml", true, "qxm", false}, {2, 2, "", false, "simmodel.xml", true},
};

}  // namespace

int profileIntVal(int key) {
    switch (key) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            // In the custom compilation this is -1, the same number that an unknown key gets.
            return simFlavor;
        default:
            return -1;
    }
}

int profileIntValStr(int key, const char* name) {
    switch (key) {
        case 0:
            // The two calls are separate because the tables differ in length and so in type; one
            // expression cannot choose between them before the call.
            return isLumo() ? fileKind(kLumoKinds, name) : fileKind(kCustomKinds, name);
        case 1:
            // Compares the whole name, unlike hasExtension: "qxs" gives 1 and "a.qxs" gives 0. The
            // null test must come before strcmp.
            return isLumo() && name != nullptr && std::strcmp(name, "qxs") == 0 ? 1 : 0;
        case 2:
            return isLumo() && name != nullptr && std::strcmp(name, "qxm") == 0 ? 1 : 0;
        default:
            return -1;
    }
}

bool profileBoolVal(int key) {
    // The conversion turns a negative key into a very large number, -1 into the largest unsigned
    // value, so the single upper bound below also rejects negative keys.
    const unsigned index = static_cast<unsigned>(key);
    if (index < std::size(kSharedFlags))
        return kSharedFlags[index];
    if (index == kEditionFlagKey)
        return simFlavor != kCustomFlavor;
    return false;
}

bool profileBoolValStr(int key, const char* name) {
    switch (key) {
        case 0:
            return hasExtension(name, "ttm") || (isLumo() && hasExtension(name, "qxm"));
        case 1:
            return hasExtension(name, "qxs");
        default:
            return false;
    }
}

std::string profileStringVal(int key) {
    // Same conversion as in profileBoolVal: one bound check covers negative keys and those past
    // the table.
    const unsigned index = static_cast<unsigned>(key);
    if (index >= std::size(kTexts))
        return std::string();
    return isLumo() ? kTexts[index].lumo : kTexts[index].custom;
}

std::string profileStringValInt(int group, int index) {
    for (const OfferedExtension& offered : kOfferedExtensions) {
        if (offered.group != group || offered.index != index)
            continue;
        const bool lumo = isLumo();
        const bool needsXml = lumo ? offered.lumoNeedsXml : offered.customNeedsXml;
        // The XML condition belongs to the edition's own column. For group 1, index 1 without XML,
        // the custom compilation answers the empty text while Lumo still answers "qxs".
        if (needsXml && !xmlEnabled)
            return std::string();
        return lumo ? offered.lumo : offered.custom;
    }
    return std::string();
}
