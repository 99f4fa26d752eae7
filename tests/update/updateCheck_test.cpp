#include "update/updateCheck.h"

#include <gtest/gtest.h>

#include "support/eventLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "orlitBuildSettings.h"
#include "support/httpFixtureServer.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"
#include "update/updateAnswer.h"

namespace {

// The module folder: a fresh temporary folder that main() makes the current folder before anything asks
// for the module path, so that the checker's state file lies there.
std::string g_moduleFolder;

const char* const PATH = "/lastVesmaraVersion.txt";
const std::string CHECKING = "Checking for an updated Vesmara version...\n";
const float DAY = 86400.0f;

std::string statePath() {
    return g_moduleFolder + "/updtChck.dat";
}

float now() {
    return static_cast<float>(QDateTime::currentSecsSinceEpoch());
}

std::string stateBytes(float lastCheck, float lastDisplay) {
    std::string bytes(8, '\0');
    std::memcpy(&bytes[0], &lastCheck, 4);  // the test machines are little-endian, like the file
    std::memcpy(&bytes[4], &lastDisplay, 4);
    return bytes;
}

void writeState(const std::string& bytes) {
    QFile f(QString::fromStdString(statePath()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

struct State {
    bool valid = false;
    float lastCheck = -1.0f;
    float lastDisplay = -1.0f;
};

State readState() {
    const std::string bytes = TempFolder::read(statePath());
    State s;
    if (bytes.size() != 8)
        return s;
    s.valid = true;
    std::memcpy(&s.lastCheck, bytes.data(), 4);
    std::memcpy(&s.lastDisplay, bytes.data() + 4, 4);
    return s;
}

// A float time "now" is within a few float steps (128 s at present-day dates) of the real now.
bool isAboutNow(float t) {
    return std::fabs(t - now()) <= 600.0f;
}

void removeState() {
    QFile::remove(QString::fromStdString(statePath()));
    QDir(QString::fromStdString(statePath())).removeRecursively();
}

void runEventLoopFor(int ms) {
    runEventLoopUntil([] { return false; }, ms);
}

std::string failedText() {
    return getCheckFailedText(ORLIT_MAKER_WEB_ADDRESS) + "\n";
}
std::string upToDateText() {
    return getUpToDateText() + "\n";
}

std::string newVersionMessage() {
    return "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in that "
           "version:\n"
           "faster\nsmaller\n\nPlease visit " ORLIT_MAKER_WEB_ADDRESS
           " to download the last Vesmara version.";
}
const char* const NEW_VERSION_ANSWER = "last: 40100 rev2\nchange faster\nchange   smaller  \n";
const char* const UP_TO_DATE_ANSWER = "last: 40000 rev5\n";

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        removeState();
        qputenv("ORLIT_UPDATE_SERVER", QByteArray::fromStdString(server.baseAddress()));
    }
    void TearDown() override {
        removeState();
        qunsetenv("ORLIT_UPDATE_SERVER");
    }

    // A checker for a Lumo host of version 4.0.0 rev5.
    static std::unique_ptr<CUpdateCheck> makeChecker() {
        return std::make_unique<CUpdateCheck>(12345, "inst-id", 1, 40000, 5, false, false);
    }

    // Runs one check to its end; answers everything printed.
    std::string runCheck(CUpdateCheck& checker, qint64* elapsedMs = nullptr) {
        StdoutCapture capture;
        checker.checkForUpdate();
        const qint64 ms = runEventLoopUntil([&] { return !checker.isRequestPending(); }, 8000);
        if (elapsedMs != nullptr)
            *elapsedMs = ms;
        EXPECT_FALSE(checker.isRequestPending());
        return capture.finish();
    }

    HttpFixtureServer server;
};

TEST_F(UpdateCheckTest, RequestCarriesEveryKeyInOrder) {
    const struct {
        uint64_t hash;
        std::string id;
        int edition, version, revision;
        bool e, f;
        std::string query;
    } cases[] = {
        {12345, "inst-id", 1, 40000, 5, false, false,
         "a=12345&b=1&c=40000&d=5&e=0&f=0&g=2&h=inst-id&info=anonymizedData"},
        {std::numeric_limits<uint64_t>::max(), "", -1, 0, -3, true, true,
         "a=18446744073709551615&b=-1&c=0&d=-3&e=1&f=1&g=2&h=&info=anonymizedData"},
        // an identifier cannot change the structure of the address
        {5381, "a&b#c%d e/?=+", 1, 40000, 0, false, true,
         "a=5381&b=1&c=40000&d=0&e=0&f=1&g=2&h=a%26b%23c%25d%20e%2F%3F%3D%2B&info=anonymizedData"},
        {5381, "\xc3\xa9&info=x", 1, 40000, 0, false, false,
         "a=5381&b=1&c=40000&d=0&e=0&f=0&g=2&h=%C3%A9%26info%3Dx&info=anonymizedData"},
    };
    server.setResponse(PATH, FixtureResponse::answer(UP_TO_DATE_ANSWER));
    for (const auto& c : cases) {
        removeState();
        server.clear();
        server.setResponse(PATH, FixtureResponse::answer(UP_TO_DATE_ANSWER));
        CUpdateCheck checker(c.hash, c.id, c.edition, c.version, c.revision, c.e, c.f);
        runCheck(checker);
        ASSERT_EQ(server.requests().size(), 1u) << c.query;
        const FixtureRequest& r = server.requests()[0];
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, std::string(PATH) + "?" + c.query);
        // nothing of a session or a user goes along
        EXPECT_EQ(r.headers.count("cookie"), 0u);
        EXPECT_EQ(r.headers.count("authorization"), 0u);
    }
}

TEST_F(UpdateCheckTest, AnswerGivesConsoleLineAndMessage) {
    const struct {
        const char* label;
        std::string body;
        std::string printed;  // after the "Checking..." line
        std::string message;  // for the host (a week has passed: no state file)
    } cases[] = {
        {"new version", NEW_VERSION_ANSWER, newVersionMessage() + "\n", newVersionMessage()},
        {"bug fix", "last: 40000 rev7\nrev7 fixed crash\n",
         "A bug fix Vesmara version is available for download: Vesmara V4.0.0 rev7\n\nRevisions:\nrev7 fixed "
         "crash\n\nPlease visit " ORLIT_MAKER_WEB_ADDRESS " to download the last Vesmara version.\n",
         "A bug fix Vesmara version is available for download: Vesmara V4.0.0 rev7\n\nRevisions:\nrev7 fixed "
         "crash\n\nPlease visit " ORLIT_MAKER_WEB_ADDRESS " to download the last Vesmara version."},
        {"same revision", UP_TO_DATE_ANSWER, upToDateText(), ""},
        {"older version", "last: 30600 rev9\n", upToDateText(), ""},
        {"empty body", "", upToDateText(), ""},
        {"binary body", std::string("\0\x01\xfe\xff\r\n\x80", 7), upToDateText(), ""},
    };
    for (const auto& c : cases) {
        removeState();
        server.setResponse(PATH, FixtureResponse::answer(c.body));
        auto checker = makeChecker();
        EXPECT_EQ(runCheck(*checker), CHECKING + c.printed) << c.label;
        EXPECT_EQ(checker->getUpdateStringToDisplay(), c.message) << c.label;
        EXPECT_EQ(checker->getUpdateStringToDisplay(), "") << c.label << ": the message is handed out once";
        const State s = readState();
        EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck) && isAboutNow(s.lastDisplay)) << c.label;
    }
}

TEST_F(UpdateCheckTest, MessageIsSetAsideAtMostOnceAWeek) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* label;
        float lastDisplay;
        bool setAside;
    } cases[] = {
        {"3 days ago", now() - 3 * DAY, false},
        {"6.9 days ago", now() - 6.9f * DAY, false},
        {"7.1 days ago", now() - 7.1f * DAY, true},
        {"never", 0.0f, true},
        {"1 day ahead", now() + 1 * DAY, false},
        {"30 days ahead: clock set back", now() + 30 * DAY, true},
        // a damaged file: times that are no finite number count as none
        {"NaN", nan, true},
        {"+inf", inf, true},
        {"-inf", -inf, true},
    };
    server.setResponse(PATH, FixtureResponse::answer(NEW_VERSION_ANSWER));
    for (const auto& c : cases) {
        const float lastDisplay = c.lastDisplay;
        writeState(stateBytes(0.0f, lastDisplay));
        auto checker = makeChecker();
        // the console line is printed on every check
        EXPECT_EQ(runCheck(*checker), CHECKING + newVersionMessage() + "\n") << c.label;
        EXPECT_EQ(checker->getUpdateStringToDisplay(), c.setAside ? newVersionMessage() : "") << c.label;
        const State s = readState();
        EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck)) << c.label;
        if (c.setAside)
            EXPECT_TRUE(isAboutNow(s.lastDisplay)) << c.label;
        else
            EXPECT_EQ(s.lastDisplay, lastDisplay) << c.label;
    }
}

TEST_F(UpdateCheckTest, EmptyMessageReplacesPendingOneOnceTheWeekHasPassed) {
    auto checker = makeChecker();
    server.setResponse(PATH, FixtureResponse::answer(NEW_VERSION_ANSWER));
    runCheck(*checker);
    // the message is not fetched; a week (and a day) later the version is up to date
    writeState(stateBytes(0.0f, now() - 8 * DAY));
    server.setResponse(PATH, FixtureResponse::answer(UP_TO_DATE_ANSWER));
    EXPECT_EQ(runCheck(*checker), CHECKING + upToDateText());
    EXPECT_EQ(checker->getUpdateStringToDisplay(), "");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UpdateCheckTest, StateFileSpacesTheChecks) {
    const std::string zeros(8, '\0');
    const struct {
        const char* label;
        bool exists;
        std::string content;
        bool request;
    } cases[] = {
        {"missing", false, "", true},
        {"7 bytes", true, std::string(7, '\x11'), true},
        {"9 bytes", true, std::string(9, '\x11'), true},
        {"empty", true, "", true},
        {"checked 86000 s ago", true, stateBytes(now() - 86000, 0.0f), false},
        {"checked 87000 s ago", true, stateBytes(now() - 87000, 0.0f), true},
        {"checked an hour ahead", true, stateBytes(now() + 3600, 0.0f), false},
        {"checked 5 days ahead: clock set back", true, stateBytes(now() + 5 * DAY, 0.0f), true},
        // a damaged file: times that are no finite number count as no check
        {"check time NaN", true, stateBytes(std::numeric_limits<float>::quiet_NaN(), 0.0f), true},
        {"check time +inf", true, stateBytes(std::numeric_limits<float>::infinity(), 0.0f), true},
        {"check time -inf", true, stateBytes(-std::numeric_limits<float>::infinity(), 0.0f), true},
    };
    server.setResponse(PATH, FixtureResponse::answer(UP_TO_DATE_ANSWER));
    for (const auto& c : cases) {
        removeState();
        server.clear();
        server.setResponse(PATH, FixtureResponse::answer(UP_TO_DATE_ANSWER));
        if (c.exists)
            writeState(c.content);
        auto checker = makeChecker();
        StdoutCapture capture;
        checker->checkForUpdate();
        EXPECT_EQ(checker->isRequestPending(), c.request) << c.label;
        if (!c.exists || c.content.size() != 8) {  // replaced by two zero times before the request goes out
            EXPECT_EQ(TempFolder::read(statePath()), zeros) << c.label;
        }
        runEventLoopUntil([&] { return !checker->isRequestPending(); }, 5000);
        runEventLoopFor(20);
        EXPECT_EQ(server.requests().size(), c.request ? 1u : 0u) << c.label;
        if (c.request) {
            EXPECT_EQ(capture.finish(), CHECKING + upToDateText()) << c.label;
            const State s = readState();
            EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck)) << c.label;
        } else {
            EXPECT_EQ(capture.finish(), "") << c.label;
            EXPECT_EQ(TempFolder::read(statePath()), c.content) << c.label;
        }
    }
}

TEST_F(UpdateCheckTest, StatePathThatCanBeNeitherReadNorCreatedDisablesTheChecker) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(statePath())));
    server.setResponse(PATH, FixtureResponse::answer(UP_TO_DATE_ANSWER));
    auto checker = makeChecker();
    StdoutCapture capture;
    checker->checkForUpdate();
    EXPECT_FALSE(checker->isRequestPending());
    // once disabled, always disabled: a path that became usable gets its state file back, but no request
    QDir(QString::fromStdString(statePath())).removeRecursively();
    checker->checkForUpdate();
    EXPECT_FALSE(checker->isRequestPending());
    EXPECT_EQ(TempFolder::read(statePath()), std::string(8, '\0'));
    runEventLoopFor(50);
    EXPECT_EQ(capture.finish(), "");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(checker->getUpdateStringToDisplay(), "");
}

TEST_F(UpdateCheckTest, FailuresAreReportedAndStillCountAsACheck) {
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const std::string moved = "/moved.txt";
    const qint64 cap = CUpdateCheck::MAX_ANSWER_BYTES;
    const struct {
        const char* label;
        std::string base;  // empty: the fixture server
        FixtureResponse response;
        std::string printed;
        size_t requests;  // 99: many
        qint64 minMs, maxMs;
    } cases[] = {
        {"refused connection",
         "http://127.0.0.1:" + std::to_string(closedPort),
         {},
         failedText(),
         0,
         0,
         3000},
        // no outside network here: whichever failure comes first (no such host, or the time-out)
        {"unresolvable host", "http://orlit-update-check.invalid", {}, failedText(), 0, 0, 3500},
        {"never answers: time-out", "", FixtureResponse::never(), failedText(), 1, 1900, 4500},
        {"answers within the time", "", FixtureResponse::answer(UP_TO_DATE_ANSWER, 1200), upToDateText(), 1,
         1150, 3500},
        {"HTTP 500", "", FixtureResponse::withStatus(500), failedText(), 1, 0, 3000},
        {"HTTP 404", "", FixtureResponse::withStatus(404), failedText(), 1, 0, 3000},
        {"redirect is followed", "", FixtureResponse::redirect(moved), newVersionMessage() + "\n", 2, 0,
         3000},
        {"redirect loop", "", FixtureResponse::redirect(PATH), failedText(), 99, 0, 3000},
        {"redirect without a target", "", FixtureResponse::withStatus(302), failedText(), 1, 0, 3000},
        {"answer of exactly 1 MiB", "", FixtureResponse::filler(cap, true), upToDateText(), 1, 0, 3000},
        {"oversized answer, announced", "", FixtureResponse::filler(cap + 1, true), failedText(), 1, 0, 3000},
        {"oversized answer, growing", "", FixtureResponse::filler(3 * cap, false), failedText(), 1, 0, 3000},
        // only the size limit ends this one before the time-out
        {"oversized answer, growing on an open connection", "",
         FixtureResponse::growingAndKeptOpen(cap + cap / 2), failedText(), 1, 0, 1500},
    };
    for (const auto& c : cases) {
        removeState();
        server.clear();
        server.setResponse(PATH, c.response);
        server.setResponse(moved, FixtureResponse::answer(NEW_VERSION_ANSWER));
        if (!c.base.empty())
            qputenv("ORLIT_UPDATE_SERVER", QByteArray::fromStdString(c.base));
        else
            qputenv("ORLIT_UPDATE_SERVER", QByteArray::fromStdString(server.baseAddress()));
        auto checker = makeChecker();
        qint64 ms = 0;
        EXPECT_EQ(runCheck(*checker, &ms), CHECKING + c.printed) << c.label;
        EXPECT_GE(ms, c.minMs) << c.label;
        EXPECT_LT(ms, c.maxMs) << c.label;
        if (c.requests == 99)
            EXPECT_GT(server.requests().size(), 20u) << c.label;
        else
            EXPECT_EQ(server.requests().size(), c.requests) << c.label;
        const State s = readState();
        EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck) && isAboutNow(s.lastDisplay)) << c.label;
        // a week had passed: the message is set aside, and after a failure that is the empty message
        const bool newVersion = c.printed == newVersionMessage() + "\n";
        EXPECT_EQ(checker->getUpdateStringToDisplay(), newVersion ? newVersionMessage() : "") << c.label;
    }
}

TEST_F(UpdateCheckTest, SecondCheckWhilePendingSendsNoSecondRequest) {
    server.setResponse(PATH, FixtureResponse::answer(UP_TO_DATE_ANSWER, 300));
    auto checker = makeChecker();
    StdoutCapture capture;
    checker->checkForUpdate();
    checker->checkForUpdate();
    runEventLoopUntil([&] { return !checker->isRequestPending(); }, 5000);
    checker->checkForUpdate();  // the check is no longer due
    runEventLoopFor(50);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(capture.finish(), CHECKING + upToDateText());
}

TEST_F(UpdateCheckTest, DestroyingWhilePendingRecordsTheCheck) {
    server.setResponse(PATH, FixtureResponse::never());
    writeState(stateBytes(now() - 2 * DAY, now() - 2 * DAY));
    const float lastDisplay = readState().lastDisplay;
    auto checker = makeChecker();
    StdoutCapture capture;
    checker->checkForUpdate();
    runEventLoopUntil([&] { return !server.requests().empty(); }, 3000);
    ASSERT_TRUE(checker->isRequestPending());
    checker.reset();
    runEventLoopFor(20);
    EXPECT_EQ(capture.finish(), CHECKING);  // no outcome is printed for a check cut short
    const State s = readState();
    EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck));
    EXPECT_EQ(s.lastDisplay, lastDisplay);
}

TEST_F(UpdateCheckTest, DestroyingAnIdleCheckerLeavesTheStateFileAlone) {
    server.setResponse(PATH, FixtureResponse::answer(UP_TO_DATE_ANSWER));
    const std::string recent = stateBytes(now() - 1000, 0.0f);
    writeState(recent);
    auto checker = makeChecker();
    checker->checkForUpdate();  // not due
    checker.reset();
    EXPECT_EQ(TempFolder::read(statePath()), recent);
    auto unused = makeChecker();  // never run: touches no file
    removeState();
    unused.reset();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(statePath())));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The module path is the first current folder the process reports: make that a folder of our own.
    TempFolder moduleFolder;
    g_moduleFolder = moduleFolder.path();
    QDir::setCurrent(QString::fromStdString(g_moduleFolder));
    QCoreApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir::setCurrent(QDir::tempPath());
    return result;
}
