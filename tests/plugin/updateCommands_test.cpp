// The update checker as the host drives it through the plug-in: run commands 4, 6 and 5 and string key 9,
// against a fixture update server on 127.0.0.1. Each case loads the plug-in afresh in a fresh host folder,
// which is then the module folder that holds the state file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/eventLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "orlit/update/installationId.h"
#include "orlitBuildSettings.h"
#include "support/httpFixtureServer.h"
#include "support/pluginTestSupport.h"
#include "support/pluginUpdateCheck.h"
#include "support/processFigures.h"

namespace {

// Ending the checker or the plug-in aims at 50 ms (measured in bench/); twenty times that still tells a call
// that returns from one that waits for Qt's network thread, which a flooding server holds for 5 s.
const qint64 kEndingMaxMs = 1000;

std::string statePath(const StartedPlugin&) {
    return QDir::currentPath().toStdString() + "/updtChck.dat";
}

class UpdateCommandsTest : public ::testing::Test {
protected:
    HostInit lumo() const {
        HostInit host;
        host.edition = 1;
        return host;
    }

    HttpFixtureServer server;
    ScopedEnvironment environment{"ORLIT_UPDATE_SERVER", server.baseAddress().c_str()};
};

TEST_F(UpdateCommandsTest, LumoChecksOnceAndHandsTheMessageOutOnce) {
    server.setResponse(kUpdateAnswerPath, FixtureResponse::answer(kNewVersionAnswer));
    StartedPlugin started(lumo());
    ASSERT_TRUE(started.ready());
    LoadedPlugin& plugin = started.plugin();
    const std::string state = statePath(started);

    StdoutCapture capture;
    plugin.orlitPlugin_run(4);
    plugin.orlitPlugin_run(6);
    runEventLoopUntil([&] { return lastCheckTime(state) > 0.0f; }, kWaitMs);
    EXPECT_EQ(takeText(plugin.orlitPlugin_getStringVal(9)), newVersionMessage(ORLIT_MAKER_WEB_ADDRESS));
    EXPECT_EQ(takeText(plugin.orlitPlugin_getStringVal(9)), "");
    plugin.orlitPlugin_run(6);  // within the day: no second request
    runEventLoopUntil([] { return false; }, 50);
    plugin.orlitPlugin_run(5);
    EXPECT_EQ(takeText(plugin.orlitPlugin_getStringVal(9)), "");  // no checker any more
    EXPECT_EQ(capture.finish(), kCheckingLine + newVersionMessage(ORLIT_MAKER_WEB_ADDRESS) + "\n");

    ASSERT_EQ(server.requests().size(), 1u);
    // the build record and the computer's identifiers go into the request
    const std::string computerId = getComputerIdentifierText();
    const std::string installationId =
        getInstallationIdentifierText(computerId, QDir::currentPath().toStdString());
    EXPECT_EQ(server.requests()[0].target,
              std::string(kUpdateAnswerPath) + "?a=" + std::to_string(getDjb2Hash(computerId)) +
                  "&b=1&c=40000&d=7&e=0&f=0&g=2&h=" + installationId + "&info=anonymizedData");
    EXPECT_TRUE(isAboutNow(lastCheckTime(state)));
}

TEST_F(UpdateCommandsTest, CustomCompilationAndCommandsOutOfOrderDoNothing) {
    server.setResponse(kUpdateAnswerPath, FixtureResponse::answer(kNewVersionAnswer));
    const struct {
        const char* label;
        int edition;
        std::vector<int> commands;
    } cases[] = {
        {"custom compilation", -1, {4, 6, 5}},
        {"edition 0 is the custom compilation", 0, {4, 6}},
        {"edition 2 is the custom compilation", 2, {4, 6}},
        {"Lumo: command 6 before command 4", 1, {6, 5, 6}},
        {"Lumo: created and ended without a check", 1, {4, 5}},
        {"Lumo: unknown commands", 1, {4, 0, 1, 2, 3, 7, -6, 5}},
    };
    for (const auto& c : cases) {
        HostInit host;
        host.edition = c.edition;
        StartedPlugin started(host);
        ASSERT_TRUE(started.ready()) << c.label;
        LoadedPlugin& plugin = started.plugin();
        StdoutCapture capture;
        for (int command : c.commands)
            plugin.orlitPlugin_run(command);
        runEventLoopUntil([] { return false; }, 100);
        EXPECT_EQ(takeText(plugin.orlitPlugin_getStringVal(9)), "") << c.label;
        EXPECT_EQ(capture.finish(), "") << c.label;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(statePath(started)))) << c.label;
        EXPECT_TRUE(server.requests().empty()) << c.label;
    }
}

TEST_F(UpdateCommandsTest, SecondCreateReplacesAPendingCheckerAndRecordsItsCheck) {
    server.setResponse(kUpdateAnswerPath, FixtureResponse::never());
    StartedPlugin started(lumo());
    ASSERT_TRUE(started.ready());
    LoadedPlugin& plugin = started.plugin();
    const std::string state = statePath(started);

    StdoutCapture capture;
    plugin.orlitPlugin_run(4);
    plugin.orlitPlugin_run(6);
    runEventLoopUntil([&] { return !server.requests().empty(); }, kWaitMs);
    plugin.orlitPlugin_run(4);  // the first checker is deleted: its pending request counts as a check
    EXPECT_TRUE(isAboutNow(lastCheckTime(state)));
    plugin.orlitPlugin_run(6);  // the new checker finds no check due
    runEventLoopUntil([] { return false; }, 100);
    plugin.orlitPlugin_run(5);
    EXPECT_EQ(capture.finish(), kCheckingLine);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UpdateCommandsTest, SimEndEndsAPendingChecker) {
    server.setResponse(kUpdateAnswerPath, FixtureResponse::never());
    std::string state;
    {
        StartedPlugin started(lumo());
        ASSERT_TRUE(started.ready());
        state = statePath(started);
        StdoutCapture capture;
        started.plugin().orlitPlugin_run(4);
        started.plugin().orlitPlugin_run(6);
        runEventLoopUntil([&] { return !server.requests().empty(); }, kWaitMs);
        started.plugin().simEnd();  // without command 5
        EXPECT_TRUE(isAboutNow(lastCheckTime(state)));
        EXPECT_EQ(takeText(started.plugin().orlitPlugin_getStringVal(9)), "");
        capture.finish();
        // the plug-in then unloads cleanly (checked when `started` goes), with nothing of it left running
    }
    runEventLoopUntil([] { return false; }, 50);
}

// The switches that turn the check off, and the rule for the server address from the environment, as the
// host meets them: a check that is skipped prints one line (once), sends no request, writes no state file
// and leaves no message for the host; anything else keeps the check on.
TEST_F(UpdateCommandsTest, OffSwitchesAndRefusedAddressesSkipTheWholeCheck) {
    const std::string byEnvironment = "The update check is turned off by ORLIT_UPDATE_CHECK=";
    const std::string byUserSettings =
        "The update check is turned off by orlitUpdateCheck = false in system/usrset.txt.";
    const std::string accepted =
        "; accepted are https:// addresses, and http:// to 127.0.0.0/8, ::1 or localhost.";
    const std::string on = "";
    // a value that is no switch keeps the build's default
    const std::string asBuilt =
        ORLIT_UPDATE_CHECK_DEFAULT_ON
            ? on
            : "The update check is turned off by the build setting "
              "ORLIT_UPDATE_CHECK_DEFAULT=OFF (ORLIT_UPDATE_CHECK=on in the environment or "
              "orlitUpdateCheck = true in system/usrset.txt turns it on).";
    // In place of system/usrset.txt: a folder or a FIFO, which set no switch and print nothing.
    const char* const aFolder = "(a folder)";
    const char* const aFifo = "(a FIFO)";
    const struct {
        const char* label;
        const char* checkVariable;   // ORLIT_UPDATE_CHECK; null: unset
        const char* userSettings;    // system/usrset.txt; null: none
        const char* serverVariable;  // ORLIT_UPDATE_SERVER; null: the fixture server
        std::string line;            // what is printed instead of a check; empty: the check runs
    } cases[] = {
        // the environment's switch, in any case
        {"off", "off", nullptr, nullptr, byEnvironment + "off in the environment."},
        {"OFF", "OFF", nullptr, nullptr, byEnvironment + "OFF in the environment."},
        {"0", "0", nullptr, nullptr, byEnvironment + "0 in the environment."},
        {"False", "False", nullptr, nullptr, byEnvironment + "False in the environment."},
        {"nO", "nO", nullptr, nullptr, byEnvironment + "nO in the environment."},
        // "on", "true" and "1" keep the check on (and turn it on where the build ships it off); any other
        // value keeps the build's default
        {"on", "on", nullptr, nullptr, on},
        {"true", "true", nullptr, nullptr, on},
        {"1", "1", nullptr, nullptr, on},
        {"empty", "", nullptr, nullptr, asBuilt},
        {"offf", "offf", nullptr, nullptr, asBuilt},
        {"' off'", " off", nullptr, nullptr, asBuilt},
        // the user-settings switch
        {"usrset false", nullptr, "orlitUpdateCheck = false\n", nullptr, byUserSettings},
        {"usrset FALSE among others", nullptr, "alpha = 1\norlitUpdateCheck = FALSE\nbeta = x\n", nullptr,
         byUserSettings},
        {"usrset true", nullptr, "orlitUpdateCheck = true\n", nullptr, on},
        {"usrset malformed", nullptr, "orlitUpdateCheck = no\n", nullptr, on},
        {"usrset name in another case", nullptr, "orlitupdatecheck = false\n", nullptr, on},
        {"usrset: the last definition counts", nullptr, "orlitUpdateCheck = false\norlitUpdateCheck = true\n",
         nullptr, on},
        {"usrset without the setting", nullptr, "alpha = true\n", nullptr, on},
        {"usrset is a folder", nullptr, aFolder, nullptr, on},
        {"usrset is a FIFO", nullptr, aFifo, nullptr, on},
        // either switch is enough; the environment is named when both are off
        {"both off", "no", "orlitUpdateCheck = false\n", nullptr, byEnvironment + "no in the environment."},
        {"environment on, usrset off", "true", "orlitUpdateCheck = false\n", nullptr, byUserSettings},
        // the server address from the environment: refused, never replaced by the built-in one
        {"plain HTTP beyond loopback", nullptr, nullptr, "http://192.0.2.1:8080",
         "Update check skipped: the update server address \"http://192.0.2.1:8080\" is plain HTTP to a host "
         "that is not loopback" +
             accepted},
        {"no address at all", nullptr, nullptr, "updates.vesmara.example",
         "Update check skipped: the update server address \"updates.vesmara.example\" is no http:// or "
         "https:// base address" +
             accepted},
        {"turned off and a refused address", "off", nullptr, "http://192.0.2.1",
         byEnvironment + "off in the environment."},
    };
    server.setResponse(kUpdateAnswerPath, FixtureResponse::answer(kNewVersionAnswer));
    const std::string message = newVersionMessage(ORLIT_MAKER_WEB_ADDRESS);
    for (const auto& c : cases) {
        server.clear();
        server.setResponse(kUpdateAnswerPath, FixtureResponse::answer(kNewVersionAnswer));
        // unset stands for "on" in a build that ships the check off (updateCheckSwitch_test checks that)
        const char* const unset = ORLIT_UPDATE_CHECK_DEFAULT_ON ? nullptr : "on";
        ScopedEnvironment check("ORLIT_UPDATE_CHECK", c.checkVariable != nullptr ? c.checkVariable : unset);
        ScopedEnvironment address("ORLIT_UPDATE_SERVER", c.serverVariable != nullptr
                                                             ? c.serverVariable
                                                             : server.baseAddress().c_str());
        StartedPlugin started(lumo());
        ASSERT_TRUE(started.ready()) << c.label;
        LoadedPlugin& plugin = started.plugin();
        const std::string state = statePath(started);
        if (c.userSettings == aFolder) {
            ASSERT_TRUE(QDir().mkpath(QStringLiteral("system/usrset.txt"))) << c.label;
        } else if (c.userSettings == aFifo) {
            ASSERT_TRUE(QDir().mkpath(QStringLiteral("system"))) << c.label;
            ASSERT_EQ(mkfifo("system/usrset.txt", 0600), 0) << c.label;
        } else if (c.userSettings != nullptr) {
            ASSERT_TRUE(QDir().mkpath(QStringLiteral("system"))) << c.label;
            QFile file(QStringLiteral("system/usrset.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.label;
            file.write(c.userSettings);
        }
        const bool runs = c.line.empty();

        StdoutCapture capture;
        plugin.orlitPlugin_run(4);
        plugin.orlitPlugin_run(6);
        runEventLoopUntil([&] { return runs && lastCheckTime(state) > 0.0f; }, runs ? kWaitMs : 100);
        plugin.orlitPlugin_run(6);  // nothing more: not due, or skipped and said so already
        EXPECT_EQ(takeText(plugin.orlitPlugin_getStringVal(9)), runs ? message : "") << c.label;
        plugin.orlitPlugin_run(5);
        EXPECT_EQ(capture.finish(), runs ? kCheckingLine + message + "\n" : c.line + "\n") << c.label;
        EXPECT_EQ(server.requests().size(), runs ? 1u : 0u) << c.label;
        EXPECT_EQ(QFile::exists(QString::fromStdString(state)), runs) << c.label;
    }
}

// After simEnd, and before a simStart that succeeded, the run commands do nothing: a checker made then would
// send a request whose reply the event loop would hand to a plug-in that the host has unloaded.
TEST_F(UpdateCommandsTest, RunCommandsOutsideStartAndEndDoNothing) {
    server.setResponse(kUpdateAnswerPath, FixtureResponse::answer(kNewVersionAnswer));
    const HostInit host = lumo();
    const struct {
        const char* label;
        const char* hostLibrary;  // null: no host library, simStart fails
        bool start;               // call simStart
        bool endFirst;            // call simEnd before the commands
    } cases[] = {
        {"after simEnd", ORLIT_TEST_HOST_COMPLETE, true, true},
        {"without simStart", ORLIT_TEST_HOST_COMPLETE, false, false},
        {"after a simStart that failed", nullptr, true, false},
        {"after a failed simStart and simEnd", nullptr, true, true},
    };
    for (const auto& c : cases) {
        {
            HostFolder folder(c.hostLibrary);
            LoadedPlugin plugin;
            ASSERT_TRUE(plugin.loaded()) << c.label;
            StdoutCapture capture;
            if (c.start)
                plugin.simStart(nullptr, 0);
            plugin.orlitPlugin_init(host.xml, host.edition, host.versionNb, host.revisionNb, host.version,
                                    host.revision, host.serialization, host.compiler, host.buildDate,
                                    host.qtVersion);
            if (c.endFirst)
                plugin.simEnd();
            plugin.orlitPlugin_run(4);
            plugin.orlitPlugin_run(6);
            runEventLoopUntil([] { return false; }, 100);
            EXPECT_EQ(takeText(plugin.orlitPlugin_getStringVal(9)), "") << c.label;
            plugin.orlitPlugin_run(5);
            capture.finish();
            EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.folder() + "/updtChck.dat"))) << c.label;
            // the plug-in is unloaded here, with nothing of it left behind
        }
        runEventLoopUntil([] { return false; }, 50);
        EXPECT_TRUE(server.requests().empty()) << c.label;
    }
}

// Whatever the server does, command 5 and simEnd give the host its thread back at once, and the plug-in can
// be unloaded while Qt's network thread is still held by the server.
TEST_F(UpdateCommandsTest, EndingReturnsAtOnceWhateverTheServerDoes) {
    using Flood = FixtureResponse::Flood;
    const struct {
        const char* label;
        FixtureResponse response;
        bool bySimEnd;  // end with simEnd, not command 5
    } cases[] = {
        {"never answers, command 5", FixtureResponse::never(), false},
        {"endless header line, command 5", FixtureResponse::flooding(Flood::HEADER_LINE), false},
        {"endless header line, simEnd", FixtureResponse::flooding(Flood::HEADER_LINE), true},
        {"endless status line, simEnd", FixtureResponse::flooding(Flood::STATUS_LINE), true},
        {"endless 100 Continue, simEnd", FixtureResponse::flooding(Flood::CONTINUES), true},
    };
    for (const auto& c : cases) {
        FixtureServerThread flood(
            [&](HttpFixtureServer& s) { s.setResponse(kUpdateAnswerPath, c.response); });
        ScopedEnvironment address("ORLIT_UPDATE_SERVER", flood.baseAddress().c_str());
        qint64 endMs = 0;
        {
            StartedPlugin started(lumo());
            ASSERT_TRUE(started.ready()) << c.label;
            StdoutCapture capture;
            started.plugin().orlitPlugin_run(4);
            started.plugin().orlitPlugin_run(6);
            // the check runs into its time-out, or is ended while the flood goes on
            runEventLoopUntil([] { return false; }, c.bySimEnd ? 2300 : 300);
            QElapsedTimer clock;
            clock.start();
            if (c.bySimEnd)
                started.plugin().simEnd();
            else
                started.plugin().orlitPlugin_run(5);
            endMs = clock.elapsed();
            capture.finish();
        }
        // the plug-in is gone; Qt's objects that the check left finish on their own
        runEventLoopUntil([] { return false; }, 200);
        flood.stop();
        runEventLoopUntil([] { return false; }, 200);
        std::printf("[ figures  ] %-34s ended in %lld ms\n", c.label, static_cast<long long>(endMs));
        EXPECT_LT(endMs, kEndingMaxMs) << c.label;
    }
}

}  // namespace
