// The about box: its title and its six-line text, composed from the build record (see buildRecord.h) and
// the build settings (the maker's web address and the credit text).
#pragma once

#include <string>

// "About Vesmara Lumo" in Lumo, "About Vesmara" otherwise.
std::string aboutTitle();

// The about text of the running edition, six lines without a final line feed:
//   Vesmara Lumo, Version 4.0.0 (rev. 1)  64bit (serialization version 22)
//   (Qt Version 5.15.8, GCC 12)
//
//   Built Mar 14 2020
//   Copyright (c) Vesmara makers 2006-2020
//   https://www.vesmara.example
std::string aboutText();

// The year piece of the credit line: the last four characters of the build date, or the whole text when it
// is shorter.
//   buildYear("Mar 14 2020") == "2020"; buildYear("2020-03-14") == "3-14"; buildYear("20") == "20"
std::string buildYear(const std::string& buildDate);
