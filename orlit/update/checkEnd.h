/// @file
/// Why a check failed, in one console line that an administrator can act on.
///
/// The checker records the facts of a check where they happen into an SCheckEndFacts (how it ended, Qt's
/// error, the HTTP status and its reason phrase, the host asked, the certificate's faults, a refused
/// redirect's target, the proxy and what its tunnel met) and getCheckEndReason() alone turns them into the
/// line printed after the failure text; the wording of every reason is here. What the checker's own tunnel
/// through a proxy met comes first, in the words of that proxy's protocol; Qt's error codes are read only
/// where no fact of the checker's own tells more. Whatever came from the server or a proxy (a reason phrase,
/// a redirect's target) is cut and made printable by getConsoleSafeText(), so that no byte of an answer
/// reaches the console as it came.
///
///   SCheckEndFacts facts;
///   facts.end = EUpdateCheckEnd::FAILED;
///   facts.error = QNetworkReply::ContentNotFoundError;
///   facts.status = 404;
///   facts.reasonPhrase = "Not Found";
///   facts.host = "updates.example";
///   getCheckEndReason(facts) ==
///     "Reason: updates.example answered with HTTP status 404 \"Not Found\"."
///
/// Pure: no network, no state; any thread may call it. The numbers in the lines come from updateLimits.h.
#pragma once

#include <QNetworkReply>
#include <string>

#include "orlit/update/proxyTunnel.h"
#include "orlit/update/updateCheckEnd.h"
#include "orlit/update/updateProxy.h"

/// The faults found in a server's certificate (a combination of the bits below).
enum ECertificateFault : unsigned {
    CERTIFICATE_FINE = 0,
    CERTIFICATE_UNTRUSTED = 1,   ///< not signed by an authority that this computer trusts (or self-signed)
    CERTIFICATE_EXPIRED = 2,     ///< expired, or not valid yet
    CERTIFICATE_OTHER_NAME = 4,  ///< made out for another host name
    CERTIFICATE_OTHER = 8,       ///< any other fault (revoked, unfit for a server, a broken chain...)
};

/// What is known of a check when it ends.
struct SCheckEndFacts {
    EUpdateCheckEnd end = EUpdateCheckEnd::NONE;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;  ///< Qt's error of the last reply
    std::string qtErrorText;   ///< Qt's text of that error (QNetworkReply::errorString), for errors that
                               ///< Qt names no better (a proxy's UnknownNetworkError, unusual errors)
    int status = 0;            ///< the HTTP status of the last reply, 0 for none
    std::string reasonPhrase;  ///< its reason phrase, as the server sent it
    std::string host;          ///< the host asked last, as the address names it
    unsigned certificateFaults = CERTIFICATE_FINE;  ///< ECertificateFault bits from the TLS errors seen
    std::string redirectTarget;     ///< for End::REDIRECTED: where the refused redirect led, as sent
    bool tooManyRedirects = false;  ///< for End::REDIRECTED: more redirects than the check follows
    std::string proxy;              ///< the proxy in use as getProxyDisplayName() writes it; empty for none
    EUpdateProxyKind proxyKind = EUpdateProxyKind::DIRECT;  ///< its kind
    SProxyTunnelFacts tunnel;             ///< what the tunnel through a proxy of the environment met
    bool compressed = false;              ///< the answer came compressed
    bool compressedBodyTooLarge = false;  ///< for End::TOO_LARGE: the compressed body passed its limit
    std::string proxyRefusal;  ///< for End::BAD_PROXY: the variable and why its proxy cannot be used
};

/// The reason line: "Reason: " and a sentence. Empty for End::NONE and End::ANSWERED.
std::string getCheckEndReason(const SCheckEndFacts& facts);

/// The certificate fault that one of Qt's TLS errors names (QSslError::SslError as an int), or
/// CERTIFICATE_FINE for one that is no certificate fault.
unsigned getCertificateFault(int sslError);
