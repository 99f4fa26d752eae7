// orlit-host check-update, as a separate process in a host folder of its own, against a fixture update
// server on 127.0.0.1: it checks at most once a day, shows the message that string key 9 hands out, and
// says why nothing came when no check was due or no message was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <cmath>
#include <string>

#include "orlit/update/updateState.h"
#include "orlitBuildSettings.h"
#include "support/eventLoop.h"
#include "support/httpFixtureServer.h"
#include "support/pluginTestSupport.h"
#include "support/pluginUpdateCheck.h"
#include "support/tempFolder.h"

namespace {

// A state file time as orlit-host writes it.
std::string timeText(float seconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::llround(seconds)), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
        .toStdString();
}

std::string noCheckDue(float lastCheck, const std::string& stateFile) {
    return "No update check was due: the last one was at " + timeText(lastCheck) +
           ", the next is due after " + timeText(lastCheck + 86400.0f) + ".\nRemove " + stateFile +
           " to check now.\n";
}

std::string noMessageThisWeek(float lastDisplay) {
    return "(A message is set aside for the host at most once a week: the last one was at " +
           timeText(lastDisplay) + ", the next can be after " + timeText(lastDisplay + 604800.0f) + ".)\n";
}

TEST(OrlitHostCheckUpdateTest, ShowsTheMessageOnceADayAndSaysWhyNot) {
    HttpFixtureServer server;
    ScopedEnvironment address("ORLIT_UPDATE_SERVER", server.baseAddress().c_str());
    // unset, or "on" in a build that ships the check off
    ScopedEnvironment on("ORLIT_UPDATE_CHECK", ORLIT_UPDATE_CHECK_DEFAULT_ON ? nullptr : "on");
    server.setResponse(kUpdateAnswerPath, FixtureResponse::answer(kNewVersionAnswer));
    TempFolder hostFolder;
    ASSERT_TRUE(QFile::link(ORLIT_TEST_HOST_COMPLETE,
                            QString::fromStdString(hostFolder.file(hostLibraryFileName()))));
    const std::string stateFile = hostFolder.file("updtChck.dat");
    const float now = static_cast<float>(QDateTime::currentSecsSinceEpoch());
    const float dayAndAHalfAgo = now - 129600.0f;
    const float hourAgo = now - 3600.0f;
    enum class State { KEEP, CHECKED_EARLIER };  // as the last run left it, or set before the run
    const struct {
        const char* label;
        const char* edition;
        QStringList options;
        State state;
        bool request;
        std::string message;
        std::string note;  // "!" + the last check time's line when no check is due
    } runs[] = {
        // the host's numbers reach the request (c and d)
        {"first check",
         "lumo",
         {"--version-nb", "40000", "--revision-nb=7"},
         State::KEEP,
         true,
         newVersionMessage(ORLIT_MAKER_WEB_ADDRESS),
         ""},
        {"again within the day", "lumo", {}, State::KEEP, false, "(none)", "!"},
        {"custom compilation",
         "custom",
         {},
         State::KEEP,
         false,
         "(none)",
         "The custom compilation makes no update check.\n"},
        // a day and a half after the last check, an hour after the last message: checked, but no message
        {"message within the week",
         "lumo",
         {},
         State::CHECKED_EARLIER,
         true,
         "(none)",
         noMessageThisWeek(hourAgo)},
    };
    size_t requests = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.label);
        if (run.state == State::CHECKED_EARLIER)
            hostFolder.write("updtChck.dat", encodeUpdateState(dayAndAHalfAgo, hourAgo));
        const float lastCheckBefore = lastCheckTime(stateFile);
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
        const std::string note = run.note == "!" ? noCheckDue(lastCheckBefore, stateFile) : run.note;
        if (!note.empty()) {
            EXPECT_NE(out.find(note), std::string::npos) << "missing:\n" << note << "in:\n" << out;
        }
        EXPECT_EQ(out.find("No update check was due") != std::string::npos, run.note == "!") << out;
        requests += run.request ? 1 : 0;
        EXPECT_EQ(server.requests().size(), requests) << out;
    }
    ASSERT_FALSE(server.requests().empty());
    EXPECT_NE(server.requests()[0].target.find("&c=40000&d=7&"), std::string::npos)
        << server.requests()[0].target;
    EXPECT_TRUE(isAboutNow(lastCheckTime(stateFile)));
}

}  // namespace
