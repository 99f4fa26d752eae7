// The update check against the server programs that users meet, from the system's packages: nginx 1.22 as
// the update server (HTTP/1.1 and HTTP/2, TLS 1.1, 1.2 or 1.3 only, a precompressed answer, redirect chains
// across ports, error statuses, answers that are no version file, certificates that must be refused) and
// squid as a forward proxy (every spelling of the proxy variables, no_proxy, credentials, a refusal). One
// table, the same expected outcome for each row on Qt 5 and Qt 6: the console lines with the reason line's
// words, how the check ended, and the requests that each server saw (read from its own access log). Each
// row is one ctest case, run in a process of its own with its own servers on free loopback ports
// (support/realServers.h).
#include <gtest/gtest.h>

#include "support/eventLoop.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QtGlobal>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "compressedAnswer.h"
#include "orlit/update/updateAnswer.h"
#include "orlit/update/updateCheck.h"
#include "support/hostileServers.h"
#include "support/processFigures.h"
#include "support/realServers.h"
#include "support/stdoutCapture.h"
#include "support/tempFolder.h"
#include "support/testCertificates.h"

namespace {

using End = CUpdateCheck::End;

// The folder of the checker's state file: a fresh temporary folder that main() makes.
const std::string g_stateFolder = programTempFolder();
const std::string kMaker = "https://www.maker.example";
const std::string kFile = "/lastVesmaraVersion.txt";
const std::string kChecking = "Checking for an updated Vesmara version...\n";
const char* const kWrongPassword = "not-the-password";
const std::string kAnswer = "last: 40100 rev0\nchange faster\n";
// What a host of version 4.0.0 rev5 prints for kAnswer.
const std::string kNewVersion =
    "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in that version:\n"
    "faster\n\nPlease visit https://www.maker.example to download the last Vesmara version.\n";

// The sites of the one nginx of a test program, each on a port of its own.
std::vector<NginxSite> sites() {
    const TestCertificates& c = TestCertificates::get();
    auto site = [&](const char* name, const QSslCertificate& certificate, const std::string& directives = "",
                    std::map<std::string, std::string> files = {{kFile, kAnswer}}) {
        NginxSite s;
        s.name = name;
        s.certificate = certificate;
        s.directives = directives;
        s.files = std::move(files);
        return s;
    };
    std::vector<NginxSite> all = {
        site("http11", c.trusted),
        site("http2", c.trusted),
        site("tls12", c.trusted, "ssl_protocols TLSv1.2;"),
        site("tls13", c.trusted, "ssl_protocols TLSv1.3;"),
        // a server of another age: Qt speaks TLS 1.2 and later only
        site("tls11", c.trusted, "ssl_protocols TLSv1.1;\n    ssl_ciphers DEFAULT@SECLEVEL=0;"),
        // only the precompressed file exists: nginx sends it whatever the request accepts
        site("gzipStatic", c.trusted, "gzip_static always;",
             {{kFile + ".gz", compressedText(kAnswer, ECompressedKind::GZIP)}}),
        // redirect chains across ports, by name and by address
        site("hop1", c.trusted,
             "location = " + kFile + " { return 301 https://localhost:@port:hop2@/next.txt$is_args$args; }"),
        site("hop2", c.trusted,
             "location = /next.txt { return 302 https://127.0.0.1:@port:http11@" + kFile +
                 "$is_args$args; }\n    location = /toPlain.txt { return 307 http://127.0.0.1:@port:plain@" +
                 kFile + "; }"),
        site("toPlain1", c.trusted,
             "location = " + kFile +
                 " { return 301 https://127.0.0.1:@port:hop2@/toPlain.txt$is_args$args; }"),
        site("plain", QSslCertificate()),
        site("missing", c.trusted, "", {}),
        site("unavailable", c.trusted, "location / { return 503; }"),
        site("noContent", c.trusted, "location / { return 204; }"),
        // a web application's fallback page, served for every path that has no file
        site("htmlPage", c.trusted, "location / { try_files $uri /index.html; }",
             {{"/index.html",
               "<!DOCTYPE html>\n<html><head><title>Updates</title></head><body>last: soon"
               "</body></html>\n"}}),
        // saved by an editor that starts a UTF-8 file with a byte-order mark
        site("byteOrderMark", c.trusted, "", {{kFile, "\xEF\xBB\xBF" + kAnswer}}),
        site("expired", c.expired),
        site("wrongName", c.otherName),
        // reached through the proxy only: no resolver answers its name
        site("proxied", c.testHost),
    };
    all[1].listenOptions = "http2";
    for (NginxSite& s : all)
        s.tls = !s.certificate.isNull();
    return all;
}

// The installation identifier that this program's checkers send (key h): it tells their requests from any
// that another program may send to a port of this one's servers.
const std::string& installationId() {
    static const std::string id = "realservers-" + std::to_string(getpid());
    return id;
}

std::unique_ptr<NginxServer> g_nginx;
bool g_nginxStarted = false;
// Started by the first row that goes through it.
std::unique_ptr<SquidProxy> g_squid;
bool g_squidStarted = false;

// A request that a server is expected to have answered.
struct Served {
    std::string site;
    std::string path;
    int status;
};
// A request that the proxy is expected to have handled: a CONNECT to the proxied site.
struct Proxied {
    std::string listener;
    int status;
    std::string user = "-";  // whose credentials came with it
};

// One way a check meets the servers. A check that ends answered prints the new version's message; any
// other prints the failure text and a reason line that holds every one of `reasonWords` ("@port:NAME@"
// stands for the port of the site NAME, "@proxy@" for the proxy listener's "127.0.0.1:<port>").
struct Row {
    const char* name = "";  // the ctest case: letters, digits and '_'
    std::string site;       // the site asked first, over HTTPS
    End end = End::NONE;
    std::vector<Served> served;  // in order
    std::vector<std::string> reasonWords;
    std::string host = "127.0.0.1";  // how the checker names the site
    bool http2 = false;              // offered by the site: Qt 6 takes it, Qt 5 speaks HTTP/1.1
    std::string tls;                 // the TLS version of the site's requests, when not empty
    // The proxy's listener that the environment names, the environment (a value's "@proxy@" as above), and
    // what the proxy handled.
    std::string proxy;
    std::map<std::string, std::string> environment;
    std::vector<Proxied> proxied;  // in order

    Row& because(std::vector<std::string> words) {
        reasonWords = std::move(words);
        return *this;
    }
    Row& on(const std::string& name) {
        host = name;
        return *this;
    }
    Row& offeringHttp2() {
        http2 = true;
        return *this;
    }
    Row& overTls(const std::string& version) {
        tls = version;
        return *this;
    }
    Row& through(const std::string& listener, std::map<std::string, std::string> variables,
                 std::vector<Proxied> handled) {
        proxy = listener;
        environment = std::move(variables);
        proxied = std::move(handled);
        host = TestCertificates::testHostName;
        return *this;
    }
};

Row row(const char* name, const std::string& site, End end, std::vector<Served> served) {
    Row r;
    r.name = name;
    r.site = site;
    r.end = end;
    r.served = std::move(served);
    return r;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The update server met directly.
std::vector<Row> serverRows() {
    return {
        // protocols
        row("http11", "http11", End::ANSWERED, {{"http11", kFile, 200}}),
        row("http2", "http2", End::ANSWERED, {{"http2", kFile, 200}}).offeringHttp2(),
        row("tls12Only", "tls12", End::ANSWERED, {{"tls12", kFile, 200}}).overTls("TLSv1.2"),
        row("tls13Only", "tls13", End::ANSWERED, {{"tls13", kFile, 200}}).overTls("TLSv1.3").on("localhost"),
        row("tls11Only", "tls11", End::FAILED, {}).because({"TLS handshake with 127.0.0.1 failed"}),
        // a precompressed answer (Content-Encoding: gzip), which the checker inflates itself
        row("gzipStatic", "gzipStatic", End::ANSWERED, {{"gzipStatic", kFile, 200}}),
        // redirects: followed across ports, refused where HTTPS would lead to plain HTTP (before anything is
        // asked there)
        row("redirectChainFollowed", "hop1", End::ANSWERED,
            {{"hop1", kFile, 301}, {"hop2", "/next.txt", 302}, {"http11", kFile, 200}}),
        row("redirectChainRefused", "toPlain1", End::REDIRECTED,
            {{"toPlain1", kFile, 301}, {"hop2", "/toPlain.txt", 307}})
            .because({"redirect from 127.0.0.1 to \"http://127.0.0.1:@port:plain@" + kFile + "\"",
                      "not followed"}),
        // error statuses, and answers that are no version file
        row("status404", "missing", End::FAILED, {{"missing", kFile, 404}})
            .because({"127.0.0.1 answered with HTTP status 404 \"Not Found\""}),
        row("status503", "unavailable", End::FAILED, {{"unavailable", kFile, 503}})
            .because({"127.0.0.1 answered with HTTP status 503"}),
        row("status204", "noContent", End::NOT_VERSION_FILE, {{"noContent", kFile, 204}})
            .because({"HTTP status 204", "no version file"}),
        row("htmlPage", "htmlPage", End::NOT_VERSION_FILE, {{"htmlPage", kFile, 200}})
            .because({"HTTP status 200", "no version file"}),
        row("byteOrderMark", "byteOrderMark", End::ANSWERED, {{"byteOrderMark", kFile, 200}}),
        // certificates: refused in the handshake, so no request reaches the server
        row("expiredCertificate", "expired", End::FAILED, {})
            .because({"certificate of 127.0.0.1", "expired"}),
        row("wrongNameCertificate", "wrongName", End::FAILED, {})
            .because({"certificate of 127.0.0.1", "another host name"}),
    };
}

// The update server met through the proxy, which the environment names.
std::vector<Row> proxyRows() {
    const std::vector<Served> proxiedFile = {{"proxied", kFile, 200}};
    const std::string credentials = std::string(SquidProxy::user) + ":" + SquidProxy::password;
    const std::string wrongCredentials = std::string(SquidProxy::user) + ":" + kWrongPassword;
    return {
        // every spelling of the environment that names it
        row("httpsProxy", "proxied", End::ANSWERED, proxiedFile)
            .through("open", {{"https_proxy", "http://@proxy@"}}, {{"open", 200}}),
        row("httpsProxyUpperCase", "proxied", End::ANSWERED, proxiedFile)
            .through("open", {{"HTTPS_PROXY", "http://@proxy@"}}, {{"open", 200}}),
        row("allProxy", "proxied", End::ANSWERED, proxiedFile)
            .through("open", {{"all_proxy", "http://@proxy@"}}, {{"open", 200}}),
        row("allProxyUpperCase", "proxied", End::ANSWERED, proxiedFile)
            .through("open", {{"ALL_PROXY", "@proxy@"}}, {{"open", 200}}),
        // no_proxy sends the check past the proxy, straight to a name that nothing resolves
        row("noProxyBypasses", "proxied", End::FAILED, {})
            .through("open", {{"https_proxy", "http://@proxy@"}, {"no_proxy", "localhost,.orlit.test"}}, {})
            .because({"host name updates.orlit.test was not found"}),
        row("noProxyUpperCaseBypasses", "proxied", End::FAILED, {})
            .through("open", {{"HTTPS_PROXY", "http://@proxy@"}, {"NO_PROXY", "orlit.test"}}, {})
            .because({"host name updates.orlit.test was not found"}),
        // http_proxy is for http:// addresses only
        row("httpProxyIsNotForHttps", "proxied", End::FAILED, {})
            .through("open", {{"http_proxy", "http://@proxy@"}}, {})
            .because({"host name updates.orlit.test was not found"}),
        // credentials in the proxy's address: asked for (407), then given
        row("proxyCredentials", "proxied", End::ANSWERED, proxiedFile)
            .through("credentials", {{"https_proxy", "http://" + credentials + "@@proxy@"}},
                     {{"credentials", 407}, {"credentials", 200, SquidProxy::user}}),
        row("proxyCredentialsMissing", "proxied", End::FAILED, {})
            .through("credentials", {{"https_proxy", "http://@proxy@"}}, {{"credentials", 407}})
            .because({"http://@proxy@", "407"}),
        // the credentials are offered once, after the 407 that asks for them
        row("proxyCredentialsWrong", "proxied", End::FAILED, {})
            .through("credentials", {{"https_proxy", "http://" + wrongCredentials + "@@proxy@"}},
                     {{"credentials", 407}, {"credentials", 407, SquidProxy::user}})
            .because({"http://orlit@@proxy@", "407"}),
        row("proxyRefuses", "proxied", End::FAILED, {})
            .through("refusing", {{"https_proxy", "http://@proxy@"}}, {{"refusing", 403}})
            .because({"http://@proxy@", "updates.orlit.test", "403 \"Forbidden\""}),
    };
}

const std::vector<Row>& rows() {
    static const std::vector<Row> all = [] {
        std::vector<Row> both = serverRows();
        for (Row& r : proxyRows())
            both.push_back(std::move(r));
        return both;
    }();
    return all;
}

class RealServersTest : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        if (!ScopedTrustedAuthority::usable())
            return;
        g_nginx = std::make_unique<NginxServer>(sites());
        g_nginxStarted = g_nginx->start();
    }
    static void TearDownTestSuite() {
        g_squid.reset();
        g_nginx.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(ScopedTrustedAuthority::usable()) << TestCertificates::get().error;
        ASSERT_TRUE(g_nginxStarted) << g_nginx->error();
        _trust = std::make_unique<ScopedTrustedAuthority>();
        QFile::remove(QString::fromStdString(statePath()));
        _servedBefore = g_nginx->served().size();
        if (!GetParam().proxy.empty()) {
            if (g_squid == nullptr) {
                g_squid = std::make_unique<SquidProxy>(
                    std::map<std::string, EProxyAccess>{{"open", EProxyAccess::OPEN},
                                                        {"credentials", EProxyAccess::CREDENTIALS},
                                                        {"refusing", EProxyAccess::REFUSING}},
                    std::map<std::string, std::string>{{TestCertificates::testHostName, "127.0.0.1"}});
                g_squidStarted = g_squid->start();
            }
            ASSERT_TRUE(g_squidStarted) << g_squid->error();
        }
        // A row after one through the proxy still sees only its own requests there.
        _proxiedBefore = g_squid != nullptr ? g_squid->proxied().size() : 0;
    }
    void TearDown() override { _trust.reset(); }

    static std::string statePath() { return g_stateFolder + "/updtChck.dat"; }

    // The requests of this row's checker that nginx answered, once `count` have come (or the wait has
    // passed). Another program of the machine may knock at a port that was free a moment before (a test
    // that expects a refused connection there): only requests with this program's installation identifier
    // count.
    std::vector<ServedRequest> servedNow(size_t count) const {
        std::vector<ServedRequest> own;
        runEventLoopUntil(
            [&] {
                own.clear();
                const std::vector<ServedRequest> all = g_nginx->served();
                for (size_t i = _servedBefore; i < all.size(); ++i)
                    if (all[i].query.find("&h=" + installationId() + "&") != std::string::npos)
                        own.push_back(all[i]);
                return own.size() >= count;
            },
            kWaitMs);
        return own;
    }

    // The same for squid: the requests of this row's checker lead to the proxied site. A tunnel is logged
    // once it has closed.
    std::vector<ProxiedRequest> proxiedNow(size_t count) const {
        std::vector<ProxiedRequest> own;
        if (g_squid == nullptr)
            return own;
        const std::string target =
            std::string(TestCertificates::testHostName) + ":" + std::to_string(g_nginx->port("proxied"));
        runEventLoopUntil(
            [&] {
                own.clear();
                const std::vector<ProxiedRequest> all = g_squid->proxied();
                for (size_t i = _proxiedBefore; i < all.size(); ++i)
                    if (all[i].target == target)
                        own.push_back(all[i]);
                return own.size() >= count;
            },
            kWaitMs);
        return own;
    }

    // `text` with the addresses of this test's servers put in (see Row).
    static std::string withAddresses(const std::string& text, const Row& row) {
        std::string filled = g_nginx->withPorts(text);
        const std::string address = "127.0.0.1:" + std::to_string(g_squid ? g_squid->port(row.proxy) : 0);
        for (size_t at = filled.find("@proxy@"); at != std::string::npos; at = filled.find("@proxy@"))
            filled.replace(at, 7, address);
        return filled;
    }

    void expectServed(const Row& row) const {
        const std::vector<ServedRequest> served = servedNow(row.served.size());
        std::string seen;
        for (const ServedRequest& r : served)
            seen += r.site + " " + r.path + " " + std::to_string(r.status) + "; ";
        ASSERT_EQ(served.size(), row.served.size()) << "nginx answered: " << seen;
        const std::string protocol = row.http2 && QT_VERSION_MAJOR >= 6 ? "HTTP/2.0" : "HTTP/1.1";
        for (size_t i = 0; i < served.size(); ++i) {
            EXPECT_EQ(served[i].site, row.served[i].site) << "request " << i;
            EXPECT_EQ(served[i].path, row.served[i].path) << "request " << i;
            EXPECT_EQ(served[i].status, row.served[i].status) << "request " << i;
            EXPECT_EQ(served[i].method, "GET") << "request " << i;
            EXPECT_EQ(served[i].protocol, protocol) << "request " << i;
            if (!row.tls.empty()) {
                EXPECT_EQ(served[i].tls, row.tls) << "request " << i;
            }
        }
    }

    // Every request through the proxy is a CONNECT to the proxied site.
    void expectProxied(const Row& row) const {
        const std::vector<ProxiedRequest> proxied = proxiedNow(row.proxied.size());
        std::string seen;
        for (const ProxiedRequest& r : proxied)
            seen += r.listener + " " + std::to_string(r.status) + " " + r.method + " " + r.user + "; ";
        ASSERT_EQ(proxied.size(), row.proxied.size()) << "squid handled: " << seen;
        const std::string target =
            std::string(TestCertificates::testHostName) + ":" + std::to_string(g_nginx->port(row.site));
        for (size_t i = 0; i < proxied.size(); ++i) {
            EXPECT_EQ(proxied[i].listener, row.proxied[i].listener) << "request " << i;
            EXPECT_EQ(proxied[i].status, row.proxied[i].status) << "request " << i;
            EXPECT_EQ(proxied[i].method, "CONNECT") << "request " << i;
            EXPECT_EQ(proxied[i].target, target) << "request " << i;
            EXPECT_EQ(proxied[i].user, row.proxied[i].user) << "request " << i;
        }
    }

    std::unique_ptr<ScopedTrustedAuthority> _trust;
    size_t _servedBefore = 0;
    size_t _proxiedBefore = 0;
};

TEST_P(RealServersTest, EndsAsUsersExpect) {
    const Row& row = GetParam();
    SUpdateCheckSettings settings{
        statePath(), "https://" + row.host + ":" + std::to_string(g_nginx->port(row.site)), kMaker, ""};
    for (const auto& variable : row.environment)
        settings.proxyEnvironment[variable.first] = withAddresses(variable.second, row);
    auto checker =
        std::make_unique<CUpdateCheck>(settings, 12345, installationId(), 1, 40000, 5, false, false);
    StdoutCapture capture;
    checker->checkForUpdate();
    runEventLoopUntil([&] { return !checker->isRequestPending(); }, kWaitMs);
    const std::string printed = capture.finish();
    ASSERT_FALSE(checker->isRequestPending());
    EXPECT_EQ(checker->getLastEnd(), row.end);
    const std::string reason = checker->getLastReason();
    // a password goes to the proxy only, never to the console
    EXPECT_EQ(printed.find(SquidProxy::password), std::string::npos);
    EXPECT_EQ(printed.find(kWrongPassword), std::string::npos);
    if (row.end == End::ANSWERED) {
        EXPECT_EQ(printed, kChecking + kNewVersion);
        EXPECT_EQ(reason, "");
    } else {
        EXPECT_EQ(printed, kChecking + getCheckFailedText(kMaker) + "\n" + reason + "\n");
        EXPECT_EQ(reason.rfind("Reason: ", 0), 0u) << reason;
        for (const std::string& words : row.reasonWords)
            EXPECT_NE(reason.find(withAddresses(words, row)), std::string::npos)
                << "\"" << withAddresses(words, row) << "\" in " << reason;
    }
    checker.reset();  // closes its connections: the proxy logs a tunnel once it has closed
    expectServed(row);
    expectProxied(row);
}

INSTANTIATE_TEST_SUITE_P(Table, RealServersTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
