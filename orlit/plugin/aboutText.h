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
