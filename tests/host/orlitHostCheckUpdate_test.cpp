// orlit-host check-update, as a separate process in a host folder of its own, against a fixture update
// server on 127.0.0.1: it checks at most once a day and shows the message that string key 9 hands out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

#include "orlitBuildSettings.h"
#include "support/eventLoop.h"
#include "support/httpFixtureServer.h"
#include "support/pluginTestSupport.h"
#include "support/pluginUpdateCheck.h"
#include "support/tempFolder.h"

namespace {

TEST(OrlitHostCheckUpdateTest, ShowsTheMessageOnceADay) {
    HttpFixtureServer server;
    ScopedEnvironment address("ORLIT_UPDATE_SERVER", server.baseAddress().c_str());
    server.setResponse(kUpdateAnswerPath, FixtureResponse::answer(kNewVersionAnswer));
    TempFolder hostFolder;
    ASSERT_TRUE(QFile::link(ORLIT_TEST_HOST_COMPLETE,
                            QString::fromStdString(hostFolder.file(hostLibraryFileName()))));
    const struct {
        const char* edition;
        QStringList options;
        bool request;
        std::string message;
    } runs[] = {
        // the host's numbers reach the request (c and d)
        {"lumo",
         {"--version-nb", "40000", "--revision-nb=7"},
         true,
         newVersionMessage(ORLIT_MAKER_WEB_ADDRESS)},
        {"lumo", {}, false, "(none)"},  // a day has not passed
        {"custom", {}, false, "(none)"},
    };
    size_t requests = 0;
    for (const auto& run : runs) {
        QProcess host;
        host.start(
            ORLIT_TEST_ORLIT_HOST,
            QStringList{"--edition", run.edition, "--host-folder", QString::fromStdString(hostFolder.path())}
                << run.options << "check-update");
        ASSERT_TRUE(host.waitForStarted());
        // a run lasts up to the host's 2.6 s deadline; the wait ends as soon as the host has
        runEventLoopUntil([&] { return host.state() == QProcess::NotRunning; }, 60000);
        ASSERT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
        const std::string out = host.readAllStandardOutput().toStdString();
        EXPECT_EQ(out.find(kCheckingLine) != std::string::npos, run.request) << out;
        EXPECT_NE(out.find("Message for the host (string key 9):\n" + run.message + "\n"), std::string::npos)
            << out;
        requests += run.request ? 1 : 0;
        EXPECT_EQ(server.requests().size(), requests) << out;
    }
    ASSERT_FALSE(server.requests().empty());
    EXPECT_NE(server.requests()[0].target.find("&c=40000&d=7&"), std::string::npos)
        << server.requests()[0].target;
    EXPECT_TRUE(isAboutNow(lastCheckTime(hostFolder.file("updtChck.dat"))));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
