#include "orlit/update/updateCheck.h"
#include "orlit/update/updateState.h"

#include <gtest/gtest.h>

#include "support/closedPort.h"
#include "support/eventLoop.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "compressedAnswer.h"
#include "orlit/update/updateAnswer.h"
#include "support/hostileServers.h"
#include "support/httpFixtureServer.h"
#include "support/processFigures.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"
#include "support/testCertificates.h"

namespace {

// The folder of the checker's state file: a fresh temporary folder that main() makes.
const std::string g_stateFolder = programTempFolder();
// The maker's web address that the checkers are told, and that their messages name.
const std::string kMaker = "https://www.maker.example";

const char* const kPath = "/lastVesmaraVersion.txt";
const std::string kChecking = "Checking for an updated Vesmara version...\n";
// A check ends by its 2 s time-out at the latest; a loaded machine may take ten times that before the test
// sees it.
const qint64 kCheckEndsMs = 20000;
const float kDay = 86400.0f;

std::string statePath() {
    return g_stateFolder + "/updtChck.dat";
}

float now() {
    return static_cast<float>(QDateTime::currentSecsSinceEpoch());
}

std::string stateBytes(float lastCheck, float lastDisplay) {
    return encodeUpdateState(lastCheck, lastDisplay);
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
    const std::string bytes = TempFolder::read(statePath()).value_or("");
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
    return getCheckFailedText(kMaker) + "\n";
}
std::string upToDateText() {
    return getUpToDateText() + "\n";
}

std::string newVersionMessage() {
    return "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in that "
           "version:\n"
           "faster\nsmaller\n\nPlease visit " +
           kMaker + " to download the last Vesmara version.";
}
// A message with its notes, followed by the visit line.
std::string controlledMessage(const std::string& head) {
    return head + "\n\nPlease visit " + kMaker + " to download the last Vesmara version.";
}
const char* const kNewVersionAnswer = "last: 40100 rev2\nchange faster\nchange   smaller  \n";
const char* const kUpToDateAnswer = "last: 40000 rev5\n";

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        removeState();
    }
    void TearDown() override { removeState(); }

    // What a checker of these tests is told: the state file in the test's folder, the server at `base`
    // (the fixture server when empty), and `turnedOffBy`.
    SUpdateCheckSettings settings(const std::string& base = "", const std::string& turnedOffBy = "") const {
        return {statePath(), base.empty() ? server.baseAddress() : base, kMaker, turnedOffBy};
    }
    // A checker for a Lumo host of version 4.0.0 rev5 that asks the server at `base` (see settings()).
    std::unique_ptr<CUpdateCheck> makeChecker(const std::string& base = "") const {
        return std::make_unique<CUpdateCheck>(settings(base), 12345, "inst-id", 1, 40000, 5, false, false);
    }

    // Runs one check to its end; answers everything printed.
    std::string runCheck(CUpdateCheck& checker, qint64* elapsedMs = nullptr) {
        StdoutCapture capture;
        checker.checkForUpdate();
        const qint64 ms = runEventLoopUntil([&] { return !checker.isRequestPending(); }, kWaitMs);
        if (elapsedMs != nullptr)
            *elapsedMs = ms;
        EXPECT_FALSE(checker.isRequestPending());
        return withoutReasonLine(capture.finish(), checker);
    }

    // What a check printed, without the reason line that follows the failure text of a failed check: that
    // line must be the last one printed and the checker's last reason (the tests of the reasons look at it).
    static std::string withoutReasonLine(const std::string& printed, const CUpdateCheck& checker) {
        const std::string reason = checker.getLastReason();
        if (reason.empty())
            return printed;
        const std::string line = reason + "\n";
        const bool last = printed.size() >= line.size() &&
                          printed.compare(printed.size() - line.size(), line.size(), line) == 0;
        EXPECT_TRUE(last) << "no reason line \"" << reason << "\" at the end of: " << printed;
        return last ? printed.substr(0, printed.size() - line.size()) : printed;
    }

    HttpFixtureServer server;
};

// A filter of the host's, installed before any checker; it passes every category on to Qt's, which applies
// the rules.
QLoggingCategory::CategoryFilter g_qtsFilter = nullptr;
void hostFilter(QLoggingCategory* category) {
    g_qtsFilter(category);
    if (std::strcmp(category->categoryName(), "orlit.hostfilter") == 0)
        category->setEnabled(QtDebugMsg, true);
}

// The checker mutes Qt's TLS warnings while it lives and keeps every rule and filter of the host's.
TEST(UpdateCheckLogging, TheHostsRulesStayWhileTlsWarningsAreMuted) {
    QLoggingCategory::setFilterRules(QString::fromLatin1("orlit.hostrule.debug=true"));
    g_qtsFilter = QLoggingCategory::installFilter(nullptr);
    QLoggingCategory::installFilter(hostFilter);
    QLoggingCategory ruled("orlit.hostrule");
    QLoggingCategory filtered("orlit.hostfilter");
    QLoggingCategory ssl("qt.network.ssl");
    ASSERT_TRUE(ssl.isWarningEnabled());
    {
        // a check that makes no request (its state can be neither read nor created)
        CUpdateCheck checker(SUpdateCheckSettings{g_stateFolder + "/none/updtChck.dat", "http://127.0.0.1:1",
                                                  "https://www.maker.example", ""},
                             1, "id", 1, 40000, 5, false, false);
        StdoutCapture capture;
        checker.checkForUpdate();
        capture.finish();
        EXPECT_FALSE(ssl.isWarningEnabled());
        EXPECT_TRUE(ruled.isDebugEnabled()) << "the host's rules were replaced";
        EXPECT_TRUE(filtered.isDebugEnabled()) << "the host's filter was replaced";
        // rules that the host sets while a checker lives apply, and the mute stays
        QLoggingCategory::setFilterRules(QString::fromLatin1("orlit.hostrule.debug=false"));
        EXPECT_FALSE(ruled.isDebugEnabled());
        EXPECT_FALSE(ssl.isWarningEnabled());
    }
    // the last checker gone, the host's filter is Qt's again, and so are its warnings
    EXPECT_TRUE(ssl.isWarningEnabled());
    EXPECT_EQ(QLoggingCategory::installFilter(g_qtsFilter), hostFilter);
    QLoggingCategory::setFilterRules(QString());
}

// Once a check has ended, answered, failed or redirected on the way, nothing of it runs or stays: no reply
// (each is released when it is handled) and no time-out still counting.
TEST_F(UpdateCheckTest, AnEndedCheckLeavesNoReplyNorRunningTimer) {
    server.setResponse("/second", FixtureResponse::answer(kNewVersionAnswer));
    const struct {
        const char* label;
        FixtureResponse response;
    } cases[] = {
        {"redirected, then answered", FixtureResponse::redirect("/second")},
        {"answered", FixtureResponse::answer(kNewVersionAnswer)},
        {"an error status", FixtureResponse::withStatus(404)},
    };
    for (const auto& c : cases) {
        removeState();
        server.setResponse(kPath, c.response);
        std::unique_ptr<CUpdateCheck> checker = makeChecker();
        runCheck(*checker);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(checker->findChildren<QNetworkReply*>().size(), 0) << c.label;
        for (const QTimer* timer : checker->findChildren<QTimer*>())
            EXPECT_FALSE(timer->isActive()) << c.label;
    }
}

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
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
    for (const auto& c : cases) {
        removeState();
        server.clear();
        server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
        CUpdateCheck checker(settings(), c.hash, c.id, c.edition, c.version, c.revision, c.e, c.f);
        runCheck(checker);
        ASSERT_EQ(server.requests().size(), 1u) << c.query;
        const FixtureRequest& r = server.requests()[0];
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, std::string(kPath) + "?" + c.query);
        // nothing of a session or a user goes along
        EXPECT_EQ(r.headers.count("cookie"), 0u);
        EXPECT_EQ(r.headers.count("authorization"), 0u);
    }
}

// The names of the headers of a request, sorted.
std::vector<std::string> headerNames(const FixtureRequest& request) {
    std::vector<std::string> names;
    for (const auto& header : request.headers)
        names.push_back(header.first);
    return names;
}

TEST_F(UpdateCheckTest, RequestCarriesOnlyTheHeadersOfAPlainGet) {
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
    // what Qt sends for a GET without any attribute or header of its caller
    {
        QNetworkAccessManager manager;
        QNetworkReply* plain =
            manager.get(QNetworkRequest(QUrl(QString::fromStdString(server.baseAddress() + kPath))));
        runEventLoopUntil([&] { return plain->isFinished(); }, kWaitMs);
        delete plain;
    }
    auto checker = makeChecker();
    runCheck(*checker);
    ASSERT_EQ(server.requests().size(), 2u);
    const FixtureRequest& plain = server.requests()[0];
    const FixtureRequest& check = server.requests()[1];
    EXPECT_EQ(headerNames(check), headerNames(plain));
    EXPECT_EQ(check.headers.at("accept-encoding"), "identity");
    // nothing asks caches along the way to behave otherwise
    EXPECT_EQ(check.headers.count("cache-control"), 0u);
    EXPECT_EQ(check.headers.count("pragma"), 0u);
}

TEST_F(UpdateCheckTest, AnswerGivesConsoleLineAndMessage) {
    const struct {
        const char* label;
        std::string body;
        std::string printed;  // after the "Checking..." line
        std::string message;  // for the host (a week has passed: no state file)
    } cases[] = {
        {"new version", kNewVersionAnswer, newVersionMessage() + "\n", newVersionMessage()},
        {"bug fix", "last: 40000 rev7\nrev7 fixed crash\n",
         controlledMessage("A bug fix Vesmara version is available for download: Vesmara V4.0.0 rev7\n\n"
                           "Revisions:\nrev7 fixed crash") +
             "\n",
         controlledMessage("A bug fix Vesmara version is available for download: Vesmara V4.0.0 rev7\n\n"
                           "Revisions:\nrev7 fixed crash")},
        {"same revision", kUpToDateAnswer, upToDateText(), ""},
        {"older version", "last: 30600 rev9\n", upToDateText(), ""},
        // a byte-order mark before the first line is no part of it
        {"byte-order mark", "\xEF\xBB\xBF" + std::string(kNewVersionAnswer), newVersionMessage() + "\n",
         newVersionMessage()},
        // no version file: the check failed, and the same empty message is set aside as for an answer
        // that offers nothing newer
        {"empty body", "", failedText(), ""},
        {"binary body", std::string("\0\x01\xfe\xff\r\n\x80", 7), failedText(), ""},
        {"HTML page", "<!DOCTYPE html>\n<html><body>last: 40100 rev2</body></html>\n", failedText(), ""},
        {"last: line without a valid version", "last: 4.1.0 rev2\n", failedText(), ""},
        // control bytes of the notes reach neither the console nor the host: a zero byte does not cut the
        // message, an escape sequence is no longer one
        {"control bytes in change notes", std::string("last: 40100 rev0\nchange a\0b\x1b[2J\x07\n", 33),
         controlledMessage(
             "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in "
             "that version:\na b [2J ") +
             "\n",
         controlledMessage(
             "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in "
             "that version:\na b [2J ")},
        {"control bytes in revision notes", std::string("last: 40000 rev7\nrev7 x\0y\x1b]0;t\x07\x7f\n", 33),
         controlledMessage("A bug fix Vesmara version is available for download: Vesmara V4.0.0 rev7\n\n"
                           "Revisions:\nrev7 x y ]0;t  ") +
             "\n",
         controlledMessage("A bug fix Vesmara version is available for download: Vesmara V4.0.0 rev7\n\n"
                           "Revisions:\nrev7 x y ]0;t  ")},
    };
    for (const auto& c : cases) {
        removeState();
        server.setResponse(kPath, FixtureResponse::answer(c.body));
        auto checker = makeChecker();
        EXPECT_EQ(runCheck(*checker), kChecking + c.printed) << c.label;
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
        {"3 days ago", now() - 3 * kDay, false},
        {"6.9 days ago", now() - 6.9f * kDay, false},
        {"7.1 days ago", now() - 7.1f * kDay, true},
        {"never", 0.0f, true},
        {"1 day ahead", now() + 1 * kDay, false},
        {"30 days ahead: clock set back", now() + 30 * kDay, true},
        // a damaged file: times that are no finite number count as none
        {"NaN", nan, true},
        {"+inf", inf, true},
        {"-inf", -inf, true},
    };
    server.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
    for (const auto& c : cases) {
        const float lastDisplay = c.lastDisplay;
        writeState(stateBytes(0.0f, lastDisplay));
        auto checker = makeChecker();
        // the console line is printed on every check
        EXPECT_EQ(runCheck(*checker), kChecking + newVersionMessage() + "\n") << c.label;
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
    server.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
    runCheck(*checker);
    // the message is not fetched; a week (and a day) later the version is up to date
    writeState(stateBytes(0.0f, now() - 8 * kDay));
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
    EXPECT_EQ(runCheck(*checker), kChecking + upToDateText());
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
        {"checked 5 days ahead: clock set back", true, stateBytes(now() + 5 * kDay, 0.0f), true},
        // a damaged file: times that are no finite number count as no check
        {"check time NaN", true, stateBytes(std::numeric_limits<float>::quiet_NaN(), 0.0f), true},
        {"check time +inf", true, stateBytes(std::numeric_limits<float>::infinity(), 0.0f), true},
        {"check time -inf", true, stateBytes(-std::numeric_limits<float>::infinity(), 0.0f), true},
    };
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
    for (const auto& c : cases) {
        removeState();
        server.clear();
        server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
        if (c.exists)
            writeState(c.content);
        auto checker = makeChecker();
        StdoutCapture capture;
        checker->checkForUpdate();
        EXPECT_EQ(checker->isRequestPending(), c.request) << c.label;
        if (!c.exists || c.content.size() != 8) {  // replaced by two zero times before the request goes out
            EXPECT_EQ(TempFolder::read(statePath()), zeros) << c.label;
        }
        runEventLoopUntil([&] { return !checker->isRequestPending(); }, kWaitMs);
        runEventLoopFor(20);
        EXPECT_EQ(server.requests().size(), c.request ? 1u : 0u) << c.label;
        if (c.request) {
            EXPECT_EQ(capture.finish(), kChecking + upToDateText()) << c.label;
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
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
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

// Entries planted at the state file's name by someone else: the check neither hangs nor touches a link's
// target that is no state file; the name gets a fresh state file and the check goes ahead as after a
// damaged one. A link to nothing yet is written through, as a link to a state file would be.
TEST_F(UpdateCheckTest, PlantedStateFileNeverHangsNorReachesAnotherFile) {
    TempFolder elsewhere;
    // one byte more than a state file: no state file, so never read nor written through a link
    const std::string decoyBytes = stateBytes(now(), now()) + "+";
    const std::string decoy = elsewhere.write("decoy", decoyBytes);
    const std::string missing = elsewhere.file("missing");
    const std::string name = statePath();
    const struct {
        const char* label;
        std::function<bool()> plant;
        bool throughLink;  // the link stays and `missing` gets the state
    } cases[] = {
        {"FIFO", [&] { return mkfifo(name.c_str(), 0600) == 0; }, false},
        {"socket",
         [&] {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
             const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             close(fd);  // the socket file stays
             return bound;
         },
         false},
        {"symlink to a file of the test", [&] { return symlink(decoy.c_str(), name.c_str()) == 0; }, false},
        {"dangling symlink", [&] { return symlink(missing.c_str(), name.c_str()) == 0; }, true},
    };
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
    for (const auto& c : cases) {
        removeState();
        QFile::remove(QString::fromStdString(missing));
        ASSERT_TRUE(c.plant()) << c.label;
        server.clear();
        server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
        auto checker = makeChecker();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runCheck(*checker), kChecking + upToDateText()) << c.label;
        EXPECT_LT(clock.elapsed(), kCheckEndsMs) << c.label;
        EXPECT_EQ(server.requests().size(), 1u) << c.label;
        EXPECT_EQ(QFileInfo(QString::fromStdString(name)).isSymLink(), c.throughLink) << c.label;
        EXPECT_TRUE(QFileInfo(QString::fromStdString(name)).isFile()) << c.label;
        const State s = readState();
        EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck)) << c.label;
        EXPECT_EQ(TempFolder::read(decoy), decoyBytes) << c.label;
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(missing)), c.throughLink) << c.label;
    }
    // a hard link is the same state file under two names: it is read as the state file, and a check
    // rewrites it in place, so that both names see the new state
    removeState();
    writeState(stateBytes(0.0f, 0.0f));
    const std::string other = elsewhere.file("hard");
    ASSERT_EQ(link(name.c_str(), other.c_str()), 0);
    server.clear();
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
    auto checker = makeChecker();
    EXPECT_EQ(runCheck(*checker), kChecking + upToDateText());
    EXPECT_TRUE(isAboutNow(readState().lastCheck));
    EXPECT_EQ(TempFolder::read(other), TempFolder::read(name));
}

// An answer with a Content-Encoding header.
FixtureResponse encodedAnswer(const std::string& body, const std::string& encoding) {
    FixtureResponse r = FixtureResponse::answer(body);
    r.headers.push_back({"Content-Encoding", encoding});
    return r;
}

TEST_F(UpdateCheckTest, FailuresAreReportedAndStillCountAsACheck) {
    const ClosedPort closed;
    ASSERT_TRUE(closed.isValid());
    const quint16 closedPort = closed.port();
    const std::string moved = "/moved.txt";
    const qint64 cap = 1024 * 1024;  // the answer limit, 1 MiB, written out: the value is part of the rule
    FixtureResponse compressedRedirect = FixtureResponse::redirect(moved);
    compressedRedirect.body = compressedText("moved\n", ECompressedKind::GZIP);
    compressedRedirect.headers.push_back({"Content-Encoding", "gzip"});
    using End = CUpdateCheck::End;
    const std::vector<End> failed = {End::FAILED};
    const struct {
        const char* label;
        std::string base;  // empty: the fixture server
        FixtureResponse response;
        std::string printed;
        size_t requests;
        qint64 minMs;           // the check takes at least this long
        std::vector<End> ends;  // why the check ended: any of these
    } cases[] = {
        {"refused connection",
         "http://127.0.0.1:" + std::to_string(closedPort),
         {},
         failedText(),
         0,
         0,
         failed},
        // no outside network here: whichever failure comes first (no such host, or the time-out)
        {"unresolvable host",
         "https://orlit-update-check.invalid",
         {},
         failedText(),
         0,
         0,
         {End::FAILED, End::TIMED_OUT}},
        {"never answers: time-out",
         "",
         FixtureResponse::never(),
         failedText(),
         1,
         1900,  // the time-out timer is precise: it never fires early
         {End::TIMED_OUT}},
        // late, but with room to spare before the 2 s time-out on a loaded machine
        {"answers within the time",
         "",
         FixtureResponse::answer(kUpToDateAnswer, 600),
         upToDateText(),
         1,
         550,
         {End::ANSWERED}},
        {"HTTP 500", "", FixtureResponse::withStatus(500), failedText(), 1, 0, failed},
        {"HTTP 404", "", FixtureResponse::withStatus(404), failedText(), 1, 0, failed},
        {"redirect is followed",
         "",
         FixtureResponse::redirect(moved),
         newVersionMessage() + "\n",
         2,
         0,
         {End::ANSWERED}},
        // each answer of a check is read on its own: nothing of the redirect's compressed body stays
        {"compressed redirect, then a plain answer",
         "",
         compressedRedirect,
         newVersionMessage() + "\n",
         2,
         0,
         {End::ANSWERED}},
        // followed until Qt's limit of 50 redirects, well within the time allowed
        {"redirect loop", "", FixtureResponse::redirect(kPath), failedText(), 51, 0, {End::REDIRECTED}},
        {"redirect without a target",
         "",
         FixtureResponse::withStatus(302),
         failedText(),
         1,
         0,
         {End::REDIRECTED}},
        // read to its end (filler lines: no version file)
        {"answer of exactly 1 MiB",
         "",
         FixtureResponse::filler(cap, true),
         failedText(),
         1,
         0,
         {End::NOT_VERSION_FILE}},
        {"oversized answer, announced",
         "",
         FixtureResponse::filler(cap + 1, true),
         failedText(),
         1,
         0,
         {End::TOO_LARGE}},
        {"oversized answer, growing",
         "",
         FixtureResponse::filler(3 * cap, false),
         failedText(),
         1,
         0,
         {End::TOO_LARGE}},
        // only the size limit ends this one before the time-out (the reason says so)
        {"oversized answer, growing on an open connection",
         "",
         FixtureResponse::growingAndKeptOpen(cap + cap / 2),
         failedText(),
         1,
         0,
         {End::TOO_LARGE}},
        // an answer that comes in an encoding that is not inflated is not read
        {"answer encoded as br",
         "",
         encodedAnswer(kUpToDateAnswer, "br"),
         failedText(),
         1,
         0,
         {End::ENCODED}},
        {"plain answer marked identity",
         "",
         encodedAnswer(kUpToDateAnswer, "Identity"),
         upToDateText(),
         1,
         0,
         {End::ANSWERED}},
    };
    for (const auto& c : cases) {
        removeState();
        server.clear();
        server.setResponse(kPath, c.response);
        server.setResponse(moved, FixtureResponse::answer(kNewVersionAnswer));
        auto checker = makeChecker(c.base);
        qint64 ms = 0;
        EXPECT_EQ(runCheck(*checker, &ms), kChecking + c.printed) << c.label;
        EXPECT_GE(ms, c.minMs) << c.label;
        EXPECT_LT(ms, kCheckEndsMs) << c.label;
        EXPECT_NE(std::find(c.ends.begin(), c.ends.end(), checker->getLastEnd()), c.ends.end())
            << c.label << ": ended as " << getEndName(checker->getLastEnd());
        EXPECT_EQ(server.requests().size(), c.requests) << c.label;
        const State s = readState();
        EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck) && isAboutNow(s.lastDisplay)) << c.label;
        // a week had passed: the message is set aside, and after a failure that is the empty message
        const bool newVersion = c.printed == newVersionMessage() + "\n";
        EXPECT_EQ(checker->getUpdateStringToDisplay(), newVersion ? newVersionMessage() : "") << c.label;
    }
}

// An answer of `size` bytes that offers the new version of kNewVersionAnswer, filled up with lines that
// the answer ignores and that hardly compress.
std::string newVersionAnswerOfSize(size_t size) {
    std::string text = kNewVersionAnswer;
    uint32_t seed = 7;
    while (text.size() < size) {
        text += 'x';
        for (int i = 0; i < 72; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += static_cast<char>('0' + (seed >> 16) % 75);
        }
        text += '\n';
    }
    text.resize(size);
    return text;
}

// A server may send the answer compressed although it was asked for plain: gzip and deflate (zlib-wrapped
// or bare) are inflated and read like the plain answer, within the same 1 MiB limit on the inflated text;
// damaged or cut compressed answers, and other encodings, are failed checks. Each check still counts as a
// check, and the message is set aside as for a plain answer.
TEST_F(UpdateCheckTest, CompressedAnswersAreInflatedWithinTheLimit) {
    using End = CUpdateCheck::End;
    using Kind = ECompressedKind;
    // the limits, written out: 1 MiB of inflated text, 2 MiB of compressed body
    const size_t cap = 1024 * 1024;
    const size_t compressedCap = 2 * 1024 * 1024;
    const std::string gzip = compressedText(kNewVersionAnswer, Kind::GZIP);
    std::string damaged = gzip;
    damaged[damaged.size() - 6] = static_cast<char>(damaged[damaged.size() - 6] ^ 0x10);  // its check value
    // bodies that inflate to the answer alone, just within the compressed limit and just beyond it
    const std::string emptyMember = compressedText("", Kind::GZIP);
    std::string emptyMembers = gzip;
    while (emptyMembers.size() + emptyMember.size() <= compressedCap)
        emptyMembers += emptyMember;
    const std::string emptyMembersWithin = emptyMembers;
    emptyMembers += emptyMember;
    const std::string newVersion = newVersionMessage() + "\n";
    const struct {
        const char* label;
        std::string body;
        std::string encoding;
        std::string printed;
        End end;
    } cases[] = {
        // the same outcome as the plain answer
        {"plain", kNewVersionAnswer, "", newVersion, End::ANSWERED},
        {"gzip", gzip, "gzip", newVersion, End::ANSWERED},
        {"x-gzip", gzip, "x-gzip", newVersion, End::ANSWERED},
        {"GZIP", gzip, " GZIP ", newVersion, End::ANSWERED},
        {"deflate, zlib-wrapped", compressedText(kNewVersionAnswer, Kind::ZLIB), "deflate", newVersion,
         End::ANSWERED},
        {"deflate, bare", compressedText(kNewVersionAnswer, Kind::RAW), "deflate", newVersion, End::ANSWERED},
        {"gzip of two members", gzip + compressedText("change later\n", Kind::GZIP), "gzip",
         controlledMessage(
             "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in "
             "that version:\nfaster\nsmaller\nlater") +
             "\n",
         End::ANSWERED},
        {"gzip of an empty answer", compressedText("", Kind::GZIP), "gzip", failedText(),
         End::NOT_VERSION_FILE},
        // the limit holds for the inflated text
        {"gzip, inflates to exactly 1 MiB", compressedText(newVersionAnswerOfSize(cap), Kind::GZIP), "gzip",
         newVersion, End::ANSWERED},
        {"gzip, inflates to 1 MiB less one byte", compressedText(newVersionAnswerOfSize(cap - 1), Kind::GZIP),
         "gzip", newVersion, End::ANSWERED},
        {"gzip, inflates to 1 MiB and one byte", compressedText(newVersionAnswerOfSize(cap + 1), Kind::GZIP),
         "gzip", failedText(), End::TOO_LARGE},
        {"deflate, inflates to 1 MiB and one byte",
         compressedText(newVersionAnswerOfSize(cap + 1), Kind::RAW), "deflate", failedText(), End::TOO_LARGE},
        {"gzip, 16 MiB of zeros", compressedText(std::string(16u << 20, '\0'), Kind::GZIP), "gzip",
         failedText(), End::TOO_LARGE},
        {"gzip, compressed body within 2 MiB", emptyMembersWithin, "gzip", newVersion, End::ANSWERED},
        {"gzip, compressed body beyond 2 MiB", emptyMembers, "gzip", failedText(), End::TOO_LARGE},
        // damaged or cut short
        {"gzip, damaged", damaged, "gzip", failedText(), End::CORRUPT},
        {"gzip, cut short", gzip.substr(0, gzip.size() - 3), "gzip", failedText(), End::CORRUPT},
        {"gzip, only its header", gzip.substr(0, 10), "gzip", failedText(), End::CORRUPT},
        {"gzip, empty body", "", "gzip", failedText(), End::CORRUPT},
        {"gzip, plain text", kNewVersionAnswer, "gzip", failedText(), End::CORRUPT},
        {"deflate, then garbage", compressedText(kNewVersionAnswer, Kind::ZLIB) + "junk", "deflate",
         failedText(), End::CORRUPT},
        // encodings that are not inflated
        {"br", gzip, "br", failedText(), End::ENCODED},
        {"compress", gzip, "compress", failedText(), End::ENCODED},
        {"gzip twice", compressedText(gzip, Kind::GZIP), "gzip, gzip", failedText(), End::ENCODED},
    };
    for (const auto& c : cases) {
        removeState();
        server.clear();
        server.setResponse(
            kPath, c.encoding.empty() ? FixtureResponse::answer(c.body) : encodedAnswer(c.body, c.encoding));
        auto checker = makeChecker();
        qint64 ms = 0;
        EXPECT_EQ(runCheck(*checker, &ms), kChecking + c.printed) << c.label;
        EXPECT_LT(ms, kCheckEndsMs) << c.label;
        EXPECT_EQ(checker->getLastEnd(), c.end)
            << c.label << ": ended as " << getEndName(checker->getLastEnd());
        EXPECT_EQ(server.requests().size(), 1u) << c.label;
        const State s = readState();
        EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck) && isAboutNow(s.lastDisplay)) << c.label;
        const bool offered = c.end == End::ANSWERED && c.printed != upToDateText();
        EXPECT_EQ(checker->getUpdateStringToDisplay(),
                  offered ? c.printed.substr(0, c.printed.size() - 1) : std::string())
            << c.label;
    }
}

// The time-out is precise: an answer that comes just inside the 2000 ms allowed is read. A coarse timer
// could end the check up to 5% early, and does so where its end falls just after a round fraction of a
// second (Qt rounds it to that fraction): the check starts at such a moment. A loaded machine may delay
// the answer past the time allowed; the time-out then still came no earlier than 2000 ms.
TEST_F(UpdateCheckTest, AnswerJustInsideTheTimeAllowedIsRead) {
    using End = CUpdateCheck::End;
    const qint64 kTimeOutMs = 2000;
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer, 1950));
    auto checker = makeChecker();
    // the monotonic clock's milliseconds, which Qt's timers run on, in their half second
    const auto fraction = [] {
        QElapsedTimer now;
        now.start();
        return now.msecsSinceReference() % 500;
    };
    QElapsedTimer waited;
    waited.start();
    while ((fraction() < 120 || fraction() >= 200) && waited.elapsed() < 2000)
        QThread::usleep(500);
    QElapsedTimer clock;
    clock.start();
    StdoutCapture capture;
    checker->checkForUpdate();
    runEventLoopUntil([&] { return !checker->isRequestPending(); }, kWaitMs);
    const qint64 ms = clock.elapsed();
    const std::string printed = capture.finish();
    ASSERT_FALSE(checker->isRequestPending());
    if (checker->getLastEnd() == End::TIMED_OUT) {
        EXPECT_GE(ms, kTimeOutMs) << "the time-out came early";
        EXPECT_EQ(printed, kChecking + failedText());
    } else {
        EXPECT_EQ(checker->getLastEnd(), End::ANSWERED) << getEndName(checker->getLastEnd());
        EXPECT_EQ(printed, kChecking + upToDateText());
    }
}

TEST_F(UpdateCheckTest, SecondCheckWhilePendingSendsNoSecondRequest) {
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer, 300));
    auto checker = makeChecker();
    StdoutCapture capture;
    checker->checkForUpdate();
    checker->checkForUpdate();
    runEventLoopUntil([&] { return !checker->isRequestPending(); }, kWaitMs);
    checker->checkForUpdate();  // the check is no longer due
    runEventLoopFor(50);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(capture.finish(), kChecking + upToDateText());
}

TEST_F(UpdateCheckTest, DestroyingWhilePendingRecordsTheCheck) {
    server.setResponse(kPath, FixtureResponse::never());
    writeState(stateBytes(now() - 2 * kDay, now() - 2 * kDay));
    const float lastDisplay = readState().lastDisplay;
    auto checker = makeChecker();
    StdoutCapture capture;
    checker->checkForUpdate();
    runEventLoopUntil([&] { return !server.requests().empty(); }, kWaitMs);
    ASSERT_TRUE(checker->isRequestPending());
    checker.reset();
    runEventLoopFor(20);
    EXPECT_EQ(capture.finish(), kChecking);  // no outcome is printed for a check cut short
    const State s = readState();
    EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck));
    EXPECT_EQ(s.lastDisplay, lastDisplay);
}

TEST_F(UpdateCheckTest, DestroyingAnIdleCheckerLeavesTheStateFileAlone) {
    server.setResponse(kPath, FixtureResponse::answer(kUpToDateAnswer));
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

// A checker turned off, or told an address that the rule refuses, prints one line at its first check and
// nothing after: it sends no request, writes no state file and sets no message aside. It does not fall back
// to any other address either: the fixture server, the one server there is, hears nothing.
TEST_F(UpdateCheckTest, CheckTurnedOffOrToldARefusedAddressTouchesNothing) {
    const std::string accepted =
        "; accepted are https:// addresses, and http:// to 127.0.0.0/8, ::1 or localhost.";
    const std::string port = std::to_string(server.port());
    const struct {
        const char* label;
        std::string base;
        std::string turnedOffBy;
        std::string line;
    } cases[] = {
        {"plain HTTP beyond loopback", "http://192.0.2.1:" + port, "",
         "Update check skipped: the update server address \"http://192.0.2.1:" + port +
             "\" is plain HTTP to a host that is not loopback" + accepted},
        {"plain HTTP to a name", "http://updates.vesmara.example", "",
         "Update check skipped: the update server address \"http://updates.vesmara.example\" is plain HTTP "
         "to "
         "a host that is not loopback" +
             accepted},
        {"not http", "ftp://127.0.0.1:" + port, "",
         "Update check skipped: the update server address \"ftp://127.0.0.1:" + port +
             "\" is no http:// or https:// base address" + accepted},
        {"empty", "", "",
         "Update check skipped: the update server address \"\" is no http:// or https:// base address" +
             accepted},
        {"a base with a query", server.baseAddress() + "/?x=1", "",
         "Update check skipped: the update server address \"" + server.baseAddress() +
             "/?x=1\" is no http:// or https:// base address" + accepted},
        {"turned off, good address", server.baseAddress(), "ORLIT_UPDATE_CHECK=off in the environment",
         "The update check is turned off by ORLIT_UPDATE_CHECK=off in the environment."},
        {"turned off, refused address", "http://192.0.2.1", "orlitUpdateCheck = false in system/usrset.txt",
         "The update check is turned off by orlitUpdateCheck = false in system/usrset.txt."},
    };
    server.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
    for (const auto& c : cases) {
        removeState();
        const SUpdateCheckSettings told{statePath(), c.base, kMaker, c.turnedOffBy};
        CUpdateCheck checker(told, 12345, "inst-id", 1, 40000, 5, false, false);
        StdoutCapture capture;
        checker.checkForUpdate();
        EXPECT_FALSE(checker.isRequestPending()) << c.label;
        checker.checkForUpdate();
        runEventLoopFor(50);
        EXPECT_EQ(capture.finish(), c.line + "\n") << c.label << ": one line, at the first check only";
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(statePath()))) << c.label;
        EXPECT_EQ(checker.getUpdateStringToDisplay(), "") << c.label;
        EXPECT_EQ(checker.getLastEnd(), CUpdateCheck::End::NONE) << c.label;
    }
    EXPECT_TRUE(server.requests().empty());
}

// Plain HTTP is allowed on loopback only: a redirect from there may go on over HTTP to loopback, never to
// plain HTTP elsewhere. A followed redirect to an address beyond loopback would end as an answer, a failure
// or a time-out; a refused one ends as a redirect at once, and nothing is asked of its target.
TEST_F(UpdateCheckTest, RedirectFromLoopbackHttpGoesOnOverHttpToLoopbackOnly) {
    using End = CUpdateCheck::End;
    const std::string moved = "/moved.txt";
    const std::string port = std::to_string(server.port());
    const struct {
        const char* label;
        std::string target;
        End end;
        size_t movedRequests;
    } cases[] = {
        {"to loopback by address", server.baseAddress() + moved, End::ANSWERED, 1},
        {"to loopback by name", server.baseAddress("localhost") + moved, End::ANSWERED, 1},
        {"to plain HTTP beyond loopback", "http://192.0.2.1:" + port + moved, End::REDIRECTED, 0},
        {"to plain HTTP by a name", "http://updates.vesmara.example:" + port + moved, End::REDIRECTED, 0},
    };
    for (const auto& c : cases) {
        removeState();
        server.clear();
        server.setResponse(kPath, FixtureResponse::redirect(c.target));
        server.setResponse(moved, FixtureResponse::answer(kNewVersionAnswer));
        auto checker = makeChecker();
        const bool answered = c.end == End::ANSWERED;
        EXPECT_EQ(runCheck(*checker), kChecking + (answered ? newVersionMessage() + "\n" : failedText()))
            << c.label;
        EXPECT_EQ(checker->getLastEnd(), c.end) << c.label;
        const size_t movedRequests = std::count_if(server.requests().begin(), server.requests().end(),
                                                   [&](const FixtureRequest& r) { return r.path == moved; });
        EXPECT_EQ(movedRequests, c.movedRequests) << c.label;
        // the refused redirect still counts as a check
        EXPECT_TRUE(isAboutNow(readState().lastCheck)) << c.label;
    }
}

// ---- HTTPS ----------------------------------------------------------------------------------------------

// The checker against HTTPS servers whose certificates the test's own authority signs; the authority is
// trusted by this process's default TLS configuration for the test's length only.
class UpdateCheckHttpsTest : public UpdateCheckTest {
protected:
    void SetUp() override {
        UpdateCheckTest::SetUp();
        ASSERT_TRUE(ScopedTrustedAuthority::usable()) << TestCertificates::get().error;
        _trust = std::make_unique<ScopedTrustedAuthority>();
    }
    void TearDown() override {
        _trust.reset();
        UpdateCheckTest::TearDown();
    }
    std::unique_ptr<ScopedTrustedAuthority> _trust;
};

TEST_F(UpdateCheckHttpsTest, OnlyATrustedCertificateForTheServersNameIsAccepted) {
    using End = CUpdateCheck::End;
    const TestCertificates& certificates = TestCertificates::get();
    const struct {
        const char* label;
        QSslCertificate certificate;
        std::string host;
        End end;
    } cases[] = {
        {"trusted, 127.0.0.1", certificates.trusted, "127.0.0.1", End::ANSWERED},
        {"trusted, localhost", certificates.trusted, "localhost", End::ANSWERED},
        {"untrusted: signed by itself", certificates.selfSigned, "127.0.0.1", End::FAILED},
        {"expired", certificates.expired, "127.0.0.1", End::FAILED},
        {"name mismatch", certificates.otherName, "127.0.0.1", End::FAILED},
    };
    for (const auto& c : cases) {
        removeState();
        FixtureServerThread https([&](HttpFixtureServer& s) {
            s.useTls(c.certificate, certificates.key);
            s.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
        });
        auto checker = makeChecker(https.baseAddress(c.host));
        const std::string printed = runCheck(*checker);
        https.stop();
        const bool answered = c.end == End::ANSWERED;
        EXPECT_EQ(checker->getLastEnd(), c.end) << c.label;
        EXPECT_EQ(printed, kChecking + (answered ? newVersionMessage() + "\n" : failedText())) << c.label;
        EXPECT_EQ(checker->getUpdateStringToDisplay(), answered ? newVersionMessage() : "") << c.label;
        const State s = readState();
        EXPECT_TRUE(s.valid && isAboutNow(s.lastCheck) && isAboutNow(s.lastDisplay)) << c.label;
        // a refused certificate ends the talk before any request goes out
        EXPECT_EQ(https.requests().size(), answered ? 1u : 0u) << c.label;
    }
}

TEST_F(UpdateCheckHttpsTest, RedirectsMayLeadToHttpsButNotAwayFromIt) {
    using End = CUpdateCheck::End;
    const TestCertificates& certificates = TestCertificates::get();
    const std::string moved = "/moved.txt";
    FixtureServerThread https([&](HttpFixtureServer& s) {
        s.useTls(certificates.trusted, certificates.key);
        s.setResponse(moved, FixtureResponse::answer(kNewVersionAnswer));
    });
    FixtureServerThread http([&](HttpFixtureServer& s) {
        s.setResponse(moved, FixtureResponse::answer(kNewVersionAnswer));
        s.setResponse(kPath, FixtureResponse::redirect(https.baseAddress() + moved));
    });
    // the HTTPS server sends its own clients to the plain one
    FixtureServerThread httpsToHttp([&](HttpFixtureServer& s) {
        s.useTls(certificates.trusted, certificates.key);
        s.setResponse(kPath, FixtureResponse::redirect(http.baseAddress() + moved));
    });
    const struct {
        const char* label;
        std::string base;
        End end;
    } cases[] = {
        {"HTTP to HTTPS is followed", http.baseAddress(), End::ANSWERED},
        {"HTTPS to HTTP is refused", httpsToHttp.baseAddress(), End::REDIRECTED},
    };
    for (const auto& c : cases) {
        removeState();
        auto checker = makeChecker(c.base);
        const bool answered = c.end == End::ANSWERED;
        EXPECT_EQ(runCheck(*checker), kChecking + (answered ? newVersionMessage() + "\n" : failedText()))
            << c.label;
        EXPECT_EQ(checker->getLastEnd(), c.end) << c.label;
    }
    https.stop();
    http.stop();
    httpsToHttp.stop();
    ASSERT_EQ(https.requests().size(), 1u);
    EXPECT_EQ(https.requests()[0].path, moved);
    ASSERT_EQ(http.requests().size(), 1u);  // only the first request: the refused redirect never came here
    EXPECT_EQ(http.requests()[0].path, kPath);
    EXPECT_EQ(httpsToHttp.requests().size(), 1u);
}

}  // namespace
