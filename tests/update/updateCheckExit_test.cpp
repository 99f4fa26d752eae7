// A program may end as soon as it has ended its update checker, even while a server floods the check: the
// network objects that the checker hands over for destruction must not outlive the program's exit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orlit/update/updateCheck.h"
#include "support/eventLoop.h"
#include "support/httpFixtureServer.h"
#include "support/qtTestMain.h"
#include "support/tempFolder.h"

namespace {

const char* const kChildOption = "--end-checker-and-exit";

// The child's part: starts a check against `base`, lets the flood hold Qt's network thread, ends the
// checker and returns from main at once (QCoreApplication destroyed, then the process exits).
int endCheckerAndExit(int argc, char** argv, const std::string& base) {
    QCoreApplication app(argc, argv);
    TempFolder folder;
    const SUpdateCheckSettings settings{folder.path() + "/updtChck.dat", base, "https://www.maker.example",
                                        ""};
    auto checker = std::make_unique<CUpdateCheck>(settings, 12345, "inst-id", 1, 40000, 5, false, false);
    checker->checkForUpdate();
    runEventLoopUntil([] { return false; }, 300);
    checker.reset();
    return 0;
}
ORLIT_TEST_CHILD(kChildOption, [](int argc, char** argv) {
    return argc == 3 ? endCheckerAndExit(argc, argv, argv[2]) : 2;
});

// Each child ends its checker while the flood holds Qt's network thread, so its exit has to wait (up to
// the 5 s that Qt's manager waits for that thread); the children run side by side.
TEST(UpdateCheckExitTest, ProgramEndsCleanlyRightAfterEndingACheckerUnderAFlood) {
    using Flood = FixtureResponse::Flood;
    const int kChildrenPerFlood = 5;
    for (const Flood flood : {Flood::HEADER_LINE, Flood::STATUS_LINE}) {
        FixtureServerThread server([&](HttpFixtureServer& s) {
            s.setResponse("/lastVesmaraVersion.txt", FixtureResponse::flooding(flood));
        });
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < kChildrenPerFlood; ++i) {
            children.push_back(std::make_unique<QProcess>());
            children.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            children.back()->start(
                QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildOption), QString::fromStdString(server.baseAddress())});
        }
        for (size_t i = 0; i < children.size(); ++i) {
            QProcess& child = *children[i];
            ASSERT_TRUE(child.waitForFinished(120000)) << "child " << i;
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "child " << i << " crashed";
            EXPECT_EQ(child.exitCode(), 0) << "child " << i;
        }
    }
}

}  // namespace
