// The update checker: asks the maker's update server, at most once a day, whether a newer host version or
// revision exists, prints the outcome, and at most once a week sets aside a message for the host.
//
// Everything runs on the thread that creates the checker, which must run a Qt event loop: the request is
// sent by checkForUpdate() and its reply is handled later by that loop; no call waits for the network.
// Between runs of the host the checker keeps two times in the 8-byte state file "updtChck.dat" in the module
// folder: the last check time and the last time a message was set aside, each an IEEE-754 single-precision
// float, little-endian, in seconds since 1970-01-01 UTC; a time that is not a finite number, or that lies
// more than its interval ahead of the clock, counts as none. No failure is reported to the caller; the host
// only ever sees a message or the empty text through getUpdateStringToDisplay().
//
// The request is an HTTP GET of
//   <base>/lastVesmaraVersion.txt?a=<hash>&b=<edition>&c=<version>&d=<revision>&e=0&f=0&g=2&h=<id>
//   &info=anonymizedData
// where `<base>` is the build setting ORLIT_UPDATE_SERVER, replaced at run time by the environment variable
// ORLIT_UPDATE_SERVER when that is set and not empty (getUpdateServerBaseAddress()), and `<id>` is the
// installation identifier, percent-encoded. The request carries only the headers that Qt sends for a plain
// GET, with "Accept-Encoding: identity" in place of Qt's own value, so that the answer is never inflated in
// this process. The reply must arrive within 2000 ms; redirects are followed unless they lead from HTTPS to
// HTTP; no cookies, credentials or cache are used.
//
// The answer cannot make the host's process grow or hold its thread: at most 16 KiB of it are buffered by
// Qt at a time and taken as they arrive; an answer that grows beyond 1 MiB is abandoned at once and counts
// as a failed check. An answer that a server sends compressed although it was asked for plain is inflated
// here, piece by piece as it arrives, when its Content-Encoding is "gzip", "x-gzip" or "deflate"
// (zlib-wrapped or bare): its inflated text has the same 1 MiB limit, checked while inflating, so a small
// body that would inflate to gigabytes costs no more than an answer of 1 MiB; the compressed body itself may
// not grow beyond 2 MiB. A compressed answer that is damaged or cut short, and an answer in any other
// encoding ("br", "compress", several encodings), count as a failed check. Ending the
// checker never waits for Qt's network thread: the network objects are destroyed on a thread of their own
// (Qt's code only), so that a server that keeps Qt's thread busy (an endless header) cannot block the host.
//
// Threads: the thread that creates the checker, only; it must run a Qt event loop.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

class CAnswerInflater;
class QNetworkAccessManager;
class QTimer;

// The update checker of one run of the host. It lives on the thread that creates it, whose Qt event loop
// delivers the reply; deleting it never waits for the network.
class CUpdateCheck : public QObject {
    Q_OBJECT

public:
    // The largest answer that is read (after inflating, for a compressed one); a reply that grows beyond it
    // is aborted and counts as failed.
    static constexpr qint64 MAX_ANSWER_BYTES = 1024 * 1024;
    // The largest compressed body that is read: text that does not compress at all grows a little when
    // compressed, and a body that keeps coming without inflating to anything is no answer either.
    static constexpr qint64 MAX_COMPRESSED_ANSWER_BYTES = 2 * MAX_ANSWER_BYTES;
    // What Qt may buffer of the answer before the checker takes it.
    static constexpr qint64 READ_BUFFER_BYTES = 16 * 1024;

    // Why the last check ended.
    enum class End {
        NONE,        // no check has ended yet
        ANSWERED,    // the answer was read (it may still have told nothing new)
        FAILED,      // a network or TLS error, or an error status
        REDIRECTED,  // the reply still carried a redirection target (one not followed)
        TIMED_OUT,   // no complete answer within the time allowed
        TOO_LARGE,   // the answer (inflated) grew beyond MAX_ANSWER_BYTES, or its compressed body beyond
                     // MAX_COMPRESSED_ANSWER_BYTES
        ENCODED,     // the answer came in an encoding that is not read (any Content-Encoding but identity,
                     // gzip, x-gzip and deflate)
        CORRUPT,     // the answer came compressed but could not be inflated (damaged, or cut short)
    };

    // Fills the fields; touches neither the network nor the state file.
    CUpdateCheck(uint64_t installationHash, const std::string& installationId, int edition, int versionNb,
                 int revisionNb, bool queryFlagE, bool queryFlagF);
    // Releases the network objects. A request still pending counts as a check: the current time is written
    // to the state file as the last check time, so the next request waits a day.
    ~CUpdateCheck() override;

    // Sends the request if a day has passed since the last check recorded in the state file (a missing or
    // damaged state file is recreated with two zero times, so a check is then due). Does nothing while a
    // request is pending, and nothing at all once the state file was found to be neither readable nor
    // creatable. A last check time more than a day in the future (a clock set back), or one that is not a
    // finite number (a damaged file), counts as no check.
    void checkForUpdate();

    // The message set aside for the host, once: later calls answer the empty text until a new one is set.
    std::string getUpdateStringToDisplay();

    // True from the sending of a request until its reply (or its failure) has been handled.
    bool isRequestPending() const { return _requestPending; }

    // Why the last check that was handled ended; End::NONE before the first.
    End getLastEnd() const { return _lastEnd; }

    // The request's address for the checker's fields and the current base address (see above).
    //   "https://updates.vesmara.example/lastVesmaraVersion.txt?a=12345&b=1&c=40000&d=5&e=0&f=0&g=2"
    //   "&h=inst-id&info=anonymizedData"
    std::string getRequestAddress() const;

public slots:
    // The network manager's finished signal: for the pending reply, takes the rest of the answer, records
    // the check in the state file, prints the outcome and may set a message aside; another reply is only
    // released.
    void replyFinished(QNetworkReply* reply);
    // The reply's progress signal; does nothing.
    void replyDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // The reply's error signal; does nothing (replyFinished reads the error).
    void slotError(QNetworkReply::NetworkError code);
    // The reply's readyRead signal: takes what Qt holds of the answer, within MAX_ANSWER_BYTES and
    // MAX_COMPRESSED_ANSWER_BYTES.
    void slotReadyRead();
    // The time-out: gives up the pending reply, which then ends as End::TIMED_OUT.
    void handleTimeOut();

private:
    bool _readLastCheckAndDisplayTime(float& lastCheck, float& lastDisplay);
    bool _writeLastCheckAndDisplayTime(float lastCheck, float lastDisplay);
    // Sends the GET of `address` and starts the time-out.
    void _sendRequest(const std::string& address);
    // Moves what Qt holds of the answer into _answer, or through _inflater for a compressed one; gives up
    // the reply past the limits (End::TOO_LARGE), for an encoding not read (End::ENCODED) and for a
    // damaged compressed answer (End::CORRUPT).
    void _takeAnswerData();
    // Gives up the pending reply for `reason`: nothing more of it is read.
    void _giveUp(End reason);
    // Stops the time-out and hands the network objects over for destruction without waiting for Qt's
    // network thread; nothing of them calls the checker any more.
    void _releaseNetwork();

    std::string _updateStringToDisplay;
    std::string _stateFilePath;
    float _lastCheckTime = 0.0f;
    float _lastDisplayTime = 0.0f;
    float _checkIntervalInSeconds = 86400.0f;
    float _displayIntervalInSeconds = 604800.0f;
    int _timeOutInMs = 2000;
    bool _disabled = false;
    bool _requestPending = false;
    QNetworkAccessManager* _networkManager = nullptr;
    QNetworkReply* _reply = nullptr;
    QTimer* _timer = nullptr;
    int _edition;
    int _versionNb;
    int _revisionNb;
    bool _queryFlagE;
    bool _queryFlagF;
    uint64_t _installationHash;
    std::string _installationId;
    QByteArray _answer;                          // the answer taken so far (a plain one)
    bool _encodingKnown = false;                 // the reply's Content-Encoding was looked at
    std::unique_ptr<CAnswerInflater> _inflater;  // for a compressed answer: holds its text
    qint64 _compressedBytes = 0;                 // of a compressed answer, taken so far
    End _pendingEnd = End::NONE;                 // set when the checker gives up the pending reply
    End _lastEnd = End::NONE;
};
