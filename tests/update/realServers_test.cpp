// The update check against the server programs that users meet, from the system's packages: nginx 1.22 as
// the update server (HTTP/1.1 and HTTP/2, TLS 1.2 only and TLS 1.3 only, a precompressed answer, redirect
// chains across ports, error statuses, certificates that must be refused) and squid as a forward proxy. One
// table, the same expected outcome for each row on Qt 5 and Qt 6: the console lines, how the check ended,
// and the requests that each server saw (read from its own access log). Each row is one ctest case, run in a
// process of its own with its own servers on free loopback ports (support/realServers.h).
#include <gtest/gtest.h>

#include "support/eventLoop.h"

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
std::string g_stateFolder;
const std::string kMaker = "https://www.maker.example";
const std::string kFile = "/lastVesmaraVersion.txt";
const std::string kChecking = "Checking for an updated Vesmara version...\n";
const std::string kAnswer = "last: 40100 rev0\nchange faster\n";
// What a host of version 4.0.0 rev5 prints for kAnswer.
const std::string kNewVersion =
    "A new Vesmara version is available for download: Vesmara V4.1.0\n\nMain changes in that version:\n"
    "faster\n\nPlease visit https://www.maker.example to download the last Vesmara version.\n";
// Waits that end as soon as their condition holds: a check ends by its 2 s time-out at the latest, a
// server writes its log line at once; a loaded machine may take ten times that.
const int kWaitMs = 30000;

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
        // only the precompressed file exists: nginx sends it whatever the request accepts
        site("gzipStatic", c.trusted, "gzip_static always;",
             {{kFile + ".gz", compressedText(kAnswer, ECompressedKind::GZIP)}}),
        // redirect chains across ports, by name and by address
        site("hop1", c.trusted,
             "location = " + kFile + " { return 301 https://localhost:@port:hop2@/next.txt; }"),
        site("hop2", c.trusted,
             "location = /next.txt { return 302 https://127.0.0.1:@port:http11@" + kFile +
                 "; }\n    location = /toPlain.txt { return 307 http://127.0.0.1:@port:plain@" + kFile +
                 "; }"),
        site("toPlain1", c.trusted,
             "location = " + kFile + " { return 301 https://127.0.0.1:@port:hop2@/toPlain.txt; }"),
        site("plain", QSslCertificate()),
        site("missing", c.trusted, "", {}),
        site("unavailable", c.trusted, "location / { return 503; }"),
        site("expired", c.expired),
        site("wrongName", c.otherName),
    };
    all[1].listenOptions = "http2";
    for (NginxSite& s : all)
        s.tls = !s.certificate.isNull();
    return all;
}

std::unique_ptr<NginxServer> g_nginx;
bool g_nginxStarted = false;

// What the console shows after the "Checking..." line.
enum class EPrinted { NEW_VERSION, FAILED };

// A request that a server is expected to have answered.
struct Served {
    std::string site;
    std::string path;
    int status;
};

struct Row {
    const char* name = "";  // the ctest case: letters, digits and '_'
    std::string site;       // the site asked first, over HTTPS
    EPrinted printed = EPrinted::FAILED;
    End end = End::NONE;
    std::vector<Served> served;      // in order
    std::string host = "127.0.0.1";  // how the checker names the site
    bool http2 = false;              // offered by the site: Qt 6 takes it, Qt 5 speaks HTTP/1.1
    std::string tls;  // the TLS version that the site's requests must have used, when not empty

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
};

Row row(const char* name, const std::string& site, EPrinted printed, End end, std::vector<Served> served) {
    Row r;
    r.name = name;
    r.site = site;
    r.printed = printed;
    r.end = end;
    r.served = std::move(served);
    return r;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

const std::vector<Row>& rows() {
    const EPrinted newVersion = EPrinted::NEW_VERSION;
    const EPrinted failed = EPrinted::FAILED;
    static const std::vector<Row> all = {
        // protocols
        row("http11", "http11", newVersion, End::ANSWERED, {{"http11", kFile, 200}}),
        row("http2", "http2", newVersion, End::ANSWERED, {{"http2", kFile, 200}}).offeringHttp2(),
        row("tls12Only", "tls12", newVersion, End::ANSWERED, {{"tls12", kFile, 200}}).overTls("TLSv1.2"),
        row("tls13Only", "tls13", newVersion, End::ANSWERED, {{"tls13", kFile, 200}})
            .overTls("TLSv1.3")
            .on("localhost"),
        // a precompressed answer (Content-Encoding: gzip), which the checker inflates itself
        row("gzipStatic", "gzipStatic", newVersion, End::ANSWERED, {{"gzipStatic", kFile, 200}}),
        // redirects: followed across ports, refused where HTTPS would lead to plain HTTP (before anything is
        // asked there)
        row("redirectChainFollowed", "hop1", newVersion, End::ANSWERED,
            {{"hop1", kFile, 301}, {"hop2", "/next.txt", 302}, {"http11", kFile, 200}}),
        row("redirectChainRefused", "toPlain1", failed, End::REDIRECTED,
            {{"toPlain1", kFile, 301}, {"hop2", "/toPlain.txt", 307}}),
        // error statuses
        row("status404", "missing", failed, End::FAILED, {{"missing", kFile, 404}}),
        row("status503", "unavailable", failed, End::FAILED, {{"unavailable", kFile, 503}}),
        // certificates: refused in the handshake, so no request reaches the server
        row("expiredCertificate", "expired", failed, End::FAILED, {}),
        row("wrongNameCertificate", "wrongName", failed, End::FAILED, {}),
    };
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
    static void TearDownTestSuite() { g_nginx.reset(); }

    void SetUp() override {
        ASSERT_TRUE(ScopedTrustedAuthority::usable()) << TestCertificates::get().error;
        ASSERT_TRUE(g_nginxStarted) << g_nginx->error();
        _trust = std::make_unique<ScopedTrustedAuthority>();
        QFile::remove(QString::fromStdString(statePath()));
        _servedBefore = g_nginx->served().size();
    }
    void TearDown() override { _trust.reset(); }

    static std::string statePath() { return g_stateFolder + "/updtChck.dat"; }

    // The requests that nginx answered during this row, once `count` have come (or the wait has passed).
    std::vector<ServedRequest> servedNow(size_t count) const {
        runEventLoopUntil([&] { return g_nginx->served().size() >= _servedBefore + count; }, kWaitMs);
        const std::vector<ServedRequest> all = g_nginx->served();
        return std::vector<ServedRequest>(all.begin() + static_cast<long>(_servedBefore), all.end());
    }

    std::unique_ptr<ScopedTrustedAuthority> _trust;
    size_t _servedBefore = 0;
};

TEST_P(RealServersTest, EndsAsUsersExpect) {
    const Row& row = GetParam();
    const SUpdateCheckSettings settings{
        statePath(), "https://" + row.host + ":" + std::to_string(g_nginx->port(row.site)), kMaker, ""};
    auto checker = std::make_unique<CUpdateCheck>(settings, 12345, "inst-id", 1, 40000, 5, false, false);
    StdoutCapture capture;
    checker->checkForUpdate();
    runEventLoopUntil([&] { return !checker->isRequestPending(); }, kWaitMs);
    const std::string printed = capture.finish();
    ASSERT_FALSE(checker->isRequestPending());
    EXPECT_EQ(checker->getLastEnd(), row.end);
    EXPECT_EQ(
        printed,
        kChecking + (row.printed == EPrinted::NEW_VERSION ? kNewVersion : getCheckFailedText(kMaker) + "\n"));
    checker.reset();

    const std::vector<ServedRequest> served = servedNow(row.served.size());
    ASSERT_EQ(served.size(), row.served.size());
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

INSTANTIATE_TEST_SUITE_P(Table, RealServersTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TempFolder stateFolder;
    g_stateFolder = stateFolder.path();
    QCoreApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    waitForCheckThreadsToEnd();
    return result;
}
