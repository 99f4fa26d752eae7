// The checker on real networks, end to end against loopback servers: the reason line of each kind of
// failure, the proxies of the environment and of the host (through a real CONNECT proxy), and "localhost"
// reaching this computer whatever the resolver answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orlit/update/checkEnd.h"
#include "orlit/update/proxyTunnel.h"
#include "orlit/update/updateAnswer.h"
#include "orlit/update/updateCheck.h"
#include "orlit/update/updateLimits.h"
#include "support/closedPort.h"
#include "support/connectProxy.h"
#include "support/eventLoop.h"
#include "support/hostileServers.h"
#include "support/httpFixtureServer.h"
#include "support/processFigures.h"
#include "support/qtTestMain.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"
#include "support/testCertificates.h"

namespace {

using End = CUpdateCheck::End;
using Environment = std::map<std::string, std::string>;

const std::string g_stateFolder = programTempFolder();
const std::string kMaker = "https://www.maker.example";
const char* const kPath = "/lastVesmaraVersion.txt";
const char* const kNewVersionAnswer = "last: 40100 rev2\nchange faster\n";
const char* const kLocalhostChild = "--localhost-child";

struct Outcome {
    std::string printed;
    End end = End::NONE;
    std::string reason;
};

// Runs one check of a Lumo host of version 4.0.0 rev5 against `base`, told the proxy variables
// `environment`, from a fresh state file.
Outcome runCheck(const std::string& base, const Environment& environment = {}) {
    const std::string statePath = g_stateFolder + "/updtChck.dat";
    QFile::remove(QString::fromStdString(statePath));
    SUpdateCheckSettings settings{statePath, base, kMaker, ""};
    settings.proxyEnvironment = environment;
    CUpdateCheck checker(settings, 12345, "inst-id", 1, 40000, 5, false, false);
    StdoutCapture capture;
    checker.checkForUpdate();
    runEventLoopUntil([&] { return !checker.isRequestPending(); }, kWaitMs);
    Outcome outcome;
    outcome.printed = capture.finish();
    outcome.end = checker.isRequestPending() ? End::NONE : checker.getLastEnd();
    outcome.reason = checker.getLastReason();
    return outcome;
}

std::string printedAfterFailure(const std::string& reason) {
    return "Checking for an updated Vesmara version...\n" + getCheckFailedText(kMaker) + "\n" + reason + "\n";
}

// A port on which nothing listens, kept so for the whole test program (see ClosedPort).
quint16 getClosedPort() {
    static const ClosedPort closed;
    return closed.port();
}

FixtureResponse withStatusAndBody(int status, const std::string& body) {
    FixtureResponse r = FixtureResponse::withStatus(status);
    r.body = body;
    return r;
}

// The facts of a check of 127.0.0.1 that ended as `end`; the reason table words them.
SCheckEndFacts localFacts(End end, QNetworkReply::NetworkError error = QNetworkReply::NoError, int status = 0,
                          const std::function<void(SCheckEndFacts&)>& more = {}) {
    SCheckEndFacts facts;
    facts.end = end;
    facts.error = error;
    facts.status = status;
    facts.reasonPhrase = status != 0 ? "Fixture" : "";
    facts.host = "127.0.0.1";
    if (more)
        more(facts);
    return facts;
}

// Each kind of failure ends as it should, with the facts that say why, once, after the failure text.
TEST(UpdateCheckReason, EachFailureSaysWhyOnceAfterTheFailureText) {
    HttpFixtureServer server;
    ASSERT_TRUE(server.isListening());
    const std::string base = server.baseAddress();
    const std::string port = std::to_string(server.port());
    const std::string elsewhere = "http://192.0.2.1:" + port + "/elsewhere";
    const struct {
        const char* label;
        FixtureResponse response;
        std::string base;  // empty: the fixture server
        SCheckEndFacts facts;
    } cases[] = {
        {"HTTP 503", FixtureResponse::withStatus(503), "",
         localFacts(End::FAILED, QNetworkReply::ServiceUnavailableError, 503)},
        {"HTTP 404", FixtureResponse::withStatus(404), "",
         localFacts(End::FAILED, QNetworkReply::ContentNotFoundError, 404)},
        {"time-out", FixtureResponse::never(), "",
         localFacts(End::TIMED_OUT, QNetworkReply::OperationCanceledError)},
        {"refused connection", FixtureResponse::never(),
         "http://127.0.0.1:" + std::to_string(getClosedPort()),
         localFacts(End::FAILED, QNetworkReply::ConnectionRefusedError)},
        {"refused redirect", FixtureResponse::redirect(elsewhere), "",
         localFacts(End::REDIRECTED, QNetworkReply::NoError, 302,
                    [&](SCheckEndFacts& f) { f.redirectTarget = elsewhere; })},
        {"answer too large", FixtureResponse::filler(updateLimits::kMaxAnswerBytes + 1, true), "",
         localFacts(End::TOO_LARGE)},
        {"damaged compressed answer", encodedFixtureAnswer("not gzip at all", "gzip"), "",
         localFacts(End::CORRUPT, QNetworkReply::NoError, 0, [](SCheckEndFacts& f) { f.compressed = true; })},
        {"HTML page", FixtureResponse::answer("<!DOCTYPE html>\n<html><body>Welcome</body></html>\n"), "",
         localFacts(End::NOT_VERSION_FILE, QNetworkReply::NoError, 200)},
        {"204", withStatusAndBody(204, ""), "",
         localFacts(End::NOT_VERSION_FILE, QNetworkReply::NoError, 204)},
    };
    for (const auto& c : cases) {
        server.clear();
        server.setResponse(kPath, c.response);
        const Outcome outcome = runCheck(c.base.empty() ? base : c.base);
        const std::string reason = getCheckEndReason(c.facts);
        EXPECT_EQ(outcome.end, c.facts.end) << c.label << ": ended as " << getEndName(outcome.end);
        EXPECT_EQ(outcome.reason, reason) << c.label;
        EXPECT_EQ(outcome.printed, printedAfterFailure(reason)) << c.label;
    }
    // an answer clears the reason
    server.setResponse(kPath, FixtureResponse::answer("last: 40000 rev5\n"));
    const Outcome answered = runCheck(base);
    EXPECT_EQ(answered.end, End::ANSWERED);
    EXPECT_EQ(answered.reason, "");
    EXPECT_EQ(answered.printed, "Checking for an updated Vesmara version...\n" + getUpToDateText() + "\n");
}

// A redirect whose next request cannot be sent (its proxy cannot be used) ends the check; the checker then
// ends cleanly, its old reply long gone.
TEST(UpdateCheckReason, ARedirectWhoseProxyCannotBeUsedEndsTheCheck) {
    HttpFixtureServer server;
    server.setResponse(kPath, FixtureResponse::redirect("https://other.example/next"));
    const Environment environment{{"https_proxy", "ftp://proxy.example:1"}};
    const std::string statePath = g_stateFolder + "/updtChck.dat";
    QFile::remove(QString::fromStdString(statePath));
    SUpdateCheckSettings settings{statePath, server.baseAddress(), kMaker, ""};
    settings.proxyEnvironment = environment;
    auto checker = std::make_unique<CUpdateCheck>(settings, 12345, "inst-id", 1, 40000, 5, false, false);
    StdoutCapture capture;
    checker->checkForUpdate();
    runEventLoopUntil([&] { return !checker->isRequestPending(); }, kWaitMs);
    capture.finish();
    EXPECT_EQ(checker->getLastEnd(), End::BAD_PROXY);
    EXPECT_EQ(server.requestCount(), 1);
    // the first reply is deleted by now
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runEventLoopUntil([] { return false; }, 50);
    checker.reset();
}

TEST(UpdateCheckReason, CertificateFaultsAreNamedWithTheirHost) {
    ASSERT_TRUE(ScopedTrustedAuthority::usable()) << TestCertificates::get().error;
    ScopedTrustedAuthority trust;
    const TestCertificates& certificates = TestCertificates::get();
    const struct {
        const char* label;
        QSslCertificate certificate;
        std::string reason;
    } cases[] = {
        {"untrusted", certificates.selfSigned,
         "Reason: the certificate of 127.0.0.1 is not signed by an authority that this computer trusts."},
        {"expired", certificates.expired,
         "Reason: the certificate of 127.0.0.1 has expired or is not valid yet."},
        {"other name", certificates.otherName,
         "Reason: the certificate of 127.0.0.1 is made out for another host name."},
    };
    for (const auto& c : cases) {
        HttpFixtureServer server;
        server.useTls(c.certificate, certificates.key);
        server.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
        const Outcome outcome = runCheck(server.baseAddress());
        EXPECT_EQ(outcome.end, End::FAILED) << c.label;
        EXPECT_EQ(outcome.reason, c.reason) << c.label;
        EXPECT_EQ(outcome.printed, printedAfterFailure(c.reason)) << c.label;
    }
}

// An HTTPS server for "other.example" on loopback, and a CONNECT proxy whose tunnels lead to it: a check of
// https://other.example succeeds only through the proxy (the name resolves nowhere).
class UpdateCheckProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScopedTrustedAuthority::usable()) << TestCertificates::get().error;
        trust = std::make_unique<ScopedTrustedAuthority>();
        server.useTls(TestCertificates::get().otherName, TestCertificates::get().key);
        server.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
        proxy = std::make_unique<ConnectProxy>(server.port());
    }

    const std::string base = "https://other.example";
    std::unique_ptr<ScopedTrustedAuthority> trust;
    HttpFixtureServer server;
    std::unique_ptr<ConnectProxy> proxy;
};

TEST_F(UpdateCheckProxyTest, EverySpellingOfTheEnvironmentLeadsThroughTheProxy) {
    const std::string at = proxy->address();
    const std::string dead = "http://127.0.0.1:" + std::to_string(getClosedPort());
    const struct {
        const char* label;
        Environment environment;
    } cases[] = {
        {"https_proxy", {{"https_proxy", at}}},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", at}}},
        {"all_proxy", {{"all_proxy", at}}},
        {"ALL_PROXY", {{"ALL_PROXY", at}}},
        {"no scheme", {{"https_proxy", at.substr(7)}}},
        {"https_proxy before all_proxy", {{"https_proxy", at}, {"all_proxy", dead}}},
        {"no_proxy names another host",
         {{"https_proxy", at}, {"no_proxy", "example.org,.other.example.net"}}},
    };
    for (const auto& c : cases) {
        const size_t before = proxy->connects().size();
        const Outcome outcome = runCheck(base, c.environment);
        EXPECT_EQ(outcome.end, End::ANSWERED) << c.label << ": " << outcome.reason;
        ASSERT_EQ(proxy->connects().size(), before + 1) << c.label;
        EXPECT_EQ(proxy->connects().back().target, "other.example:443") << c.label;
        EXPECT_EQ(outcome.printed.find("Vesmara V4.1.0") != std::string::npos, true) << outcome.printed;
    }
}

TEST_F(UpdateCheckProxyTest, WhatTheProxyMustNotCarryGoesAround) {
    const std::string at = proxy->address();
    // no_proxy: straight to other.example, which resolves nowhere (or a time-out where lookups hang)
    const Outcome bypassed = runCheck(base, {{"https_proxy", at}, {"no_proxy", "other.example"}});
    EXPECT_TRUE(bypassed.end == End::FAILED || bypassed.end == End::TIMED_OUT) << getEndName(bypassed.end);
    // loopback is reached directly even with every variable set
    HttpFixtureServer local;
    local.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
    const Outcome direct = runCheck(local.baseAddress(), {{"http_proxy", at}, {"all_proxy", at}});
    EXPECT_EQ(direct.end, End::ANSWERED) << direct.reason;
    EXPECT_EQ(local.requestCount(), 1);
    EXPECT_TRUE(proxy->connects().empty()) << proxy->connects().front().target;
}

// The reason line of a check of other.example that failed through `proxy` (as the reason names it) with
// `failure`: this suite asserts the facts; their wording is the reason table's.
std::string proxyReason(EUpdateProxyKind kind, const std::string& proxy, EProxyFailure failure,
                        const std::function<void(SCheckEndFacts&)>& more = {}) {
    SCheckEndFacts facts;
    facts.end = End::FAILED;
    facts.host = "other.example";
    facts.proxyKind = kind;
    facts.proxy = proxy;
    facts.tunnel.failure = failure;
    if (more)
        more(facts);
    return getCheckEndReason(facts);
}

std::string httpProxyReason(const std::string& proxy, EProxyFailure failure,
                            const std::function<void(SCheckEndFacts&)>& more = {}) {
    return proxyReason(EUpdateProxyKind::HTTP, proxy, failure, more);
}

TEST_F(UpdateCheckProxyTest, CredentialsOfTheProxyAddressGoOnceAfterA407) {
    proxy->requireCredentials("ann", "s3 cret");
    const std::string expected = "Basic " + QByteArray("ann:s3 cret").toBase64().toStdString();
    const Outcome answered = runCheck(base, {{"https_proxy", proxy->address("ann:s3%20cret")}});
    EXPECT_EQ(answered.end, End::ANSWERED) << answered.reason;
    ASSERT_EQ(proxy->connects().size(), 2u);
    EXPECT_EQ(proxy->connects()[0].authorization, "");
    EXPECT_EQ(proxy->connects()[1].authorization, expected);

    const std::string port = std::to_string(proxy->port());
    const struct {
        const char* label;
        std::string credentials;
        std::string shownAs;  // the proxy as the reason names it
        EProxyFailure failure;
        size_t connects;  // CONNECTs the proxy receives
    } refused[] = {
        {"none", "", "http://127.0.0.1:" + port, EProxyFailure::WANTS_CREDENTIALS, 1},
        {"wrong", "ann:wrong", "http://ann@127.0.0.1:" + port, EProxyFailure::CREDENTIALS_REFUSED, 2},
    };
    for (const auto& c : refused) {
        const size_t before = proxy->connects().size();
        const Outcome outcome = runCheck(base, {{"https_proxy", proxy->address(c.credentials)}});
        EXPECT_EQ(outcome.end, End::FAILED) << c.label;
        EXPECT_EQ(outcome.reason, httpProxyReason(c.shownAs, c.failure)) << c.label;
        EXPECT_EQ(outcome.printed.find("wrong"), std::string::npos) << outcome.printed;
        EXPECT_EQ(proxy->connects().size() - before, c.connects) << c.label;
    }
    EXPECT_EQ(proxy->tunnels(), 1);
}

TEST_F(UpdateCheckProxyTest, EachRequestOfARedirectGivesTheCredentialsOnceItself) {
    proxy->requireCredentials("ann", "pw");
    server.setResponse(kPath, FixtureResponse::redirect("https://other.example/second"));
    server.setResponse("/second", FixtureResponse::answer(kNewVersionAnswer));
    const Outcome outcome = runCheck(base, {{"https_proxy", proxy->address("ann:pw")}});
    EXPECT_EQ(outcome.end, End::ANSWERED) << outcome.reason;
    ASSERT_EQ(proxy->connects().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(proxy->connects()[i].authorization.empty(), i % 2 == 0) << i;
    EXPECT_EQ(server.requestCount(), 2);
}

// Another local process that reaches the tunnel's port before Qt does gets nowhere: a connection without
// the tunnel's secret is answered 407 at most, closed, and never reaches the real proxy, and Qt's own
// request still goes through, with the proxy address's credentials.
TEST_F(UpdateCheckProxyTest, TheTunnelsPortServesOnlyTheConnectionWithItsSecret) {
    proxy->requireCredentials("ann", "pw");
    SUpdateProxy choice;
    choice.kind = EUpdateProxyKind::HTTP;
    choice.host = "127.0.0.1";
    choice.port = proxy->port();
    choice.user = "ann";
    choice.password = "pw";
    CProxyTunnel tunnel(choice, "other.example", 443, [] {});
    ASSERT_TRUE(tunnel.listen());
    const QNetworkProxy qtProxy = tunnel.getQtProxy();
    ASSERT_FALSE(qtProxy.user().isEmpty());
    ASSERT_FALSE(qtProxy.password().isEmpty());
    const auto connectWith = [](const QByteArray& credentials) {
        QByteArray head = "CONNECT other.example:443 HTTP/1.1\r\nHost: other.example:443\r\n";
        if (!credentials.isEmpty())
            head += "Proxy-Authorization: Basic " + credentials.toBase64() + "\r\n";
        return head + "\r\n";
    };
    const struct {
        const char* label;
        QByteArray sent;
        bool asked;  // answered 407 (and left open until Qt's connection is proven)
    } cases[] = {
        {"no secret", connectWith(""), true},
        {"no secret twice", connectWith("") + connectWith(""), false},
        {"a wrong secret", connectWith("ann:pw"), false},
        {"the user with a wrong password", connectWith(qtProxy.user().toLatin1() + ":x"), false},
        {"the password with a wrong user", connectWith("x:" + qtProxy.password().toLatin1()), false},
        {"more than the limit without an end", QByteArray(updateLimits::kMaxProxyAnswerBytes + 10, 'a'),
         false},
        {"nothing", "", false},
    };
    std::vector<std::unique_ptr<QTcpSocket>> foreign;
    for (const auto& c : cases) {
        foreign.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket& socket = *foreign.back();
        socket.connectToHost(QHostAddress::LocalHost, qtProxy.port());
        ASSERT_TRUE(runEventLoopUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                                      kWaitMs) < kWaitMs)
            << c.label;
        socket.write(c.sent);
    }
    for (size_t i = 0; i < foreign.size(); ++i) {
        QTcpSocket& socket = *foreign[i];
        const auto& c = cases[i];
        if (c.sent.isEmpty())
            continue;
        runEventLoopUntil(
            [&] {
                return socket.state() == QAbstractSocket::UnconnectedState ||
                       (c.asked && socket.canReadLine());
            },
            kWaitMs);
        if (c.asked) {
            const QByteArray answer = socket.readAll();
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 407 ")) << c.label;
            EXPECT_TRUE(answer.contains("\r\nProxy-Authenticate: Basic realm=")) << c.label;
            EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState) << c.label;
        } else {
            EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState) << c.label;
        }
    }
    EXPECT_TRUE(proxy->connects().empty());

    QNetworkAccessManager manager;
    manager.setProxy(qtProxy);
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(QString::fromStdString(base + kPath)))));
    runEventLoopUntil([&] { return reply->isFinished(); }, kWaitMs);
    ASSERT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll().toStdString(), kNewVersionAnswer);
    EXPECT_TRUE(tunnel.getFacts().established);
    // only the tunnel's own CONNECTs, the second with the proxy's credentials after its 407
    ASSERT_EQ(proxy->connects().size(), 2u);
    EXPECT_EQ(proxy->connects()[1].authorization, "Basic " + QByteArray("ann:pw").toBase64().toStdString());
    EXPECT_EQ(proxy->tunnels(), 1);
    // the connection that was asked is closed once Qt's is proven; the port takes no one more
    runEventLoopUntil([&] { return foreign.front()->state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
    for (size_t i = 0; i < foreign.size(); ++i)
        EXPECT_EQ(foreign[i]->state(), QAbstractSocket::UnconnectedState) << cases[i].label;
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, qtProxy.port());
    runEventLoopUntil([&] { return late.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
    EXPECT_EQ(late.state(), QAbstractSocket::UnconnectedState);
}

// The port holds a bounded number of connections that have not shown the secret; one more is closed at
// once, and a place is free again once one of them goes.
TEST_F(UpdateCheckProxyTest, TheTunnelsPortHoldsFewConnectionsWithoutTheSecret) {
    SUpdateProxy choice;
    choice.kind = EUpdateProxyKind::HTTP;
    choice.host = "127.0.0.1";
    choice.port = proxy->port();
    CProxyTunnel tunnel(choice, "other.example", 443, [] {});
    ASSERT_TRUE(tunnel.listen());
    // Connects and asks once: true when the tunnel holds the connection (its 407 came back).
    const auto isHeld = [&](QTcpSocket& socket) {
        socket.connectToHost(QHostAddress::LocalHost, tunnel.getQtProxy().port());
        socket.write("CONNECT other.example:443 HTTP/1.1\r\n\r\n");
        runEventLoopUntil(
            [&] { return socket.canReadLine() || socket.state() == QAbstractSocket::UnconnectedState; },
            kWaitMs);
        return socket.canReadLine() && socket.state() == QAbstractSocket::ConnectedState;
    };
    std::vector<std::unique_ptr<QTcpSocket>> held;
    while (held.size() < 64) {
        held.push_back(std::make_unique<QTcpSocket>());
        if (!isHeld(*held.back()))
            break;
    }
    ASSERT_GE(held.size(), 2u);
    ASSERT_LT(held.size(), 64u) << "every connection was held";
    EXPECT_EQ(held.back()->state(), QAbstractSocket::UnconnectedState);
    held.front()->abort();
    bool heldAgain = false;
    for (int attempt = 0; attempt < 1000 && !heldAgain; ++attempt) {
        QTcpSocket probe;
        heldAgain = isHeld(probe);
    }
    EXPECT_TRUE(heldAgain);
    EXPECT_TRUE(proxy->connects().empty());
}

// A client that shows the secret on a new connection, after another was answered 407, is led on as well
// (a Qt that asks again on a new connection).
TEST_F(UpdateCheckProxyTest, TheSecretOnANewConnectionOpensTheTunnel) {
    SUpdateProxy choice;
    choice.kind = EUpdateProxyKind::HTTP;
    choice.host = "127.0.0.1";
    choice.port = proxy->port();
    CProxyTunnel tunnel(choice, "other.example", 443, [] {});
    ASSERT_TRUE(tunnel.listen());
    const QNetworkProxy qtProxy = tunnel.getQtProxy();
    const QByteArray connect = "CONNECT other.example:443 HTTP/1.1\r\nHost: other.example:443\r\n";
    QTcpSocket asked;
    asked.connectToHost(QHostAddress::LocalHost, qtProxy.port());
    asked.write(connect + "\r\n");
    runEventLoopUntil([&] { return asked.canReadLine(); }, kWaitMs);
    EXPECT_TRUE(asked.readAll().startsWith("HTTP/1.1 407 "));
    QTcpSocket proven;
    proven.connectToHost(QHostAddress::LocalHost, qtProxy.port());
    proven.write(connect + "Proxy-Authorization: bASic " +
                 (qtProxy.user() + ":" + qtProxy.password()).toLatin1().toBase64() + "\r\n\r\n");
    runEventLoopUntil([&] { return proven.canReadLine(); }, kWaitMs);
    EXPECT_EQ(proven.readLine().toStdString(), "HTTP/1.1 200 Connection established\r\n");
    EXPECT_TRUE(tunnel.getFacts().established);
    runEventLoopUntil([&] { return asked.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
    EXPECT_EQ(asked.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(proxy->connects().size(), 1u);
}

TEST_F(UpdateCheckProxyTest, AProxyThatCannotBeUsedFailsTheCheckWithoutGoingDirect) {
    const std::string closed = std::to_string(getClosedPort());
    ConnectProxy refusing(server.port());
    refusing.refuseWith(403);
    ConnectProxy closing(server.port());
    closing.misbehave(ConnectProxy::Misbehaviour::CLOSE_AT_ONCE);
    const auto refusal = [](const std::string& variable, const std::string& value) {
        SCheckEndFacts facts;
        facts.end = End::BAD_PROXY;
        facts.proxyRefusal = chooseUpdateProxy({{variable, value}}, false, "https://other.example/").refusal;
        return getCheckEndReason(facts);
    };
    const struct {
        const char* label;
        Environment environment;
        End end;
        std::string reason;
    } cases[] = {
        {"proxy refuses the tunnel",
         {{"https_proxy", refusing.address()}},
         End::FAILED,
         httpProxyReason("http://127.0.0.1:" + std::to_string(refusing.port()), EProxyFailure::TUNNEL_REFUSED,
                         [](SCheckEndFacts& f) {
                             f.tunnel.status = 403;
                             f.tunnel.reasonPhrase = "Refused";
                         })},
        {"nothing listens at the proxy",
         {{"https_proxy", "http://127.0.0.1:" + closed}},
         End::FAILED,
         httpProxyReason("http://127.0.0.1:" + closed, EProxyFailure::REFUSED)},
        // at once, on every Qt: not by the time-out
        {"the proxy closes without a word",
         {{"https_proxy", closing.address()}},
         End::FAILED,
         httpProxyReason("http://127.0.0.1:" + std::to_string(closing.port()), EProxyFailure::CLOSED)},
        {"the same, a SOCKS proxy",
         {{"https_proxy", "socks5h://127.0.0.1:" + std::to_string(closing.port())}},
         End::FAILED,
         proxyReason(EUpdateProxyKind::SOCKS5_REMOTE_DNS,
                     "socks5h://127.0.0.1:" + std::to_string(closing.port()), EProxyFailure::CLOSED)},
        {"a scheme that is not spoken",
         {{"HTTPS_PROXY", "https://user:secret@127.0.0.1:" + closed}},
         End::BAD_PROXY,
         refusal("HTTPS_PROXY", "https://user:secret@127.0.0.1:" + closed)},
        {"a bad port",
         {{"all_proxy", "http://127.0.0.1:0"}},
         End::BAD_PROXY,
         refusal("all_proxy", "http://127.0.0.1:0")},
    };
    for (const auto& c : cases) {
        const int requestsBefore = server.requestCount();
        const Outcome outcome = runCheck(base, c.environment);
        EXPECT_EQ(outcome.end, c.end) << c.label << ": ended as " << getEndName(outcome.end);
        EXPECT_EQ(outcome.reason, c.reason) << c.label;
        EXPECT_EQ(outcome.printed, printedAfterFailure(c.reason)) << c.label;
        EXPECT_EQ(server.requestCount(), requestsBefore) << c.label;
    }
    EXPECT_EQ(closing.connects().size(), 0u);
    // refused before anything is sent, and still counted as a check
    QFile state(QString::fromStdString(g_stateFolder + "/updtChck.dat"));
    EXPECT_EQ(state.size(), 8);
}

TEST_F(UpdateCheckProxyTest, AProxyWhoseNameIsUnknownIsNamed) {
    // A name under .invalid resolves nowhere (a machine whose lookups hang ends by the time-out instead).
    const Outcome outcome = runCheck(base, {{"https_proxy", "http://noproxy.invalid:3128"}});
    if (outcome.end != End::TIMED_OUT) {
        EXPECT_EQ(outcome.reason, httpProxyReason("http://noproxy.invalid:3128", EProxyFailure::NOT_FOUND));
    }
    EXPECT_EQ(server.requestCount(), 0);
}

// A proxy's answer to CONNECT is held to a bound as a server's answer is: a flood ends the check at once,
// and the process does not grow with it.
TEST_F(UpdateCheckProxyTest, AProxyThatFloodsItsAnswerIsDroppedAtItsLimit) {
    for (const auto misbehaviour :
         {ConnectProxy::Misbehaviour::FLOOD_HEADER, ConnectProxy::Misbehaviour::FLOOD_STATUS_LINE}) {
        ConnectProxy flooding(server.port());
        flooding.misbehave(misbehaviour);
        const bool measured = !kAddressSanitizer && resetPeakMemory();
        const long before = readStatusNumber("VmRSS");
        const Outcome outcome = runCheck(base, {{"https_proxy", flooding.address()}});
        const long growthKiB = readStatusNumber("VmHWM") - before;
        EXPECT_EQ(outcome.end, End::FAILED) << getEndName(outcome.end);
        EXPECT_EQ(outcome.reason, httpProxyReason("http://127.0.0.1:" + std::to_string(flooding.port()),
                                                  EProxyFailure::ANSWER_TOO_LARGE));
        EXPECT_GT(flooding.flooded(), updateLimits::kMaxProxyAnswerBytes);
        if (measured) {
            EXPECT_LT(growthKiB, 32 * 1024) << "the process grew by " << growthKiB << " KiB";
            std::printf("flood of %lld bytes: the process grew by %ld KiB\n", flooding.flooded(), growthKiB);
        }
    }
}

// A tunnel cut by the proxy's side after it was made: the reason names the proxy it went through.
TEST_F(UpdateCheckProxyTest, ATunnelCutByTheProxyNamesTheProxy) {
    for (const auto misbehaviour :
         {ConnectProxy::Misbehaviour::CUT_IN_HANDSHAKE, ConnectProxy::Misbehaviour::CUT_BEFORE_ANSWER}) {
        ConnectProxy cutting(server.port());
        cutting.misbehave(misbehaviour);
        const Outcome outcome = runCheck(base, {{"https_proxy", cutting.address()}});
        EXPECT_EQ(outcome.end, End::FAILED) << getEndName(outcome.end);
        EXPECT_EQ(outcome.reason, httpProxyReason("http://127.0.0.1:" + std::to_string(cutting.port()),
                                                  EProxyFailure::NONE, [](SCheckEndFacts& f) {
                                                      f.tunnel.established = true;
                                                      f.tunnel.closedByProxy = true;
                                                  }));
    }
}

TEST_F(UpdateCheckProxyTest, SocksProxiesResolveNamesWhereTheirSchemeSays) {
    Socks5Proxy socks(server.port());
    const std::string at = "127.0.0.1:" + std::to_string(socks.port());
    // socks5h: the proxy gets the name and resolves it
    const Outcome remote = runCheck(base, {{"https_proxy", "socks5h://" + at}});
    EXPECT_EQ(remote.end, End::ANSWERED) << remote.reason;
    ASSERT_EQ(socks.targets().size(), 1u);
    EXPECT_EQ(socks.targets()[0], "name:other.example:443");
    // socks5: the name is resolved here, where it resolves nowhere, so the proxy never hears of it
    const Outcome local = runCheck(base, {{"all_proxy", "socks5://" + at}});
    EXPECT_NE(local.end, End::ANSWERED);
    EXPECT_EQ(socks.targets().size(), 1u) << "socks5:// handed the proxy " << socks.targets().back();
    // (a machine whose lookups hang ends by the time-out instead)
    EXPECT_TRUE(local.reason == proxyReason(EUpdateProxyKind::SOCKS5, "socks5://" + at,
                                            EProxyFailure::TARGET_NOT_FOUND) ||
                local.end == End::TIMED_OUT)
        << local.reason;
    // an address goes to the proxy as one (the certificate is for
    // other.example, not for the address)
    const Outcome address = runCheck("https://192.0.2.1", {{"https_proxy", "socks5://" + at}});
    EXPECT_EQ(address.end, End::FAILED);
    ASSERT_EQ(socks.targets().size(), 2u);
    EXPECT_EQ(socks.targets()[1], "address:192.0.2.1:443");
}

// Qt fails a request to an IPv6 address through a proxy before it asks the proxy: the reason says so, and
// nothing goes direct.
TEST_F(UpdateCheckProxyTest, AnIPv6ServerThroughAProxyFailsWithWhy) {
    Socks5Proxy socks(server.port());
    const struct {
        EUpdateProxyKind kind;
        std::string proxy;
    } cases[] = {
        {EUpdateProxyKind::HTTP, proxy->address()},
        {EUpdateProxyKind::SOCKS5_REMOTE_DNS, "socks5h://127.0.0.1:" + std::to_string(socks.port())},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runCheck("https://[2001:db8::10]", {{"https_proxy", c.proxy}});
        EXPECT_EQ(outcome.end, End::FAILED) << c.proxy;
        EXPECT_EQ(outcome.reason, proxyReason(c.kind, c.proxy, EProxyFailure::NONE, [](SCheckEndFacts& f) {
                      f.error = QNetworkReply::HostNotFoundError;
                      f.host = "2001:db8::10";
                  }));
    }
    EXPECT_EQ(proxy->connects().size(), 0u);
    EXPECT_EQ(socks.targets().size(), 0u);
}

TEST_F(UpdateCheckProxyTest, ASocksLoginIsGivenOnceAndRefusalsSaySo) {
    Socks5Proxy socks(server.port());
    socks.requireLogin("ann", "p w");
    const std::string at = "127.0.0.1:" + std::to_string(socks.port());
    const Outcome answered = runCheck(base, {{"https_proxy", "socks5h://ann:p%20w@" + at}});
    EXPECT_EQ(answered.end, End::ANSWERED) << answered.reason;
    EXPECT_EQ(socks.logins(), std::vector<std::string>{"ann:p w"});
    const struct {
        const char* label;
        std::string credentials;
        std::string shownAs;
        EProxyFailure failure;
    } refused[] = {
        {"none", "", "socks5h://" + at, EProxyFailure::SOCKS_WANTS_LOGIN},
        {"wrong", "ann:wrong@", "socks5h://ann@" + at, EProxyFailure::SOCKS_LOGIN_REFUSED},
    };
    for (const auto& c : refused) {
        const Outcome outcome = runCheck(base, {{"https_proxy", "socks5h://" + c.credentials + at}});
        EXPECT_EQ(outcome.end, End::FAILED) << c.label;
        EXPECT_EQ(outcome.reason, proxyReason(EUpdateProxyKind::SOCKS5_REMOTE_DNS, c.shownAs, c.failure))
            << c.label;
        EXPECT_EQ(outcome.printed.find("wrong"), std::string::npos) << outcome.printed;
    }
    EXPECT_EQ(socks.logins().size(), 2u) << "the wrong login was sent more than once";
    EXPECT_EQ(socks.targets().size(), 1u);
}

TEST_F(UpdateCheckProxyTest, TheHostsApplicationProxyWinsAndStaysTheHosts) {
    const QNetworkProxy hosts(QNetworkProxy::HttpProxy, QString::fromLatin1("127.0.0.1"), proxy->port());
    QNetworkProxy::setApplicationProxy(hosts);
    const std::string dead = "http://127.0.0.1:" + std::to_string(getClosedPort());
    const Outcome outcome = runCheck(base, {{"https_proxy", dead}});
    EXPECT_EQ(outcome.end, End::ANSWERED) << outcome.reason;
    EXPECT_EQ(proxy->tunnels(), 1);
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), proxy->port());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

TEST(UpdateCheckLocalhost, GoesTo127001WithTheNameInTheHostHeader) {
    HttpFixtureServer server;
    server.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
    const Outcome outcome = runCheck(server.baseAddress("localhost"));
    EXPECT_EQ(outcome.end, End::ANSWERED) << outcome.reason;
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& headers = server.requests()[0].headers;
    ASSERT_EQ(headers.count("host"), 1u);
    EXPECT_EQ(headers.at("host"), "localhost:" + std::to_string(server.port()));
}

TEST(UpdateCheckLocalhost, OverHttpsTheCertificateMustBeForTheName) {
    ASSERT_TRUE(ScopedTrustedAuthority::usable()) << TestCertificates::get().error;
    ScopedTrustedAuthority trust;
    HttpFixtureServer server;
    server.useTls(TestCertificates::get().localhostOnly, TestCertificates::get().key);
    server.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
    // connected to 127.0.0.1, verified as localhost
    const Outcome byName = runCheck(server.baseAddress("localhost"));
    EXPECT_EQ(byName.end, End::ANSWERED) << byName.reason;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers.at("host"), "localhost:" + std::to_string(server.port()));
    // the same server by its address: the certificate does not name it
    const Outcome byAddress = runCheck(server.baseAddress("127.0.0.1"));
    EXPECT_EQ(byAddress.reason, "Reason: the certificate of 127.0.0.1 is made out for another host name.");
}

// The check run in a private namespace whose /etc/hosts names 192.0.2.1 (an address of no one) as
// "localhost": a plain request of Qt's to the name goes there, the checker's goes to this computer.
int runLocalhostChild() {
    HttpFixtureServer server;
    server.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
    server.setResponse("/control", FixtureResponse::answer("reached"));
    const std::string base = server.baseAddress("localhost");
    QNetworkAccessManager manager;
    QNetworkRequest control(QUrl(QString::fromStdString(base + "/control")));
    QNetworkReply* reply = manager.get(control);
    runEventLoopUntil([&] { return reply->isFinished(); }, 1500);
    reply->abort();
    const bool controlReached = server.requestCount() > 0;
    const Outcome outcome = runCheck(base);
    std::printf("control reached: %d\nend: %s\nreason: %s\n", controlReached ? 1 : 0, getEndName(outcome.end),
                outcome.reason.c_str());
    // over HTTPS too, the certificate checked for the name
    if (!ScopedTrustedAuthority::usable()) {
        std::printf("no TLS: %s\n", TestCertificates::get().error.c_str());
        return 1;
    }
    ScopedTrustedAuthority trust;
    HttpFixtureServer https;
    https.useTls(TestCertificates::get().localhostOnly, TestCertificates::get().key);
    https.setResponse(kPath, FixtureResponse::answer(kNewVersionAnswer));
    const Outcome secure = runCheck(https.baseAddress("localhost"));
    std::printf("https end: %s\nhttps reason: %s\n", getEndName(secure.end), secure.reason.c_str());
    const bool ok = !controlReached && outcome.end == End::ANSWERED && server.requestCount() == 1 &&
                    secure.end == End::ANSWERED && https.requestCount() == 1;
    return ok ? 0 : 1;
}

// The child as a program of its own: its application, and the end of its checks' threads.
int localhostChild(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int result = runLocalhostChild();
    waitForCheckThreadsToEnd();
    return result;
}
ORLIT_TEST_CHILD(kLocalhostChild, localhostChild);

TEST(UpdateCheckLocalhost, IsThisComputerWhateverTheResolverAnswers) {
    if (QProcess::execute(QString::fromLatin1("unshare"), {"-r", "-m", "true"}) != 0)
        GTEST_SKIP() << "this kernel lets no user make a private mount namespace (unshare -r -m)";
    TempFolder folder;
    const std::string hosts = folder.write("hosts", "192.0.2.1 localhost\n");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromLatin1("unshare"),
                {"-r", "-m", "sh", "-c", "mount --bind \"$0\" /etc/hosts && exec \"$1\" \"$2\"",
                 QString::fromStdString(hosts), QCoreApplication::applicationFilePath(),
                 QString::fromLatin1(kLocalhostChild)});
    ASSERT_TRUE(child.waitForFinished(kWaitMs * 2));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("control reached: 0"), std::string::npos) << output;
}

}  // namespace
