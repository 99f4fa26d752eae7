/// @file
/// Why a check failed, in one console line that an administrator can act on.
///
/// The checker gathers the facts of a failed check into an SCheckEndFacts (how it ended, Qt's error, the
/// HTTP status and its reason phrase, the host asked, the certificate's faults, a refused redirect's target,
/// the proxy) and getCheckEndReason() turns them into the line printed after the failure text. Whatever came
/// from the server (the reason phrase, a redirect's target) is cut to 100 bytes and every byte that is not
/// printable ASCII becomes '?', so that no byte of an answer reaches the console as it came.
///
///   SCheckEndFacts facts;
///   facts.end = CUpdateCheck::End::FAILED;
///   facts.error = QNetworkReply::ContentNotFoundError;
///   facts.status = 404;
///   facts.reasonPhrase = "Not Found";
///   facts.host = "updates.example";
///   getCheckEndReason(facts) ==
///     "Reason: updates.example answered with HTTP status 404 \"Not Found\"."
///
/// Pure: no network, no state; any thread may call it.
#pragma once

#include <QNetworkReply>
#include <string>

#include "orlit/update/updateCheck.h"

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
    CUpdateCheck::End end = CUpdateCheck::End::NONE;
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
    std::string proxyRefusal;       ///< for End::BAD_PROXY: the variable and why its proxy cannot be used
    int timeOutMs = 0;              ///< the time allowed for the check
};

/// The reason line: "Reason: " and a sentence. Empty for End::NONE and End::ANSWERED.
std::string getCheckEndReason(const SCheckEndFacts& facts);

/// The certificate fault that one of Qt's TLS errors names (QSslError::SslError as an int), or
/// CERTIFICATE_FINE for one that is no certificate fault.
unsigned getCertificateFault(int sslError);

/// A text from the server for the console: bytes outside printable ASCII as '?', at most 100 of them
/// followed by "..." when it was longer.
///   getConsoleSafeText("Not\x1b[2J Found") == "Not?[2J Found"
std::string getConsoleSafeText(const std::string& text);
