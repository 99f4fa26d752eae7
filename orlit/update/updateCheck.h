/// @file
/// The update checker: asks the maker's update server, at most once a day, whether a newer host version or
/// revision exists, prints the outcome, and at most once a week sets aside a message for the host.
///
/// Everything runs on the thread that creates the checker, which must run a Qt event loop: the request is
/// sent by checkForUpdate() and its reply is handled later by that loop; no call waits for the network.
/// Between runs of the host the checker keeps two times in the 8-byte state file that the settings name
/// (the plug-in's is "updtChck.dat" in its module folder): the last check time and the last time a message
/// was set aside, each an IEEE-754 single-precision float, little-endian, in seconds since 1970-01-01 UTC; a
/// time that is not a finite number, or that lies more than its interval ahead of the clock, counts as none.
/// No failure is reported to the caller; the host only ever sees a message or the empty text through
/// getUpdateStringToDisplay().
///
/// What the checker needs from the program that runs it comes in one value, SUpdateCheckSettings: where the
/// state file lies, the update server's base address, the maker's web address, a switch that turns it off
/// and the proxy variables. The checker reads no environment, no build setting and no module folder of its
/// own; the plug-in tells it the settings of its process.
///
/// The request is an HTTP GET of
///   <base>/lastVesmaraVersion.txt?a=<hash>&b=<edition>&c=<version>&d=<revision>&e=0&f=0&g=2&h=<id>
///   &info=anonymizedData
/// where `<base>` is the settings' server base address and `<id>` is the installation identifier,
/// percent-encoded. The request carries only the headers that Qt sends for a plain GET, with
/// "Accept-Encoding: identity" in place of Qt's own value, so that the answer is never inflated by Qt. The
/// limits of a check (its time, its redirects, the sizes of an answer and of a proxy's answer) are written
/// once in the library and named in the README: the whole check, redirects, proxy and TLS included, ends
/// within its time; the checker follows redirects itself, each only to an address that the same rule accepts
/// and never from HTTPS to HTTP, before anything is sent there; no cookies, credentials or cache are used.
///
/// Each request goes through the way that the checker's proxy rule picks, once per request, from the proxy
/// variables in the settings and the host's application proxy (the rule is described once, in the source
/// tree's orlit/update/updateProxy.h, and in the README). A proxy of the environment is reached through a
/// tunnel of the checker's own, which holds it to the same bounds as a server; a
/// proxy address that cannot be used ends the check as End::BAD_PROXY before anything is sent. A request to
/// "localhost" goes to 127.0.0.1 itself, with "Host: localhost[:port]" (and, over HTTPS, "localhost" as the
/// name that the certificate must carry), whatever a resolver would answer for the name.
///
/// A failed check prints one more line after the failure text, which says why (getLastReason()); the
/// host's message is not touched by it. An answer that holds no valid "last:" line (an HTML page, an empty
/// body, a 204) is such a failure (End::NOT_VERSION_FILE), with the same empty message set aside and the
/// same state written as for an answer that offers nothing newer.
///
/// The answer cannot make the host's process grow or hold its thread: Qt buffers a few KiB of it at a time,
/// and the one reader of an answer takes them as they arrive, inflates a compressed one
/// ("gzip", "x-gzip" or "deflate") piece by piece within the same text limit, and ends the check as soon as
/// a limit is passed. Ending the checker never waits for Qt's network thread: the network objects are
/// destroyed on a thread of their own (Qt's code only), so that a server that keeps Qt's thread busy (an
/// endless header) cannot block the host. The program's end (the destruction of its QCoreApplication) and
/// the unloading of this library wait for those threads, at most 6 s in all: Qt must not be torn down under
/// them. Only under such a server does that wait take more than moments (Qt's manager waits up to 5 s for
/// its network thread).
///
/// Qt's TLS warning lines are muted while a checker lives, by a logging filter that leaves the host's own
/// rules in force and is removed with the last checker.
///
/// Threads: the thread that creates the checker, only; it must run a Qt event loop.
#pragma once

#include <QNetworkReply>
#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "orlit/orlitUpdateExport.h"
#include "orlit/update/updateCheckEnd.h"

/// What the checker is told by the program that runs it.
struct SUpdateCheckSettings {
    /// The state file, "<module folder>/updtChck.dat" in the plug-in.
    std::string stateFilePath;
    /// The update server's base address: scheme, host, optional port and path, no final '/'. An address that
    /// checkUpdateServerAddress() refuses turns the check off with the line of getServerAddressRefusedText().
    std::string serverBaseAddress;
    /// Named in the messages: "Please visit <makerWebAddress> to ...".
    std::string makerWebAddress;
    /// Empty while the check may run. Otherwise the switch that turns it off, named in the console line
    /// "The update check is turned off by <turnedOffBy>.", e.g. "ORLIT_UPDATE_CHECK=off in the environment".
    std::string turnedOffBy;
    /// The proxy variables of the program's environment that are set, by name, among "https_proxy",
    /// "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY", "no_proxy" and "NO_PROXY" (others are ignored);
    /// empty for none. The checker reads no environment of its own; how they count is the proxy rule (see
    /// above).
    std::map<std::string, std::string> proxyEnvironment = {};
};

/// The update checker of one run of the host. It lives on the thread that creates it, whose Qt event loop
/// delivers the reply; deleting it never waits for the network.
class ORLIT_UPDATE_EXPORT CUpdateCheck : public QObject {
    Q_OBJECT

public:
    /// Why a check ended (see updateCheckEnd.h).
    using End = EUpdateCheckEnd;

    /// Keeps the settings and fills the fields; touches neither the network nor the state file.
    ///   SUpdateCheckSettings settings{folder + "/updtChck.dat", "http://127.0.0.1:8080",
    ///                                 "https://www.vesmara.example", ""};
    ///   CUpdateCheck checker(settings, 12345, "inst-id", 1, 40000, 5, false, false);
    CUpdateCheck(const SUpdateCheckSettings& settings, uint64_t installationHash,
                 const std::string& installationId, int edition, int versionNb, int revisionNb,
                 bool queryFlagE, bool queryFlagF);
    /// Releases the network objects. A request still pending counts as a check: the current time is written
    /// to the state file as the last check time, so the next request waits a day.
    ~CUpdateCheck() override;

    /// Sends the request if a day has passed since the last check recorded in the state file (a missing or
    /// damaged state file is recreated with two zero times, so a check is then due). Does nothing while a
    /// request is pending, and nothing at all once the state file was found to be neither readable nor
    /// creatable. A last check time more than a day in the future (a clock set back), or one that is not a
    /// finite number (a damaged file), counts as no check. A checker turned off, or told a server address
    /// that the rule refuses, prints its one line at the first call and does nothing more.
    void checkForUpdate();

    /// The message set aside for the host, once: later calls answer the empty text until a new one is set.
    std::string getUpdateStringToDisplay();

    /// True from the sending of a request until its reply (or its failure) has been handled.
    bool isRequestPending() const;

    /// Why the last check that was handled ended; End::NONE before the first.
    End getLastEnd() const;

    /// The line that said why the last check that was handled failed, as printed after the failure text
    /// ("Reason: ..."); empty before the first check and after one that was answered.
    std::string getLastReason() const;

    /// The request's address for the checker's fields and its server's base address (see above).
    ///   "https://updates.vesmara.example/lastVesmaraVersion.txt?a=12345&b=1&c=40000&d=5&e=0&f=0&g=2"
    ///   "&h=inst-id&info=anonymizedData"
    std::string getRequestAddress() const;

public slots:
    /// The network manager's finished signal: for the pending reply, takes the rest of the answer, records
    /// the check in the state file, prints the outcome and may set a message aside; another reply is only
    /// released.
    void replyFinished(QNetworkReply* reply);
    /// The reply's progress signal; does nothing.
    void replyDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    /// The reply's error signal; does nothing (replyFinished reads the error).
    void slotError(QNetworkReply::NetworkError code);
    /// The reply's readyRead signal: takes what Qt holds of the answer, within the answer's limits.
    void slotReadyRead();
    /// The time-out: gives up the pending reply, which then ends as End::TIMED_OUT.
    void handleTimeOut();

private:
    struct SInternals;  ///< the fields, the network objects and what has been read of the answer

    bool _readLastCheckAndDisplayTime(float& lastCheck, float& lastDisplay);
    bool _writeLastCheckAndDisplayTime(float lastCheck, float lastDisplay);

    std::unique_ptr<SInternals> _d;
};
