#include "orlit/update/updateProxy.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <map>
#include <string>

#include "orlit/platform/vQtCompat.h"

namespace {

using Kind = EUpdateProxyKind;
using Environment = std::map<std::string, std::string>;

const char* const kHttps = "https://updates.vesmara.example/lastVesmaraVersion.txt?a=1";
const char* const kHttp = "http://updates.vesmara.example/lastVesmaraVersion.txt?a=1";

const char* getKindName(Kind kind) {
    switch (kind) {
        case Kind::DIRECT:
            return "DIRECT";
        case Kind::APPLICATION:
            return "APPLICATION";
        case Kind::SYSTEM:
            return "SYSTEM";
        case Kind::HTTP:
            return "HTTP";
        case Kind::SOCKS5:
            return "SOCKS5";
        case Kind::SOCKS5_REMOTE_DNS:
            return "SOCKS5_REMOTE_DNS";
        case Kind::REFUSED:
            return "REFUSED";
    }
    return "(unknown)";
}

std::string describe(const Environment& environment, bool application, const std::string& address) {
    std::string text = address + (application ? " (application proxy set)" : "") + " with";
    for (const auto& variable : environment)
        text += " " + variable.first + "=\"" + variable.second + "\"";
    return text;
}

TEST(UpdateProxyRule, ChoosesAsCurlReadsTheEnvironment) {
    const struct {
        Environment environment;
        bool application;
        std::string address;
        Kind kind;
        std::string host;
        int port;
        std::string variable;
    } cases[] = {
        // which variable, in which order
        {{}, false, kHttps, Kind::SYSTEM, "", 0, ""},
        {{{"https_proxy", "http://proxy:3128"}}, false, kHttps, Kind::HTTP, "proxy", 3128, "https_proxy"},
        {{{"HTTPS_PROXY", "http://proxy:3128"}}, false, kHttps, Kind::HTTP, "proxy", 3128, "HTTPS_PROXY"},
        {{{"https_proxy", "lower:1"}, {"HTTPS_PROXY", "upper:2"}},
         false,
         kHttps,
         Kind::HTTP,
         "lower",
         1,
         "https_proxy"},
        {{{"https_proxy", ""}, {"HTTPS_PROXY", "upper:2"}},
         false,
         kHttps,
         Kind::HTTP,
         "upper",
         2,
         "HTTPS_PROXY"},
        {{{"https_proxy", "  "}, {"all_proxy", "all:3"}}, false, kHttps, Kind::HTTP, "all", 3, "all_proxy"},
        {{{"all_proxy", "all:3"}}, false, kHttps, Kind::HTTP, "all", 3, "all_proxy"},
        {{{"ALL_PROXY", "ALL:4"}}, false, kHttps, Kind::HTTP, "all", 4, "ALL_PROXY"},
        {{{"all_proxy", "lower:3"}, {"ALL_PROXY", "upper:4"}},
         false,
         kHttps,
         Kind::HTTP,
         "lower",
         3,
         "all_proxy"},
        {{{"https_proxy", "tls:1"}, {"all_proxy", "all:3"}},
         false,
         kHttps,
         Kind::HTTP,
         "tls",
         1,
         "https_proxy"},
        // http:// addresses read http_proxy, lower case only, and never the https variables
        {{{"http_proxy", "plain:8080"}}, false, kHttp, Kind::HTTP, "plain", 8080, "http_proxy"},
        {{{"HTTP_PROXY", "plain:8080"}}, false, kHttp, Kind::SYSTEM, "", 0, ""},
        {{{"https_proxy", "tls:1"}}, false, kHttp, Kind::SYSTEM, "", 0, ""},
        {{{"http_proxy", "plain:8080"}}, false, kHttps, Kind::SYSTEM, "", 0, ""},
        {{{"all_proxy", "all:3"}}, false, kHttp, Kind::HTTP, "all", 3, "all_proxy"},
        // the address forms: scheme, default port, credentials, IPv6
        {{{"https_proxy", "proxy"}}, false, kHttps, Kind::HTTP, "proxy", 1080, "https_proxy"},
        {{{"https_proxy", "HTTP://Proxy.Example:81/"}},
         false,
         kHttps,
         Kind::HTTP,
         "proxy.example",
         81,
         "https_proxy"},
        {{{"https_proxy", "socks5://s:1081"}}, false, kHttps, Kind::SOCKS5, "s", 1081, "https_proxy"},
        {{{"https_proxy", "socks5h://s"}}, false, kHttps, Kind::SOCKS5_REMOTE_DNS, "s", 1080, "https_proxy"},
        {{{"https_proxy", "http://[2001:db8::1]:3128"}},
         false,
         kHttps,
         Kind::HTTP,
         "2001:db8::1",
         3128,
         "https_proxy"},
        // loopback is never proxied, not even by the application's proxy
        {{{"http_proxy", "p:1"}, {"all_proxy", "p:1"}},
         false,
         "http://127.0.0.1:8080/x",
         Kind::DIRECT,
         "",
         0,
         ""},
        {{{"https_proxy", "p:1"}}, true, "https://localhost/x", Kind::DIRECT, "", 0, ""},
        {{{"https_proxy", "p:1"}}, false, "https://LOCALHOST./x", Kind::DIRECT, "", 0, ""},
        {{{"https_proxy", "p:1"}}, false, "https://[::1]:8443/x", Kind::DIRECT, "", 0, ""},
        {{{"https_proxy", "p:1"}}, false, "https://127.8.9.10/x", Kind::DIRECT, "", 0, ""},
        // the host's application proxy wins over the environment
        {{{"https_proxy", "p:1"}}, true, kHttps, Kind::APPLICATION, "", 0, ""},
        {{{"https_proxy", "ftp://refused"}}, true, kHttps, Kind::APPLICATION, "", 0, ""},
        {{{"no_proxy", "*"}}, true, kHttps, Kind::APPLICATION, "", 0, ""},
    };
    for (const auto& c : cases) {
        const SUpdateProxy proxy = chooseUpdateProxy(c.environment, c.application, c.address);
        const std::string label = describe(c.environment, c.application, c.address);
        EXPECT_STREQ(getKindName(proxy.kind), getKindName(c.kind)) << label << ": " << proxy.refusal;
        EXPECT_EQ(proxy.host, c.host) << label;
        EXPECT_EQ(proxy.port, c.port) << label;
        EXPECT_EQ(proxy.variable, c.variable) << label;
    }
}

TEST(UpdateProxyRule, NoProxyListsBypassTheProxy) {
    const struct {
        std::string noProxy;
        std::string address;
        bool bypassed;
    } cases[] = {
        // domain suffixes, with or without a leading dot, on label boundaries only
        {"example.org", "https://example.org/x", true},
        {"example.org", "https://www.example.org/x", true},
        {".example.org", "https://example.org/x", true},
        {".example.org", "https://a.b.example.org/x", true},
        {"example.org", "https://badexample.org/x", false},
        {"example.org", "https://example.org.evil.example/x", false},
        {"www.example.org", "https://example.org/x", false},
        {"EXAMPLE.org.", "https://Www.Example.ORG./x", true},
        // lists: commas, spaces around entries, empty entries
        {"a.example, example.org ,b.example", "https://example.org/x", true},
        {",,example.org,", "https://example.org/x", true},
        {"a.example b.example", "https://b.example/x", false},  // one entry with a space inside
        {"", "https://example.org/x", false},
        {".", "https://example.org/x", false},
        // every host
        {"*", "https://example.org/x", true},
        {"a.example,*", "https://example.org/x", true},
        {"*.example.org", "https://www.example.org/x", false},  // no wildcards inside a name
        // IP literals and networks match addresses written as such, not names
        {"192.0.2.7", "https://192.0.2.7/x", true},
        {"192.0.2.7", "https://192.0.2.70/x", false},
        {"192.0.2.0/24", "https://192.0.2.200/x", true},
        {"192.0.2.0/24", "https://192.0.3.1/x", false},
        {"10.0.0.0/8", "https://10.200.1.1/x", true},
        {"2001:db8::1", "https://[2001:db8::1]/x", true},
        {"[2001:db8::1]", "https://[2001:db8::1]/x", true},
        {"2001:db8::/32", "https://[2001:db8:5::9]/x", true},
        {"2001:db8::/32", "https://[2001:db9::1]/x", false},
        {"192.0.2.7", "https://host7.example/x", false},
        {"0.2.7", "https://192.0.2.7/x", false},
        // ports: an entry with a port matches that port only (the scheme's when the address has none)
        {"example.org:8443", "https://example.org:8443/x", true},
        {"example.org:8443", "https://example.org/x", false},
        {"example.org:443", "https://example.org/x", true},
        {"[2001:db8::1]:8443", "https://[2001:db8::1]:8443/x", true},
        {"[2001:db8::1]:8443", "https://[2001:db8::1]/x", false},
        {"example.org:notaport", "https://example.org/x", false},
    };
    for (const auto& c : cases) {
        const Environment environment = {{"https_proxy", "proxy:3128"}, {"no_proxy", c.noProxy}};
        const SUpdateProxy proxy = chooseUpdateProxy(environment, false, c.address);
        EXPECT_EQ(proxy.kind == Kind::DIRECT, c.bypassed)
            << "no_proxy=\"" << c.noProxy << "\" for " << c.address << ": " << getKindName(proxy.kind);
    }
    // NO_PROXY is read when no_proxy is not set (or empty); no_proxy wins over it
    const SUpdateProxy upper = chooseUpdateProxy({{"https_proxy", "p"}, {"NO_PROXY", "example.org"}}, false,
                                                 "https://example.org/x");
    EXPECT_EQ(upper.kind, Kind::DIRECT);
    const SUpdateProxy both =
        chooseUpdateProxy({{"https_proxy", "p"}, {"no_proxy", "a.example"}, {"NO_PROXY", "example.org"}},
                          false, "https://example.org/x");
    EXPECT_EQ(both.kind, Kind::HTTP);
    // a bypassed address needs no usable proxy
    const SUpdateProxy bypassed = chooseUpdateProxy({{"https_proxy", "ftp://p"}, {"no_proxy", "example.org"}},
                                                    false, "https://example.org/");
    EXPECT_EQ(bypassed.kind, Kind::DIRECT);
}

TEST(UpdateProxyRule, CredentialsAreDecodedAndNeverShown) {
    const SUpdateProxy proxy =
        chooseUpdateProxy({{"https_proxy", "http://ann%40school:p%3Ass%20w@proxy:3128"}}, false, kHttps);
    ASSERT_EQ(proxy.kind, Kind::HTTP);
    EXPECT_EQ(proxy.user, "ann@school");
    EXPECT_EQ(proxy.password, "p:ss w");
    EXPECT_EQ(getProxyDisplayName(proxy), "http://ann@school@proxy:3128");
    const SUpdateProxy userOnly = chooseUpdateProxy({{"https_proxy", "socks5://ann@s"}}, false, kHttps);
    EXPECT_EQ(userOnly.user, "ann");
    EXPECT_EQ(userOnly.password, "");
    EXPECT_EQ(getProxyDisplayName(userOnly), "socks5://ann@s:1080");
    EXPECT_EQ(getProxyDisplayName(chooseUpdateProxy({{"https_proxy", "[2001:db8::1]:1"}}, false, kHttps)),
              "http://[2001:db8::1]:1");
}

TEST(UpdateProxyRule, AnUnusableProxyAddressRefusesTheCheck) {
    const struct {
        std::string value;
        std::string why;  // in the refusal
    } cases[] = {
        {"https://proxy:3128", "\"https://\" is not spoken here"},
        {"socks4://proxy:1080", "\"socks4://\" is not spoken here"},
        {"ftp://user:secret@proxy", "\"ftp://\" is not spoken here"},
        {"http://proxy:99999", "no proxy address"},
        {"http://proxy:0", "port"},
        {"http://proxy:port", "no proxy address"},
        {"http://:3128", "no proxy address"},
        {"http://user:secret@", "no proxy address"},
        {"http://pro xy:1", "no proxy address"},
        {"\x1b[2Jsecret://p", "no proxy address"},
    };
    for (const auto& c : cases) {
        const SUpdateProxy proxy = chooseUpdateProxy({{"HTTPS_PROXY", c.value}}, false, kHttps);
        EXPECT_EQ(proxy.kind, Kind::REFUSED) << c.value;
        EXPECT_EQ(proxy.variable, "HTTPS_PROXY") << c.value;
        EXPECT_EQ(proxy.refusal.rfind("the proxy address in HTTPS_PROXY cannot be used: ", 0), 0u)
            << proxy.refusal;
        EXPECT_NE(proxy.refusal.find(c.why), std::string::npos) << c.value << ": " << proxy.refusal;
        EXPECT_EQ(proxy.refusal.find("secret"), std::string::npos) << c.value << ": " << proxy.refusal;
        for (char ch : proxy.refusal)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << c.value << ": " << proxy.refusal;
    }
}

TEST(UpdateProxyQt, WaysWithoutATunnelAreToldToQtAndNoneGoesDirectByMistake) {
    const QNetworkProxyQuery query{QUrl(kHttps)};
    const auto qtProxy = [&](const Environment& environment, const char* address) {
        return getQtProxyFor(chooseUpdateProxy(environment, false, address), query);
    };
    EXPECT_EQ(qtProxy({{"https_proxy", "p:1"}, {"no_proxy", "updates.vesmara.example"}}, kHttps).type(),
              QNetworkProxy::NoProxy);
    EXPECT_EQ(qtProxy({{"https_proxy", "p:1"}}, "http://127.0.0.1:1/x").type(), QNetworkProxy::NoProxy);
    // with nothing set, direct where Qt has no system configuration of its own (it would read the
    // environment its own way)
    if (!VQtCompat::kQtHasSystemProxyConfiguration) {
        EXPECT_EQ(qtProxy({}, kHttps).type(), QNetworkProxy::NoProxy);
        EXPECT_EQ(qtProxy({{"http_proxy", "p:1"}, {"HTTPS_PROXY", ""}}, kHttps).type(),
                  QNetworkProxy::NoProxy);
    }
    // a refused address is never sent; were it, it would lead nowhere rather than direct
    const QNetworkProxy refused = qtProxy({{"https_proxy", "ftp://p:1"}}, kHttps);
    EXPECT_NE(refused.type(), QNetworkProxy::NoProxy);
    EXPECT_NE(refused.type(), QNetworkProxy::DefaultProxy);
}

TEST(UpdateProxyQt, TheHostsApplicationProxyIsSeenAndLeftAlone) {
    const QNetworkProxyQuery query{QUrl(kHttps)};
    ASSERT_FALSE(isApplicationProxySet(query));
    const QNetworkProxy hosts(QNetworkProxy::HttpProxy, "hostproxy.example", 8080);
    QNetworkProxy::setApplicationProxy(hosts);
    EXPECT_TRUE(isApplicationProxySet(query));
    const SUpdateProxy choice =
        chooseUpdateProxy({{"https_proxy", "envproxy:1"}}, isApplicationProxySet(query), kHttps);
    EXPECT_EQ(choice.kind, EUpdateProxyKind::APPLICATION);
    // Qt's manager is told to use the application's proxy, which stays the host's
    EXPECT_EQ(getQtProxyFor(choice, query).type(), QNetworkProxy::DefaultProxy);
    EXPECT_EQ(chooseUpdateProxy({}, isApplicationProxySet(query), "https://127.0.0.1/x").kind,
              EUpdateProxyKind::DIRECT);
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), "hostproxy.example")
        << "the host's setting stays";
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    EXPECT_FALSE(isApplicationProxySet(query));
    // Qt's own reading of the environment is no proxy that the host chose
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    EXPECT_FALSE(isApplicationProxySet(query));
    QNetworkProxyFactory::setUseSystemConfiguration(false);
}

}  // namespace
