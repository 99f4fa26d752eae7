#include "orlit/plugin/updateCommands.h"

#include <QNetworkAccessManager>
#include <QtGlobal>
#include <exception>

#include "orlit/platform/vPlatform.h"
#include "orlit/platform/vQtCompat.h"
#include "orlit/platform/vVarious.h"
#include "orlit/plugin/buildRecord.h"
#include "orlit/plugin/updateCheckSettings.h"
#include "orlit/update/installationId.h"
#include "orlit/update/updateCheck.h"

namespace {

constexpr int kCreateCommand = 4;
constexpr int kDestroyCommand = 5;
constexpr int kCheckCommand = 6;

// Between a successful simStart and simEnd.
bool commandsAccepted = false;

// The plug-in's one checker. A plain pointer: nothing may delete it while the library is being unloaded,
// when Qt's objects that it would release may already be gone; simEnd ends it before that.
CUpdateCheck* updateCheck = nullptr;

// Deletes the checker, as command 5 does, whatever the edition.
void endUpdateChecker() {
    CUpdateCheck* ending = updateCheck;
    updateCheck = nullptr;
    delete ending;
}

void createUpdateChecker() {
    // Loaded only for the plug-in, such a network module would leave the process with the plug-in, and the
    // host would crash when it destroys its application object after unloading the plug-in: so it stays.
    if (VQtCompat::kNetworkCleansUpWithTheApplication)
        VPlatform::keepLibraryLoaded(&QNetworkAccessManager::staticMetaObject);
    const std::string computerId = getComputerIdentifierText();
    const std::string installationId = getInstallationIdentifierText(computerId, VVarious::getModulePath());
    CUpdateCheck* created = createPluginUpdateCheck(getDjb2Hash(computerId), installationId, simFlavor,
                                                    programVersionNb, programRevisionNb, false, false)
                                .release();
    endUpdateChecker();
    updateCheck = created;
}

}  // namespace

ORLIT_EXPORT void orlitPlugin_run(int command) {
    try {
        if (!commandsAccepted || simFlavor != kLumoFlavor)
            return;
        if (command == kCreateCommand)
            createUpdateChecker();
        else if (command == kDestroyCommand)
            endUpdateChecker();
        else if (command == kCheckCommand && updateCheck != nullptr)
            updateCheck->checkForUpdate();
    } catch (...) {
        // nothing crosses into the host; a command that could not be carried out leaves no trace
    }
}

std::string takeUpdateMessageForHost() {
    if (updateCheck == nullptr)
        return std::string();
    return updateCheck->getUpdateStringToDisplay();
}

void acceptUpdateCommands() {
    commandsAccepted = true;
}

void endUpdateCommands() {
    commandsAccepted = false;
    endUpdateChecker();
}
