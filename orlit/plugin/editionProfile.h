// The edition profile: every edition-dependent number, flag and text that the host asks for by key. Each
// answer depends only on the key (and name), on the edition simFlavor and on xmlEnabled of the build
// record; the queries have no state and no side effects.
//
// A key that a query does not know gets its neutral answer: -1 for the integer queries, false for the flag
// queries, the empty text for the text queries. Names are compared byte by byte, case-sensitive, by their
// end only; a null name is taken as a name without extension.
#pragma once

#include <string>

// Key 0: 0; key 1: 1; key 2: the edition itself (-1 or 1).
//   profileIntVal(2) == 1 in Lumo
int profileIntVal(int key);

// Key 0: the file kind of `name` by its extension (0 when none applies). Keys 1 and 2: in Lumo, 1 when the
// whole name is exactly "qxs" (key 1) or "qxm" (key 2), else 0; the custom compilation answers 0.
//   profileIntValStr(0, "a/b/model.ttm") == 2; profileIntValStr(0, "x.simscene.xml") == 13 in Lumo with XML
int profileIntValStr(int key, const char* name);

// Fixed flags 0 to 17; key 17 is true exactly in Lumo. Negative keys are unknown keys.
bool profileBoolVal(int key);

// Key 0: `name` is a model file ("ttm", in Lumo also "qxm"); key 1: `name` is a second-format scene file
// ("qxs", in both editions).
bool profileBoolValStr(int key, const char* name);

// Texts 0 to 16 (resource paths, titles, menu labels, the crash prompt, folder and file names). Key 9, the
// update message, is not part of the profile and answers empty here. Negative keys are unknown keys.
//   profileStringVal(2) == "Vesmara Lumo" in Lumo
std::string profileStringVal(int key);

// The scene (group 1) and model (group 2) file extensions that the host offers, without their dot, by index.
//   profileStringValInt(1, 1) == "qxs" in Lumo
std::string profileStringValInt(int group, int index);
