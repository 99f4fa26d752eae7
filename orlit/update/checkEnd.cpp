#include "orlit/update/checkEnd.h"

#include <QSslError>
#include <vector>

#include "orlit/update/updateLimits.h"
#include "orlit/update/updateServerAddress.h"

namespace {

using End = EUpdateCheckEnd;
using updateLimits::getByteCountText;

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

bool isSocks(const SCheckEndFacts& facts) {
    return facts.proxyKind == EUpdateProxyKind::SOCKS5 ||
           facts.proxyKind == EUpdateProxyKind::SOCKS5_REMOTE_DNS;
}

bool isTunnelKind(const SCheckEndFacts& facts) {
    return facts.proxyKind == EUpdateProxyKind::HTTP || isSocks(facts);
}

// RFC 1928's reply codes in words.
std::string getSocksReplyText(int reply) {
    static const char* const words[] = {"",
                                        "a general failure",
                                        "its rules do not allow it",
                                        "the network cannot be reached",
                                        "the host cannot be reached",
                                        "the connection was refused",
                                        "the time to live expired",
                                        "the command is not supported",
                                        "the address type is not supported"};
    const std::string word = reply > 0 && reply < 9 ? words[reply] : "an unknown reply";
    return word + " (SOCKS reply " + std::to_string(reply) + ")";
}

// The reason of what the checker's tunnel through a proxy met; empty when it met nothing wrong.
std::string getTunnelText(const SCheckEndFacts& facts, const std::string& host) {
    const std::string proxy = (isSocks(facts) ? "the SOCKS proxy " : "the proxy ") + facts.proxy;
    const std::string example =
        isSocks(facts) ? "socks5h://user:password@host:port" : "http://user:password@host:port";
    switch (facts.tunnel.failure) {
        case EProxyFailure::NONE:
            return std::string();
        case EProxyFailure::NOT_FOUND:
            return line(proxy + " was not found (its host name is unknown)");
        case EProxyFailure::REFUSED:
            return line(proxy + " refused the connection (nothing listens on that port)");
        case EProxyFailure::UNREACHABLE:
            return line(proxy + " cannot be reached from this computer");
        case EProxyFailure::CLOSED:
            return line(proxy + " closed the connection before it answered");
        case EProxyFailure::ANSWER_TOO_LARGE:
            return line(proxy + " answered CONNECT with more than " +
                        getByteCountText(updateLimits::kMaxProxyAnswerBytes) +
                        " of header, the most that is read");
        case EProxyFailure::NOT_HTTP:
            return line(proxy + " answered CONNECT with something that is no HTTP answer");
        case EProxyFailure::WANTS_CREDENTIALS:
            return line(proxy +
                        " asks for credentials (HTTP status 407): give them in the proxy address, as " +
                        example);
        case EProxyFailure::CREDENTIALS_REFUSED:
            return line(proxy + " refused the credentials of the proxy address (HTTP status 407)");
        case EProxyFailure::TUNNEL_REFUSED: {
            std::string status = "HTTP status " + std::to_string(facts.tunnel.status);
            if (!facts.tunnel.reasonPhrase.empty())
                status += " \"" + getConsoleSafeText(facts.tunnel.reasonPhrase) + "\"";
            return line(proxy + " did not lead to " + host + ": it answered CONNECT with " + status);
        }
        case EProxyFailure::NOT_SOCKS:
            return line(proxy + " does not answer as a SOCKS 5 proxy");
        case EProxyFailure::SOCKS_WANTS_LOGIN:
            return line(proxy + " asks for a user and password: give them in the proxy address, as " +
                        example);
        case EProxyFailure::SOCKS_NO_METHOD:
            return line(proxy + " accepts neither no login nor a user and password");
        case EProxyFailure::SOCKS_LOGIN_REFUSED:
            return line(proxy + " refused the user and password of the proxy address");
        case EProxyFailure::SOCKS_REFUSED:
            return line(proxy + " did not lead to " + host + ": " +
                        getSocksReplyText(facts.tunnel.socksReply));
        case EProxyFailure::TARGET_NOT_FOUND:
            return line("the host name " + host + " was not found");
    }
    return std::string();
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
    std::string tunnelText = getTunnelText(facts, host);
    if (!tunnelText.empty())
        return tunnelText;
    if (facts.certificateFaults != CERTIFICATE_FINE)
        return getCertificateText(host, facts.certificateFaults);
    if (facts.status >= 400)
        return line(host + " answered with " + getStatusText(facts));
    // Qt reaches no IPv6 address through a proxy: it fails such a request before it contacts the proxy.
    if (facts.error == QNetworkReply::HostNotFoundError && !facts.tunnel.established && isTunnelKind(facts) &&
        facts.host.find(':') != std::string::npos)
        return line("the update server " + host +
                    " is an IPv6 address, which Qt does not reach through the proxy " + facts.proxy +
                    ": name the server by its host name, or reach it without a proxy (no_proxy)");
    // Through a tunnel of the checker's own, whatever Qt makes of a connection cut short: the proxy's side
    // closed it before any answer came.
    if (facts.tunnel.established && facts.tunnel.closedByProxy && facts.status == 0)
        return line("the connection to " + host + " through the proxy " + facts.proxy +
                    " was closed before the answer came");
    // The host's proxy of the application: Qt's own errors.
    std::string proxyText =
        facts.proxyKind == EUpdateProxyKind::APPLICATION ? getProxyErrorText(facts, host) : std::string();
    if (!proxyText.empty())
        return proxyText;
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
        return line(host + " redirected once more after the " + std::to_string(updateLimits::kMaxRedirects) +
                    " redirects that a check follows");
    if (facts.redirectTarget.empty())
        return line(host + " answered with a redirect (HTTP status " + std::to_string(facts.status) +
                    ") without a target");
    return line("the redirect from " + host + " to \"" + getConsoleSafeText(facts.redirectTarget) +
                "\" was not followed: redirects lead only to https:// addresses, or from plain HTTP to "
                "http:// on this computer (" +
                kLoopbackHostsText + ")");
}

}  // namespace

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
                        std::to_string(updateLimits::kCheckTimeOutMs) + " ms allowed" +
                        (facts.proxy.empty() ? "" : " (through the proxy " + facts.proxy + ")"));
        case End::TOO_LARGE:
            if (facts.compressedBodyTooLarge)
                return line("the compressed answer from " + host + " grew beyond " +
                            getByteCountText(updateLimits::kMaxCompressedAnswerBytes) +
                            ", the most that is read");
            return line(std::string(facts.compressed ? "the inflated answer from " : "the answer from ") +
                        host + " grew beyond " + getByteCountText(updateLimits::kMaxAnswerBytes) +
                        ", the most that is read");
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
