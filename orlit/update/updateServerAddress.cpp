#include "orlit/update/updateServerAddress.h"

#include <QByteArray>
#include <QtGlobal>

#include "orlitBuildSettings.h"

std::string getUpdateServerBaseAddress() {
    const QByteArray fromEnvironment = qgetenv("ORLIT_UPDATE_SERVER");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment.toStdString();
    return ORLIT_UPDATE_SERVER;
}
