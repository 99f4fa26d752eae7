#include "orlit/update/checkEnd.h"

#include "orlit/update/updateLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using End = EUpdateCheckEnd;
using Error = QNetworkReply::NetworkError;

SCheckEndFacts facts(End end, Error error = QNetworkReply::NoError, int status = 0,
                     const std::string& phrase = "") {
    SCheckEndFacts f;
    f.end = end;
    f.error = error;
    f.status = status;
    f.reasonPhrase = phrase;
    f.host = "updates.example";
    return f;
}

SCheckEndFacts withCertificate(unsigned faults) {
    SCheckEndFacts f = facts(End::FAILED, QNetworkReply::SslHandshakeFailedError);
    f.certificateFaults = faults;
    return f;
}

// Through the host's own proxy of the application, of which only Qt's errors tell.
SCheckEndFacts throughProxy(Error error) {
    SCheckEndFacts f = facts(End::FAILED, error);
    f.proxy = "that the host set for the application";
    f.proxyKind = EUpdateProxyKind::APPLICATION;
    return f;
}

// Through a proxy of the environment, by the checker's own tunnel, which met `failure`. Only the fields
// that the tunnel sets are set: a check through a tunnel that failed got no HTTP status of the server.
SCheckEndFacts tunnel(EUpdateProxyKind kind, EProxyFailure failure, Error error = QNetworkReply::NoError) {
    SCheckEndFacts f;
    f.end = End::FAILED;
    f.error = error;
    f.host = "updates.example";
    f.proxyKind = kind;
    f.proxy = kind == EUpdateProxyKind::HTTP ? "http://ann@proxy:3128" : "socks5h://ann@proxy:1080";
    f.tunnel.failure = failure;
    return f;
}

SCheckEndFacts refusedTunnel(int status, const std::string& phrase) {
    SCheckEndFacts f = tunnel(EUpdateProxyKind::HTTP, EProxyFailure::TUNNEL_REFUSED);
    f.tunnel.status = status;
    f.tunnel.reasonPhrase = phrase;
    return f;
}

SCheckEndFacts socksRefused(int reply) {
    SCheckEndFacts f = tunnel(EUpdateProxyKind::SOCKS5_REMOTE_DNS, EProxyFailure::SOCKS_REFUSED);
    f.tunnel.socksReply = reply;
    return f;
}

// A tunnel that was made, then closed by the proxy's side before the server's answer came, with whatever
// error Qt made of it.
SCheckEndFacts cutTunnel(Error error) {
    SCheckEndFacts f = tunnel(EUpdateProxyKind::HTTP, EProxyFailure::NONE, error);
    f.tunnel.established = true;
    f.tunnel.closedByProxy = true;
    return f;
}

SCheckEndFacts tooLarge(bool compressed, bool compressedBody) {
    SCheckEndFacts f = facts(End::TOO_LARGE);
    f.compressed = compressed;
    f.compressedBodyTooLarge = compressedBody;
    return f;
}

SCheckEndFacts withQtText(Error error, const std::string& text) {
    SCheckEndFacts f = facts(End::FAILED, error);
    f.qtErrorText = text;
    return f;
}

SCheckEndFacts proxyWithQtText(const std::string& text) {
    SCheckEndFacts f = throughProxy(QNetworkReply::UnknownNetworkError);
    f.qtErrorText = text;
    return f;
}

SCheckEndFacts redirected(const std::string& target, bool tooMany = false) {
    SCheckEndFacts f = facts(End::REDIRECTED, QNetworkReply::NoError, 302);
    f.redirectTarget = target;
    f.tooManyRedirects = tooMany;
    return f;
}

TEST(CheckEndReason, SaysWhyInWordsAnAdministratorCanActOn) {
    SCheckEndFacts slowProxy = facts(End::TIMED_OUT);
    slowProxy.proxy = "http://proxy:3128";
    SCheckEndFacts badProxy = facts(End::BAD_PROXY);
    badProxy.proxyRefusal =
        "the proxy address in https_proxy cannot be used: its port is not one from 1 to 65535";
    const struct {
        const char* label;
        SCheckEndFacts facts;
        std::string reason;
    } cases[] = {
        // no reason where nothing failed
        {"none", facts(End::NONE), ""},
        {"answered", facts(End::ANSWERED, QNetworkReply::NoError, 200), ""},
        // the time allowed
        {"time-out", facts(End::TIMED_OUT, QNetworkReply::OperationCanceledError),
         "Reason: no complete answer came from updates.example within the 2000 ms allowed."},
        {"time-out through a proxy", slowProxy,
         "Reason: no complete answer came from updates.example within the 2000 ms allowed (through the proxy "
         "http://proxy:3128)."},
        // the certificate's faults, each named, and the host it came from
        {"untrusted", withCertificate(CERTIFICATE_UNTRUSTED),
         "Reason: the certificate of updates.example is not signed by an authority that this computer "
         "trusts."},
        {"expired", withCertificate(CERTIFICATE_EXPIRED),
         "Reason: the certificate of updates.example has expired or is not valid yet."},
        {"other name", withCertificate(CERTIFICATE_OTHER_NAME),
         "Reason: the certificate of updates.example is made out for another host name."},
        {"several faults",
         withCertificate(CERTIFICATE_UNTRUSTED | CERTIFICATE_EXPIRED | CERTIFICATE_OTHER_NAME),
         "Reason: the certificate of updates.example is not signed by an authority that this computer "
         "trusts, "
         "has expired or is not valid yet and is made out for another host name."},
        {"other certificate fault", withCertificate(CERTIFICATE_OTHER),
         "Reason: the certificate of updates.example is refused (revoked, or not fit for a server)."},
        // the handshake itself
        {"handshake", facts(End::FAILED, QNetworkReply::SslHandshakeFailedError),
         "Reason: the TLS handshake with updates.example failed: no TLS version or cipher in common (TLS 1.2 "
         "or "
         "later is needed)."},
        // HTTP statuses and their text
        {"404", facts(End::FAILED, QNetworkReply::ContentNotFoundError, 404, "Not Found"),
         "Reason: updates.example answered with HTTP status 404 \"Not Found\"."},
        {"503", facts(End::FAILED, QNetworkReply::ServiceUnavailableError, 503, "Service Unavailable"),
         "Reason: updates.example answered with HTTP status 503 \"Service Unavailable\"."},
        {"400", facts(End::FAILED, QNetworkReply::ProtocolInvalidOperationError, 400, "Bad Request"),
         "Reason: updates.example answered with HTTP status 400 \"Bad Request\"."},
        {"status without a phrase", facts(End::FAILED, QNetworkReply::UnknownContentError, 418),
         "Reason: updates.example answered with HTTP status 418."},
        {"hostile phrase",
         facts(End::FAILED, QNetworkReply::ContentNotFoundError, 404, "No\x1b[2J\r\nX-A: \xc3\xa9"),
         "Reason: updates.example answered with HTTP status 404 \"No?[2J??X-A: ??\"."},
        {"long phrase", facts(End::FAILED, QNetworkReply::InternalServerError, 500, std::string(300, 'x')),
         "Reason: updates.example answered with HTTP status 500 \"" + std::string(100, 'x') + "...\"."},
        // connections
        {"refused", facts(End::FAILED, QNetworkReply::ConnectionRefusedError),
         "Reason: updates.example refused the connection (no server listens on that port)."},
        {"host not found", facts(End::FAILED, QNetworkReply::HostNotFoundError),
         "Reason: the host name updates.example was not found."},
        {"closed", facts(End::FAILED, QNetworkReply::RemoteHostClosedError),
         "Reason: updates.example closed the connection before it answered."},
        {"other Qt error", facts(End::FAILED, QNetworkReply::ProtocolFailure),
         "Reason: the request to updates.example failed (Qt network error " +
             std::to_string(QNetworkReply::ProtocolFailure) + ")."},
        {"unknown error without a proxy", facts(End::FAILED, QNetworkReply::UnknownNetworkError),
         "Reason: the request to updates.example failed (Qt network error " +
             std::to_string(QNetworkReply::UnknownNetworkError) + ")."},
        {"other Qt error with its text", withQtText(QNetworkReply::ProtocolFailure, "Protocol error"),
         "Reason: the request to updates.example failed (Qt network error " +
             std::to_string(QNetworkReply::ProtocolFailure) + ": Protocol error)."},
        // proxies of the environment: what the tunnel met, in the words of the proxy's protocol, the proxy
        // named without its password; Qt's error never counts there
        {"proxy not found",
         tunnel(EUpdateProxyKind::HTTP, EProxyFailure::NOT_FOUND, QNetworkReply::HostNotFoundError),
         "Reason: the proxy http://ann@proxy:3128 was not found (its host name is unknown)."},
        {"proxy refuses the connection", tunnel(EUpdateProxyKind::HTTP, EProxyFailure::REFUSED),
         "Reason: the proxy http://ann@proxy:3128 refused the connection (nothing listens on that port)."},
        {"proxy unreachable", tunnel(EUpdateProxyKind::HTTP, EProxyFailure::UNREACHABLE),
         "Reason: the proxy http://ann@proxy:3128 cannot be reached from this computer."},
        {"proxy closes at once", tunnel(EUpdateProxyKind::HTTP, EProxyFailure::CLOSED),
         "Reason: the proxy http://ann@proxy:3128 closed the connection before it answered."},
        {"proxy floods", tunnel(EUpdateProxyKind::HTTP, EProxyFailure::ANSWER_TOO_LARGE),
         "Reason: the proxy http://ann@proxy:3128 answered CONNECT with more than 64 KiB of header, the most "
         "that is read."},
        {"proxy speaks no HTTP", tunnel(EUpdateProxyKind::HTTP, EProxyFailure::NOT_HTTP),
         "Reason: the proxy http://ann@proxy:3128 answered CONNECT with something that is no HTTP answer."},
        {"proxy asks for credentials", tunnel(EUpdateProxyKind::HTTP, EProxyFailure::WANTS_CREDENTIALS),
         "Reason: the proxy http://ann@proxy:3128 asks for credentials (HTTP status 407): give them in the "
         "proxy address, as http://user:password@host:port."},
        {"proxy refuses the credentials", tunnel(EUpdateProxyKind::HTTP, EProxyFailure::CREDENTIALS_REFUSED),
         "Reason: the proxy http://ann@proxy:3128 refused the credentials of the proxy address (HTTP status "
         "407)."},
        {"proxy refuses the tunnel", refusedTunnel(403, "Forbidden\x1b"),
         "Reason: the proxy http://ann@proxy:3128 did not lead to updates.example: it answered CONNECT with "
         "HTTP status 403 \"Forbidden?\"."},
        {"tunnel cut before the answer", cutTunnel(QNetworkReply::RemoteHostClosedError),
         "Reason: the connection to updates.example through the proxy http://ann@proxy:3128 was closed "
         "before the answer came."},
        {"tunnel cut in the handshake", cutTunnel(QNetworkReply::SslHandshakeFailedError),
         "Reason: the connection to updates.example through the proxy http://ann@proxy:3128 was closed "
         "before the answer came."},
        {"an IPv6 server through a proxy",
         [] {
             SCheckEndFacts f =
                 tunnel(EUpdateProxyKind::HTTP, EProxyFailure::NONE, QNetworkReply::HostNotFoundError);
             f.host = "2001:db8::10";
             return f;
         }(),
         "Reason: the update server 2001:db8::10 is an IPv6 address, which Qt does not reach through the "
         "proxy "
         "http://ann@proxy:3128: name the server by its host name, or reach it without a proxy (no_proxy)."},
        {"SOCKS proxy speaks no SOCKS", tunnel(EUpdateProxyKind::SOCKS5, EProxyFailure::NOT_SOCKS),
         "Reason: the SOCKS proxy socks5h://ann@proxy:1080 does not answer as a SOCKS 5 proxy."},
        {"SOCKS proxy wants a login",
         tunnel(EUpdateProxyKind::SOCKS5_REMOTE_DNS, EProxyFailure::SOCKS_WANTS_LOGIN),
         "Reason: the SOCKS proxy socks5h://ann@proxy:1080 asks for a user and password: give them in the "
         "proxy address, as socks5h://user:password@host:port."},
        {"SOCKS proxy refuses the login",
         tunnel(EUpdateProxyKind::SOCKS5_REMOTE_DNS, EProxyFailure::SOCKS_LOGIN_REFUSED),
         "Reason: the SOCKS proxy socks5h://ann@proxy:1080 refused the user and password of the proxy "
         "address."},
        {"SOCKS proxy takes no way offered",
         tunnel(EUpdateProxyKind::SOCKS5_REMOTE_DNS, EProxyFailure::SOCKS_NO_METHOD),
         "Reason: the SOCKS proxy socks5h://ann@proxy:1080 accepts neither no login nor a user and "
         "password."},
        {"SOCKS proxy's rules", socksRefused(2),
         "Reason: the SOCKS proxy socks5h://ann@proxy:1080 did not lead to updates.example: its rules do not "
         "allow it (SOCKS reply 2)."},
        {"SOCKS proxy's unknown reply", socksRefused(77),
         "Reason: the SOCKS proxy socks5h://ann@proxy:1080 did not lead to updates.example: an unknown reply "
         "(SOCKS reply 77)."},
        {"socks5:// name not found here", tunnel(EUpdateProxyKind::SOCKS5, EProxyFailure::TARGET_NOT_FOUND),
         "Reason: the host name updates.example was not found."},
        // the host's proxy of the application: Qt's errors
        {"application proxy refused", throughProxy(QNetworkReply::ProxyConnectionRefusedError),
         "Reason: the proxy that the host set for the application refused the connection."},
        {"application proxy's tunnel refused, as Qt names it", proxyWithQtText("Proxy denied connection\x1b"),
         "Reason: the proxy that the host set for the application did not lead to updates.example (Proxy "
         "denied connection?)."},
        {"unusable proxy address", badProxy,
         "Reason: the proxy address in https_proxy cannot be used: its port is not one from 1 to 65535."},
        // redirects: where it led, filtered
        {"refused redirect", redirected("http://mirror.example/v.txt"),
         "Reason: the redirect from updates.example to \"http://mirror.example/v.txt\" was not followed: "
         "redirects lead only to https:// addresses, or from plain HTTP to http:// on this computer "
         "(127.0.0.0/8, ::1 or localhost)."},
        {"hostile redirect", redirected("http://x\x1b]0;t\x07/\xff"),
         "Reason: the redirect from updates.example to \"http://x?]0;t?/?\" was not followed: redirects lead "
         "only to https:// addresses, or from plain HTTP to http:// on this computer (127.0.0.0/8, ::1 or "
         "localhost)."},
        {"redirect without a target", redirected(""),
         "Reason: updates.example answered with a redirect (HTTP status 302) without a target."},
        {"too many redirects", redirected("/again", true),
         "Reason: updates.example redirected once more after the 50 redirects that a check follows."},
        // the answer itself
        {"too large", tooLarge(false, false),
         "Reason: the answer from updates.example grew beyond 1 MiB, the most that is read."},
        {"inflated too large", tooLarge(true, false),
         "Reason: the inflated answer from updates.example grew beyond 1 MiB, the most that is read."},
        {"compressed body too large", tooLarge(true, true),
         "Reason: the compressed answer from updates.example grew beyond 2 MiB, the most that is read."},
        {"encoded", facts(End::ENCODED),
         "Reason: the answer from updates.example came in a Content-Encoding that is not read (only "
         "identity, "
         "gzip and deflate are)."},
        {"damaged", facts(End::CORRUPT),
         "Reason: the compressed answer from updates.example is damaged or cut short."},
        {"HTML page", facts(End::NOT_VERSION_FILE, QNetworkReply::NoError, 200, "OK"),
         "Reason: the answer from updates.example (HTTP status 200 \"OK\") is no version file: it holds no "
         "valid "
         "\"last:\" line."},
        {"204", facts(End::NOT_VERSION_FILE, QNetworkReply::NoError, 204, "No Content"),
         "Reason: the answer from updates.example (HTTP status 204 \"No Content\") is no version file: it "
         "holds no "
         "valid \"last:\" line."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getCheckEndReason(c.facts), c.reason) << c.label;
}

TEST(CheckEndReason, ServerTextReachesTheConsoleAsPrintableAsciiOnly) {
    const struct {
        std::string text;
        std::string safe;
    } cases[] = {
        {"Not Found", "Not Found"},
        {"", ""},
        {std::string("a\0b", 3), "a?b"},
        {"\x7f\x1f\t\n", "????"},
        {"\xe2\x80\xae\xc3\xa9", "?????"},
        {std::string(100, 'y'), std::string(100, 'y')},
        {std::string(101, 'y'), std::string(100, 'y') + "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getConsoleSafeText(c.text), c.safe) << c.text;
}

}  // namespace
