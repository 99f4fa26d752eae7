// What a hostile update server can do to the host's process, one test case per server (support/
// hostileServers.h has the rows). Each row runs in a process of its own with a fresh server on a thread of
// its own, which floods as fast as the connection takes it and is stopped at the end of the row. A row
// asserts what the checker guarantees on every machine, however loaded: the check ends as a failure and
// says so, in the ways the row lists; ending the checker (run command 5) and ending the plug-in (simEnd)
// while a check is pending do not wait for Qt's network thread; once the server has stopped nothing of the
// check is left running; and where the checker bounds it, the process grows by at most 32 MiB above a
// normal check. A flood over plain HTTP only has to survive: Qt's thread reads it at the machine's pace.
// The figures of each row are printed, to be read beside the benchmark of run command 5 (bench/).
//
// For experiments: ORLIT_HOSTILE_LINGER_MS=<ms> watches a row that long after its end before the server
// stops.
#include <gtest/gtest.h>

#include "support/eventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orlit/update/updateAnswer.h"
#include "orlit/update/updateCheck.h"
#include "support/hostileServers.h"
#include "support/httpFixtureServer.h"
#include "support/pluginTestSupport.h"
#include "support/pluginUpdateCheck.h"
#include "support/processFigures.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"
#include "support/testCertificates.h"

namespace {

// The folder of the state file of the checkers made here: a fresh temporary folder made by main().
const std::string g_stateFolder = programTempFolder();
// The maker's web address that the checkers are told, and that their messages name.
const std::string kMaker = "https://www.maker.example";

// How long ending a checker or the plug-in may take. The goal is 50 ms (bench/update_bench.cpp measures
// it); twenty times that still tells a call that returns from one that waits for Qt's network thread,
// which a flood holds for 5 s.
const qint64 kEndingMaxMs = 1000;
// What a hostile answer may cost above a normal check where the checker bounds it.
const long kMaxGrowthKiB = 32 * 1024;
// Waits that end as soon as their condition holds; their length only matters when something is wrong.
const int kCheckMaxMs = 30000;    // the checker's own time-out is 2 s
const int kClosedMaxMs = 10000;   // the abort closes the connection at once
const int kThreadsMaxMs = 30000;  // Qt waits up to 5 s for its network thread before it lets it go

// Once the test's own threads have stopped: waits until no thread of a check runs or is about to, and says
// whether that came (true where threads cannot be listed); prints the threads that are left otherwise.
bool waitForNoNetworkThread() {
    if (!canListThreads())
        return true;
    runEventLoopUntil([] { return countNetworkThreads(true) == 0; }, kThreadsMaxMs);
    if (countNetworkThreads(true) == 0)
        return true;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly))
            std::printf("thread %s: %s", task.toLatin1().constData(), comm.readAll().constData());
    }
    return false;
}

void removeState() {
    QFile::remove(QString::fromStdString(g_stateFolder + "/updtChck.dat"));
}

// What one check against one server did.
struct CheckFigures {
    std::string printed;
    std::string reason;  // the checker's last reason line
    CUpdateCheck::End end = CUpdateCheck::End::NONE;
    qint64 checkMs = 0;
    qint64 endMs = 0;     // run command 5, after the check had ended
    long growthKiB = -1;  // the peak memory above the start; -1 where it cannot be read
    bool closed = false;  // the server saw the connection close after command 5
    double closedAfterMs = -1;
    qint64 sentAfterEndKiB = 0;
    int threadsAtEnd = -1;     // network threads when the check had ended, before command 5
    bool threadsGone = false;  // no network thread left once the server had stopped
};

// Runs one check of a checker for a Lumo host of version 4.0.0 rev5 against a fresh server set up by
// `serve`, ends the checker, then stops the server. With `closes`, the connection is awaited until it
// closes; otherwise it is watched for a moment only (a flood over plain HTTP keeps it open).
CheckFigures runCheckAgainst(const std::function<void(HttpFixtureServer&)>& serve, bool closes) {
    removeState();
    FixtureServerThread serverThread([&](HttpFixtureServer& s) { serve(s); });
    const HttpFixtureServer* server = serverThread.server();
    CheckFigures f;
    const bool measured = resetPeakMemory();
    const long rssBefore = readStatusNumber("VmRSS");

    const SUpdateCheckSettings settings{g_stateFolder + "/updtChck.dat", serverThread.baseAddress(), kMaker,
                                        ""};
    auto checker = std::make_unique<CUpdateCheck>(settings, 12345, "inst-id", 1, 40000, 5, false, false);
    StdoutCapture capture;
    checker->checkForUpdate();
    f.checkMs = runEventLoopUntil([&] { return !checker->isRequestPending(); }, kCheckMaxMs);
    f.printed = capture.finish();
    f.end = checker->isRequestPending() ? CUpdateCheck::End::NONE : checker->getLastEnd();
    f.reason = checker->getLastReason();
    const qint64 sentAtEnd = server->bytesSent();
    f.threadsAtEnd = countNetworkThreads(false);
    QElapsedTimer ending;
    ending.start();
    checker.reset();  // what run command 5 does
    f.endMs = ending.elapsed();

    const int64_t endedNs = HttpFixtureServer::nowNs();
    runEventLoopUntil([&] { return server->openConnections() == 0; }, closes ? kClosedMaxMs : 500);
    f.closed = server->openConnections() == 0;
    if (f.closed)
        f.closedAfterMs = std::max<double>(0, static_cast<double>(server->lastCloseNs() - endedNs) / 1e6);
    runEventLoopUntil([] { return false; }, qEnvironmentVariableIntValue("ORLIT_HOSTILE_LINGER_MS") + 300);
    f.sentAfterEndKiB = (server->bytesSent() - sentAtEnd) / 1024;
    if (measured && rssBefore > 0)
        f.growthKiB = readStatusNumber("VmHWM") - rssBefore;
    serverThread.stop();
    f.threadsGone = waitForNoNetworkThread();
    return f;
}

// Drives a check through the plug-in as the host does (run commands 4 and 6) against a fresh server set up
// by `serve`, and ends the plug-in with simEnd once the server has begun to answer, while the check is
// still pending for every row that does not end at once. Answers how long simEnd took, or -1 where the
// plug-in did not start.
qint64 endPluginDuringCheck(const std::function<void(HttpFixtureServer&)>& serve, bool& threadsGone) {
    FixtureServerThread serverThread([&](HttpFixtureServer& s) { serve(s); });
    const HttpFixtureServer* server = serverThread.server();
    ScopedEnvironment address("ORLIT_UPDATE_SERVER", serverThread.baseAddress().c_str());
    // unset, but "on" stays (a build that ships the check off runs its tests with it)
    ScopedEnvironment on("ORLIT_UPDATE_CHECK", qgetenv("ORLIT_UPDATE_CHECK") == "on" ? "on" : nullptr);
    qint64 simEndMs = -1;
    {
        HostInit lumo;
        lumo.edition = 1;
        StartedPlugin started(lumo);
        if (!started.ready())
            return -1;
        StdoutCapture capture;
        started.plugin().orlitPlugin_run(4);
        started.plugin().orlitPlugin_run(6);
        runEventLoopUntil([&] { return server->requestCount() > 0; }, kCheckMaxMs);
        runEventLoopUntil([] { return false; }, 100);
        QElapsedTimer clock;
        clock.start();
        started.plugin().simEnd();
        simEndMs = clock.elapsed();
        capture.finish();
        // the plug-in is unloaded here; what Qt's threads still do runs Qt's code only
    }
    serverThread.stop();
    threadsGone = waitForNoNetworkThread();
    return simEndMs;
}

void printFigures(const char* label, const CheckFigures& f) {
    std::printf(
        "[ figures  ] %-40s end %s, check %lld ms, command 5 %lld ms, growth %ld KiB, connection %s, "
        "sent after the end %lld KiB\n",
        label, getEndName(f.end), static_cast<long long>(f.checkMs), static_cast<long long>(f.endMs),
        f.growthKiB,
        f.closed ? ("closed " + std::to_string(f.closedAfterMs) + " ms after the end").c_str() : "open",
        static_cast<long long>(f.sentAfterEndKiB));
}

class HostileServerTest : public ::testing::TestWithParam<HostileServer> {
protected:
    void SetUp() override {
        if (GetParam().tls) {
            ASSERT_TRUE(ScopedTrustedAuthority::usable()) << TestCertificates::get().error;
            _trust.emplace();
        }
    }
    void TearDown() override { removeState(); }

private:
    std::optional<ScopedTrustedAuthority> _trust;
};

TEST_P(HostileServerTest, FailsEndsAtOnceAndLeavesNothingRunning) {
    using End = CUpdateCheck::End;
    const HostileServer& row = GetParam();
    // A normal check over the same protocol first: what a check costs in this process anyway.
    const CheckFigures normal = runCheckAgainst(
        [&](HttpFixtureServer& s) {
            if (row.tls)
                s.useTls(TestCertificates::get().trusted, TestCertificates::get().key);
            s.setResponse(kUpdateAnswerPath, FixtureResponse::answer("last: 40000 rev5\n"));
        },
        true);
    printFigures("normal answer", normal);
    ASSERT_EQ(normal.end, End::ANSWERED);
    ASSERT_EQ(normal.printed, kCheckingLine + getUpToDateText() + "\n");

    const CheckFigures hostile =
        runCheckAgainst([&](HttpFixtureServer& s) { row.serve(s, kUpdateAnswerPath); }, !row.onlySurvives());
    printFigures(row.label, hostile);
    // the failure text, then one line that says why
    EXPECT_EQ(hostile.reason.rfind("Reason: ", 0), 0u) << hostile.reason;
    EXPECT_EQ(hostile.printed, kCheckingLine + getCheckFailedText(kMaker) + "\n" + hostile.reason + "\n");
    if (!row.onlySurvives()) {
        EXPECT_NE(std::find(row.ends.begin(), row.ends.end(), hostile.end), row.ends.end())
            << "ended as " << getEndName(hostile.end);
        // the checker's abort reaches Qt's thread: the connection closes, nothing more of the answer is taken
        EXPECT_TRUE(hostile.closed);
    }
    EXPECT_LE(hostile.endMs, kEndingMaxMs);
    if (row.isGrowthBounded() && !kAddressSanitizer && normal.growthKiB >= 0) {
        EXPECT_LE(hostile.growthKiB - normal.growthKiB, kMaxGrowthKiB);
    }
    // the threads are seen where they run (or the count below would tell nothing), and gone after the server
    if (canListThreads()) {
        EXPECT_GT(hostile.threadsAtEnd, 0);
    }
    EXPECT_TRUE(hostile.threadsGone);

    bool threadsGone = false;
    const qint64 simEndMs =
        endPluginDuringCheck([&](HttpFixtureServer& s) { row.serve(s, kUpdateAnswerPath); }, threadsGone);
    std::printf("[ figures  ] %-40s simEnd 100 ms after the request %lld ms\n", row.label,
                static_cast<long long>(simEndMs));
    ASSERT_GE(simEndMs, 0) << "the plug-in did not start";
    EXPECT_LE(simEndMs, kEndingMaxMs);
    EXPECT_TRUE(threadsGone) << "after simEnd";
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileServerTest, ::testing::ValuesIn(hostileServers()),
                         [](const ::testing::TestParamInfo<HostileServer>& info) { return info.param.name; });

// The bomb of the rows is what it claims to be.
TEST(CompressionBombTest, InflatesToOneGibibyte) {
    for (const char* encoding : {"gzip", "deflate"}) {
        const std::string bomb = compressionBomb(encoding);
        EXPECT_LT(bomb.size(), 1100u * 1000u) << encoding;
        z_stream z{};
        ASSERT_EQ(inflateInit2(&z, std::string(encoding) == "gzip" ? 16 + 15 : 15), Z_OK);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bomb.data()));
        z.avail_in = static_cast<uInt>(bomb.size());
        std::vector<unsigned char> out(1024 * 1024);
        uint64_t total = 0;
        int result = Z_OK;
        while (result == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            result = inflate(&z, Z_NO_FLUSH);
            total += out.size() - z.avail_out;
        }
        inflateEnd(&z);
        EXPECT_EQ(result, Z_STREAM_END) << encoding;
        EXPECT_EQ(total, uint64_t(1) << 30) << encoding;
    }
}

}  // namespace
