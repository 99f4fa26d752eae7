/*
 * Turns the host's numbered commands into the life of a single update checker, held in the global
 * updateCheck. Commands take effect only between acceptUpdateCommands and endUpdateCommands, and
 * only in Lumo; otherwise they are silently ignored. The message getter reads the same checker and
 * gives an empty text while there is none.
 */
#include "plugin/updateCommands.h"

#include <exception>

#include "platform/vVarious.h"
#include "plugin/buildRecord.h"
#include "update/installationId.h"
#include "update/updateCheck.h"

CUpdateCheck* updateCheck = nullptr;

namespace {

constexpr int kCreateCommand = 4;
constexpr int kDestroyCommand = 5;
constexpr int kCheckCommand = 6;

// Between a successful simStart and simEnd.
bool commandsAccepted = false;

void createUpdateChecker() {
    const std::string computerId = getComputerIdentifierText();
    const std::string installationId = getInstallationIdentifierText(computerId, VVarious::getModulePath());
    CUpdateCheck* created = new CUpdateCheck(getDjb2Hash(computerId), installationId, simFlavor,
                                             programVersionNb, programRevisionNb, false, false);
    // The old checker goes only after the new one is complete, so an exception above leaves the
    // old one in place.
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

void endUpdateChecker() {
    CUpdateCheck* ending = updateCheck;
    // The global is cleared before the delete, so it never points to a checker being destroyed; a
    // repeated call deletes null, which does nothing.
    updateCheck = nullptr;
    delete ending;
}
