#include "orlit/update/updateServerAddress.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <string>

#include "orlitBuildSettings.h"

namespace {

TEST(UpdateServerAddressTest, EnvironmentReplacesTheBuildSettingOnlyWhenNotEmpty) {
    const struct {
        const char* label;
        bool set;
        const char* value;
        std::string address;
    } cases[] = {
        {"unset", false, "", ORLIT_UPDATE_SERVER},
        {"empty", true, "", ORLIT_UPDATE_SERVER},
        {"a local server", true, "http://127.0.0.1:1", "http://127.0.0.1:1"},
        {"taken as it is", true, " x/", " x/"},
    };
    const bool wasSet = qEnvironmentVariableIsSet("ORLIT_UPDATE_SERVER");
    const QByteArray before = qgetenv("ORLIT_UPDATE_SERVER");
    for (const auto& c : cases) {
        if (c.set)
            qputenv("ORLIT_UPDATE_SERVER", c.value);
        else
            qunsetenv("ORLIT_UPDATE_SERVER");
        EXPECT_EQ(getUpdateServerBaseAddress(), c.address) << c.label;
    }
    if (wasSet)
        qputenv("ORLIT_UPDATE_SERVER", before);
    else
        qunsetenv("ORLIT_UPDATE_SERVER");
}

}  // namespace
