#include "orlit/update/checkEnd.h"

#include <gtest/gtest.h>

#include <QSslError>
#include <string>

namespace {

using End = CUpdateCheck::End;
using Error = QNetworkReply::NetworkError;

SCheckEndFacts facts(End end, Error error = QNetworkReply::NoError, int status = 0,
                     const std::string& phrase = "") {
    SCheckEndFacts f;
    f.end = end;
    f.error = error;
    f.status = status;
    f.reasonPhrase = phrase;
    f.host = "updates.example";
    f.timeOutMs = 2000;
    return f;
}

SCheckEndFacts withCertificate(unsigned faults) {
    SCheckEndFacts f = facts(End::FAILED, QNetworkReply::SslHandshakeFailedError);
    f.certificateFaults = faults;
    return f;
}

SCheckEndFacts throughProxy(Error error) {
    SCheckEndFacts f = facts(End::FAILED, error);
    f.proxy = "http://ann@proxy:3128";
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
        // proxies: named without their password
        {"proxy refused", throughProxy(QNetworkReply::ProxyConnectionRefusedError),
         "Reason: the proxy http://ann@proxy:3128 refused the connection."},
        {"proxy asks for credentials", throughProxy(QNetworkReply::ProxyAuthenticationRequiredError),
         "Reason: the proxy http://ann@proxy:3128 asks for credentials (HTTP status 407): give them in the "
         "proxy "
         "address, as http://user:password@host:port, or the ones given were refused."},
        {"proxy not found", throughProxy(QNetworkReply::ProxyNotFoundError),
         "Reason: the proxy http://ann@proxy:3128 was not found (its host name is unknown)."},
        {"proxy's tunnel refused, as Qt names it", proxyWithQtText("Proxy denied connection\x1b"),
         "Reason: the proxy http://ann@proxy:3128 did not lead to updates.example (Proxy denied "
         "connection?)."},
        {"proxy will not lead there", throughProxy(QNetworkReply::UnknownProxyError),
         "Reason: the proxy http://ann@proxy:3128 refused to lead to updates.example."},
        {"unusable proxy address", badProxy,
         "Reason: the proxy address in https_proxy cannot be used: its port is not one from 1 to 65535."},
        // redirects: where it led, filtered
        {"refused redirect", redirected("http://mirror.example/v.txt"),
         "Reason: the redirect from updates.example to \"http://mirror.example/v.txt\" was not followed: "
         "redirects lead only to https:// addresses, or from plain HTTP to http:// on this computer "
         "(127.0.0.0/8, ::1, localhost)."},
        {"hostile redirect", redirected("http://x\x1b]0;t\x07/\xff"),
         "Reason: the redirect from updates.example to \"http://x?]0;t?/?\" was not followed: redirects lead "
         "only to https:// addresses, or from plain HTTP to http:// on this computer (127.0.0.0/8, ::1, "
         "localhost)."},
        {"redirect without a target", redirected(""),
         "Reason: updates.example answered with a redirect (HTTP status 302) without a target."},
        {"too many redirects", redirected("/again", true),
         "Reason: updates.example redirected once more after the 50 redirects that a check follows."},
        // the answer itself
        {"too large", facts(End::TOO_LARGE),
         "Reason: the answer from updates.example grew beyond 1 MiB, the most that is read."},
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

TEST(CheckEndReason, CertificateFaultsOfQtsTlsErrors) {
    const struct {
        QSslError::SslError error;
        unsigned fault;
    } cases[] = {
        {QSslError::NoError, CERTIFICATE_FINE},
        {QSslError::SelfSignedCertificate, CERTIFICATE_UNTRUSTED},
        {QSslError::SelfSignedCertificateInChain, CERTIFICATE_UNTRUSTED},
        {QSslError::UnableToGetLocalIssuerCertificate, CERTIFICATE_UNTRUSTED},
        {QSslError::UnableToVerifyFirstCertificate, CERTIFICATE_UNTRUSTED},
        {QSslError::CertificateUntrusted, CERTIFICATE_UNTRUSTED},
        {QSslError::CertificateExpired, CERTIFICATE_EXPIRED},
        {QSslError::CertificateNotYetValid, CERTIFICATE_EXPIRED},
        {QSslError::HostNameMismatch, CERTIFICATE_OTHER_NAME},
        {QSslError::CertificateRevoked, CERTIFICATE_OTHER},
        {QSslError::InvalidPurpose, CERTIFICATE_OTHER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getCertificateFault(c.error), c.fault) << "QSslError " << c.error;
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
