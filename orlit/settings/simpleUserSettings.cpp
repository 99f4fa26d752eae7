/*
 * Each typed look-up builds the settings path, reads that file into a local reader and lets the
 * reader convert one named value.
 */
#include "orlit/settings/simpleUserSettings.h"

#include "orlit/platform/vVarious.h"
#include "orlit/settings/confReaderAndWriter.h"

CSimpleUserSettings::CSimpleUserSettings() = default;

CSimpleUserSettings::~CSimpleUserSettings() = default;

std::string CSimpleUserSettings::getUserSettingsFilename() {
    return VVarious::getModulePath() + "/" + "system" + "/" + "usrset.txt";
}

bool CSimpleUserSettings::getBooleanFromFileDirectly(const char* varName, bool& varValue) {
    CConfReaderAndWriter reader;
    // A failed read ends the && before the conversion, so a read that breaks off part-way answers
    // false even if the name was already stored.
    return reader.readConfiguration(getUserSettingsFilename().c_str()) &&
           reader.getBoolean(varName, varValue);
}

bool CSimpleUserSettings::getIntegerFromFileDirectly(const char* varName, int& varValue) {
    CConfReaderAndWriter reader;
    return reader.readConfiguration(getUserSettingsFilename().c_str()) &&
           reader.getInteger(varName, varValue);
}

bool CSimpleUserSettings::getFloatFromFileDirectly(const char* varName, float& varValue) {
    // A reused reader would keep names since deleted from the file, because readConfiguration
    // merges.
    CConfReaderAndWriter reader;
    return reader.readConfiguration(getUserSettingsFilename().c_str()) && reader.getFloat(varName, varValue);
}

bool CSimpleUserSettings::getStringFromFileDirectly(const char* varName, std::string& varValue) {
    CConfReaderAndWriter reader;
    // The temporary path string lives until the full expression ends, so its c_str() stays valid
    // during the read.
    return reader.readConfiguration(getUserSettingsFilename().c_str()) && reader.getString(varName, varValue);
}
