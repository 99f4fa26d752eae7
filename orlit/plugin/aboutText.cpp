#include "orlit/plugin/aboutText.h"

#include "orlit/plugin/buildRecord.h"
#include "orlitBuildSettings.h"

namespace {

// The year piece of the credit line: the last four characters of the build date, or the whole text when it
// is shorter.
//   buildYear("Mar 14 2020") == "2020"; buildYear("2020-03-14") == "3-14"; buildYear("20") == "20"
std::string buildYear(const std::string& buildDate) {
    return buildDate.size() <= 4 ? buildDate : buildDate.substr(buildDate.size() - 4);
}

}  // namespace

std::string aboutTitle() {
    return simFlavor == kLumoFlavor ? "About Vesmara Lumo" : "About Vesmara";
}

std::string aboutText() {
    std::string text =
        simFlavor == kLumoFlavor ? "Vesmara Lumo, Version " : "Vesmara custom compilation, Version ";
    text += programVersion + " " + programRevision;
    text += "  64bit (serialization version " + serializationVersion + ")";
    text += "\n(Qt Version " + qtVersionStr + ", " + compilerStr + ")";
    text += "\n";
    text += "\nBuilt " + buildDateStr;
    text += std::string("\n") + ORLIT_CREDIT_TEXT + " 2006-" + buildYear(buildDateStr);
    text += std::string("\n") + ORLIT_MAKER_WEB_ADDRESS;
    return text;
}
