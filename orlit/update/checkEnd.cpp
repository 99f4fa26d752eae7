#include "orlit/update/checkEnd.h"

#include <QSslError>
#include <vector>

namespace {

using End = CUpdateCheck::End;

constexpr size_t kMaxServerTextBytes = 100;

std::string line(const std::string& sentence) {
    return "Reason: " + sentence + ".";
}

std::string getStatusText(const SCheckEndFacts& facts) {
    std::string text = "HTTP status " + std::to_string(facts.status);
    if (!facts.reasonPhrase.empty())
        text += " \"" + getConsoleSafeText(facts.reasonPhrase) + "\"";
    return text;
}

// Qt's text of the error, in parentheses after a space; empty for none.
std::string getQtText(const SCheckEndFacts& facts) {
    return facts.qtErrorText.empty() ? std::string() : " (" + getConsoleSafeText(facts.qtErrorText) + ")";
}

std::string getCertificateText(const std::string& host, unsigned faults) {
    std::vector<std::string> parts;
    if (faults & CERTIFICATE_UNTRUSTED)
        parts.emplace_back("is not signed by an authority that this computer trusts");
    if (faults & CERTIFICATE_EXPIRED)
        parts.emplace_back("has expired or is not valid yet");
    if (faults & CERTIFICATE_OTHER_NAME)
        parts.emplace_back("is made out for another host name");
    if (faults & CERTIFICATE_OTHER)
        parts.emplace_back("is refused (revoked, or not fit for a server)");
    std::string text = "the certificate of " + host + " ";
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return line(text);
}

// The reason of a proxy error of Qt's, or the empty text for another error.
std::string getProxyErrorText(const SCheckEndFacts& facts, const std::string& host) {
    const std::string proxy = "the proxy " + facts.proxy;
    switch (facts.error) {
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return line(proxy +
                        " asks for credentials (HTTP status 407): give them in the proxy address, as "
                        "http://user:password@host:port, or the ones given were refused");
        case QNetworkReply::ProxyConnectionRefusedError:
            return line(proxy + " refused the connection");
        case QNetworkReply::ProxyConnectionClosedError:
            return line(proxy + " closed the connection before it answered");
        case QNetworkReply::ProxyNotFoundError:
            return line(proxy + " was not found (its host name is unknown)");
        case QNetworkReply::ProxyTimeoutError:
            return line(proxy + " did not answer in time");
        case QNetworkReply::UnknownProxyError:
            return line(proxy + " refused to lead to " + host);
        case QNetworkReply::UnknownNetworkError:
            // What Qt reports when a proxy refuses the connection or the tunnel; only its text tells which.
            return facts.proxy.empty() ? std::string()
                                       : line(proxy + " did not lead to " + host + getQtText(facts));
        default:
            return std::string();
    }
}

std::string getFailureText(const SCheckEndFacts& facts, const std::string& host) {
    std::string proxyText = getProxyErrorText(facts, host);
    if (!proxyText.empty())
        return proxyText;
    if (facts.certificateFaults != CERTIFICATE_FINE)
        return getCertificateText(host, facts.certificateFaults);
    if (facts.status >= 400)
        return line(host + " answered with " + getStatusText(facts));
    switch (facts.error) {
        case QNetworkReply::ConnectionRefusedError:
            return line(host + " refused the connection (no server listens on that port)");
        case QNetworkReply::HostNotFoundError:
            return line("the host name " + host + " was not found");
        case QNetworkReply::RemoteHostClosedError:
            return line(host + " closed the connection before it answered");
        case QNetworkReply::SslHandshakeFailedError:
            return line("the TLS handshake with " + host +
                        " failed: no TLS version or cipher in common (TLS 1.2 or later is needed)");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return line("the network could not be reached from this computer");
        default:
            return line(
                "the request to " + host + " failed (Qt network error " + std::to_string(facts.error) +
                (facts.qtErrorText.empty() ? "" : ": " + getConsoleSafeText(facts.qtErrorText)) + ")");
    }
}

std::string getRedirectText(const SCheckEndFacts& facts, const std::string& host) {
    if (facts.tooManyRedirects)
        return line(host + " redirected once more after the 50 redirects that a check follows");
    if (facts.redirectTarget.empty())
        return line(host + " answered with a redirect (HTTP status " + std::to_string(facts.status) +
                    ") without a target");
    return line("the redirect from " + host + " to \"" + getConsoleSafeText(facts.redirectTarget) +
                "\" was not followed: redirects lead only to https:// addresses, or from plain HTTP to "
                "http:// on this computer (127.0.0.0/8, ::1, localhost)");
}

}  // namespace

std::string getConsoleSafeText(const std::string& text) {
    std::string safe;
    for (size_t i = 0; i < text.size() && i < kMaxServerTextBytes; ++i)
        safe += text[i] >= 0x20 && text[i] < 0x7f ? text[i] : '?';
    return text.size() > kMaxServerTextBytes ? safe + "..." : safe;
}

unsigned getCertificateFault(int sslError) {
    switch (sslError) {
        case QSslError::NoError:
            return CERTIFICATE_FINE;
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            return CERTIFICATE_EXPIRED;
        case QSslError::HostNameMismatch:
            return CERTIFICATE_OTHER_NAME;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            return CERTIFICATE_UNTRUSTED;
        default:
            return CERTIFICATE_OTHER;
    }
}

std::string getCheckEndReason(const SCheckEndFacts& facts) {
    const std::string host = getConsoleSafeText(facts.host);
    switch (facts.end) {
        case End::NONE:
        case End::ANSWERED:
            return std::string();
        case End::TIMED_OUT:
            return line("no complete answer came from " + host + " within the " +
                        std::to_string(facts.timeOutMs) + " ms allowed" +
                        (facts.proxy.empty() ? "" : " (through the proxy " + facts.proxy + ")"));
        case End::TOO_LARGE:
            return line("the answer from " + host + " grew beyond 1 MiB, the most that is read");
        case End::ENCODED:
            return line("the answer from " + host +
                        " came in a Content-Encoding that is not read (only identity, gzip and deflate are)");
        case End::CORRUPT:
            return line("the compressed answer from " + host + " is damaged or cut short");
        case End::NOT_VERSION_FILE:
            return line("the answer from " + host + " (" + getStatusText(facts) +
                        ") is no version file: it holds no valid \"last:\" line");
        case End::BAD_PROXY:
            return line(facts.proxyRefusal);
        case End::REDIRECTED:
            return getRedirectText(facts, host);
        case End::FAILED:
            return getFailureText(facts, host);
    }
    return std::string();
}
