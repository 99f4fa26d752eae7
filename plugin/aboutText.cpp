/*
 * Composes the about box's texts afresh on each call from the build record's current values, with
 * simFlavor choosing between the Lumo and the custom wording.
 */
#include "plugin/aboutText.h"

#include "orlitBuildSettings.h"
#include "plugin/buildRecord.h"

std::string aboutTitle() {
    return simFlavor == kLumoFlavor ? "About Vesmara Lumo" : "About Vesmara";
}

std::string buildYear(const std::string& buildDate) {
    // The size test must come first: for "20", 2 - 4 would wrap to a huge unsigned position and
    // substr would throw.
    return buildDate.size() <= 4 ? buildDate : buildDate.substr(buildDate.size() - 4);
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
