#include "orlit/plugin/updateCheckSettings.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include "orlit/platform/vLocalPath.h"
#include "orlit/platform/vVarious.h"
#include "orlit/settings/simpleUserSettings.h"
#include "orlit/update/updateProxy.h"
#include "orlit/update/updateState.h"
#include "orlitBuildSettings.h"

namespace {

const char* const kServerVariable = "ORLIT_UPDATE_SERVER";
const char* const kSwitchVariable = "ORLIT_UPDATE_CHECK";
const char* const kSwitchSetting = "orlitUpdateCheck";

// The user settings' switch: true when "system/usrset.txt" is a readable file that sets it, with its value.
// The settings reader reports a path it cannot read on the console; for a switch that is then simply not
// set, the host's console stays quiet.
bool findUserSettingsSwitch(bool& on) {
    QString userSettings;
    if (!VLocalPath::toQtPath(CSimpleUserSettings::getUserSettingsFilename(), userSettings))
        return false;
    const QFileInfo file(userSettings);
    if (!file.isFile() || !file.isReadable())
        return false;
    return CSimpleUserSettings::getBooleanFromFileDirectly(kSwitchSetting, on);
}

}  // namespace

std::string findUpdateCheckOffSwitch(bool shippedOn) {
    const std::string value = qgetenv(kSwitchVariable).toStdString();
    if (isUpdateCheckSwitchedOff(value))
        return std::string(kSwitchVariable) + "=" + value + " in the environment";
    bool on = true;
    const bool userSet = findUserSettingsSwitch(on);
    if (userSet && !on)
        return std::string(kSwitchSetting) + " = false in system/usrset.txt";
    if (shippedOn || isUpdateCheckSwitchedOn(value) || (userSet && on))
        return std::string();
    return std::string("the build setting ORLIT_UPDATE_CHECK_DEFAULT=OFF (") + kSwitchVariable +
           "=on in the environment or " + kSwitchSetting + " = true in system/usrset.txt turns it on)";
}

bool isUpdateCheckSwitchedOn(const std::string& value) {
    const QByteArray lower = QByteArray::fromStdString(value).toLower();
    return lower == "on" || lower == "1" || lower == "true" || lower == "yes";
}

bool isUpdateCheckSwitchedOff(const std::string& value) {
    const QByteArray lower = QByteArray::fromStdString(value).toLower();
    return lower == "off" || lower == "0" || lower == "false" || lower == "no";
}

SUpdateCheckSettings getPluginUpdateCheckSettings() {
    SUpdateCheckSettings settings;
    settings.stateFilePath = VVarious::getModulePath() + "/" + kUpdateStateFileName;
    // An empty variable counts as unset: an empty base address could reach no server at all.
    const QByteArray fromEnvironment = qgetenv(kServerVariable);
    settings.serverBaseAddress =
        fromEnvironment.isEmpty() ? ORLIT_UPDATE_SERVER : fromEnvironment.toStdString();
    settings.makerWebAddress = ORLIT_MAKER_WEB_ADDRESS;
    settings.turnedOffBy = findUpdateCheckOffSwitch(ORLIT_UPDATE_CHECK_DEFAULT_ON != 0);
    for (const std::string& name : getProxyVariableNames()) {
        if (qEnvironmentVariableIsSet(name.c_str()))
            settings.proxyEnvironment[name] = qgetenv(name.c_str()).toStdString();
    }
    return settings;
}

std::unique_ptr<CUpdateCheck> createPluginUpdateCheck(uint64_t installationHash,
                                                      const std::string& installationId, int edition,
                                                      int versionNb, int revisionNb, bool queryFlagE,
                                                      bool queryFlagF) {
    return std::make_unique<CUpdateCheck>(getPluginUpdateCheckSettings(), installationHash, installationId,
                                          edition, versionNb, revisionNb, queryFlagE, queryFlagF);
}
