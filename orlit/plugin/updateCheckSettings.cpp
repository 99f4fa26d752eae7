#include "orlit/plugin/updateCheckSettings.h"

#include <QByteArray>
#include <QtGlobal>

#include "orlit/platform/vVarious.h"
#include "orlit/settings/simpleUserSettings.h"
#include "orlit/update/updateProxy.h"
#include "orlitBuildSettings.h"

namespace {

const char* const kServerVariable = "ORLIT_UPDATE_SERVER";
const char* const kSwitchVariable = "ORLIT_UPDATE_CHECK";
const char* const kSwitchSetting = "orlitUpdateCheck";

// The switch that turns the check off, as the console line names it; empty while the check is on.
std::string findOffSwitch() {
    const QByteArray value = qgetenv(kSwitchVariable);
    if (isUpdateCheckSwitchedOff(value.toStdString()))
        return std::string(kSwitchVariable) + "=" + value.toStdString() + " in the environment";
    bool on = true;
    if (CSimpleUserSettings::getBooleanFromFileDirectly(kSwitchSetting, on) && !on)
        return std::string(kSwitchSetting) + " = false in system/usrset.txt";
    return std::string();
}

}  // namespace

bool isUpdateCheckSwitchedOff(const std::string& value) {
    const QByteArray lower = QByteArray::fromStdString(value).toLower();
    return lower == "off" || lower == "0" || lower == "false" || lower == "no";
}

SUpdateCheckSettings getPluginUpdateCheckSettings() {
    SUpdateCheckSettings settings;
    settings.stateFilePath = VVarious::getModulePath() + "/updtChck.dat";
    // An empty variable counts as unset: an empty base address could reach no server at all.
    const QByteArray fromEnvironment = qgetenv(kServerVariable);
    settings.serverBaseAddress =
        fromEnvironment.isEmpty() ? ORLIT_UPDATE_SERVER : fromEnvironment.toStdString();
    settings.makerWebAddress = ORLIT_MAKER_WEB_ADDRESS;
    settings.turnedOffBy = findOffSwitch();
    for (const std::string& name : getProxyVariableNames()) {
        if (qEnvironmentVariableIsSet(name.c_str()))
            settings.proxyEnvironment[name] = qgetenv(name.c_str()).toStdString();
    }
    return settings;
}

// The constructor of the run commands: the checker of this process.
CUpdateCheck::CUpdateCheck(uint64_t installationHash, const std::string& installationId, int edition,
                           int versionNb, int revisionNb, bool queryFlagE, bool queryFlagF)
    : CUpdateCheck(getPluginUpdateCheckSettings(), installationHash, installationId, edition, versionNb,
                   revisionNb, queryFlagE, queryFlagF) {}
