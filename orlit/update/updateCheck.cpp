#include "orlit/update/updateCheck.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "orlit/platform/vDateTime.h"
#include "orlit/platform/vQtCompat.h"
#include "orlit/update/answerReader.h"
#include "orlit/update/checkEnd.h"
#include "orlit/update/endingThreads.h"
#include "orlit/update/proxyTunnel.h"
#include "orlit/update/tlsWarningMute.h"
#include "orlit/update/updateAnswer.h"
#include "orlit/update/updateLimits.h"
#include "orlit/update/updateProxy.h"
#include "orlit/update/updateSchedule.h"
#include "orlit/update/updateServerAddress.h"
#include "orlit/update/updateState.h"

namespace {

using updateLimits::kAnswerReadBufferBytes;
using updateLimits::kMaxAnswerBytes;

using updateSchedule::getNow;

// The installation identifier goes into the query percent-encoded, so that whatever it holds ('&', '#',
// '%', spaces) stays the value of key h and cannot add keys or cut the address short.
std::string getPercentEncoded(const std::string& text) {
    return QUrl::toPercentEncoding(QByteArray(text.data(), static_cast<int>(text.size()))).toStdString();
}

void printLine(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// "localhost" is this computer (RFC 6761), whatever a resolver answers for the name: a request to it goes
// to 127.0.0.1 itself, while the server still sees the name it was asked for (the Host header, and for
// HTTPS the name that its certificate must carry).
QNetworkRequest localhostRequest(QUrl url) {
    const QString host = url.host();
    if (host != QLatin1String("localhost") && host != QLatin1String("localhost."))
        return QNetworkRequest(url);
    const bool https = url.scheme() == QLatin1String("https");
    QByteArray authority("localhost");
    if (url.port() != -1)
        authority += ":" + QByteArray::number(url.port());
    url.setHost(QString::fromLatin1("127.0.0.1"));
    QNetworkRequest request(url);
    request.setRawHeader("Host", authority);
    // HTTP/2 names the host in a field of its own, taken from the address: the name goes over HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (https)
        request.setPeerVerifyName(QString::fromLatin1("localhost"));
    return request;
}

// The proxy of a request as the reason line names it; empty for none.
std::string getProxyName(const SUpdateProxy& proxy) {
    switch (proxy.kind) {
        case EUpdateProxyKind::HTTP:
        case EUpdateProxyKind::SOCKS5:
        case EUpdateProxyKind::SOCKS5_REMOTE_DNS:
            return getProxyDisplayName(proxy);
        case EUpdateProxyKind::APPLICATION:
            return "that the host set for the application";
        default:
            return std::string();
    }
}

}  // namespace

struct CUpdateCheck::SInternals {
    SInternals(CUpdateCheck& owner, const SUpdateCheckSettings& settings)
        : owner(owner), settings(settings) {}

    // Starts a check: a fresh network access manager, the time-out, and the GET of `address`.
    void sendRequest(const std::string& address);
    // Sends the GET of `address`, the first one of a check or one that a redirect leads to. False, with
    // nothing sent, when the proxy that the environment names for it cannot be used.
    bool get(const std::string& address);
    // The request for `address`: to "localhost" it goes to 127.0.0.1 itself (see localhostRequest).
    QNetworkRequest makeRequest(const std::string& address) const;
    // Connects what the checker hears of the pending reply.
    void connectReply();
    // Records the faults of the certificate that Qt's TLS errors name, for the reason line.
    void noteTlsErrors(const QList<QSslError>& errors);
    // Sets the manager's proxy for the request to `url` as the rule chose it; a proxy of the environment
    // is reached through a tunnel of the checker's own. False when no tunnel could be made.
    bool useProxy(const QUrl& url);
    // Ends the check as `end`: records it, prints the outcome (and why it failed) and may set a message
    // aside. `answer` is what the answer said, for End::ANSWERED.
    void finish(End end, const SUpdateAnswer& answer);
    // For a reply that is a redirect (a 3xx status): true when the redirect was followed with a new GET;
    // otherwise `end` tells why it was not. False with `end` untouched for any other reply.
    bool followRedirect(QNetworkReply* reply, End& end);
    // Moves what Qt holds of the answer into the answer's reader; gives the reply up as soon as the reader
    // has ended it (too large, an encoding not read, a damaged compressed answer).
    void takeAnswerData();
    // Gives up the pending reply for `reason`: nothing more of it is read.
    void giveUp(End reason);
    // Stops the time-out and hands the network objects over for destruction without waiting for Qt's
    // network thread; nothing of them calls the checker any more.
    void releaseNetwork();
    // How the reply that has finished ended.
    End getEndOf(QNetworkReply* reply);

    CUpdateCheck& owner;
    const SUpdateCheckSettings settings;
    // Empty while the check may run; else the line that checkForUpdate() prints once instead.
    std::string skipLine;
    bool skipLinePrinted = false;
    // Where the pending request is now, after the redirects followed so far, and how many more may follow.
    std::string currentAddress;
    int redirectsLeft = 0;

    // The checker's fields, under the names the checker is known by.
    std::string _updateStringToDisplay;
    std::string _stateFilePath;
    float _lastCheckTime = 0.0f;
    float _lastDisplayTime = 0.0f;
    float _checkIntervalInSeconds = kUpdateCheckIntervalSeconds;
    float _displayIntervalInSeconds = kUpdateDisplayIntervalSeconds;
    int _timeOutInMs = updateLimits::kCheckTimeOutMs;
    bool _disabled = false;
    bool _requestPending = false;
    QNetworkAccessManager* _networkManager = nullptr;
    QNetworkReply* _reply = nullptr;
    QTimer* _timer = nullptr;
    int _edition = 0;
    int _versionNb = 0;
    int _revisionNb = 0;
    bool _queryFlagE = false;
    bool _queryFlagF = false;
    uint64_t _installationHash = 0;
    std::string _installationId;

    // What has been read of the answer of the pending request: null until its first bytes.
    std::unique_ptr<CAnswerReader> reader;
    End pendingEnd = End::NONE;  // set when the checker gives up the pending reply
    End lastEnd = End::NONE;
    // What the reason line of the pending check will tell, and the last reason line printed.
    SCheckEndFacts facts;
    std::string lastReason;
    // The proxy that the rule chose for the pending request, and the tunnel through it (null for none).
    SUpdateProxy proxy;
    std::unique_ptr<CProxyTunnel> tunnel;
    // Qt's TLS warnings muted for as long as the checker lives (see checkForUpdate).
    std::unique_ptr<CTlsWarningMute> tlsWarningMute;
};

CUpdateCheck::CUpdateCheck(const SUpdateCheckSettings& settings, uint64_t installationHash,
                           const std::string& installationId, int edition, int versionNb, int revisionNb,
                           bool queryFlagE, bool queryFlagF)
    : _d(std::make_unique<SInternals>(*this, settings)) {
    _d->_stateFilePath = settings.stateFilePath;
    _d->_edition = edition;
    _d->_versionNb = versionNb;
    _d->_revisionNb = revisionNb;
    _d->_queryFlagE = queryFlagE;
    _d->_queryFlagF = queryFlagF;
    _d->_installationHash = installationHash;
    _d->_installationId = installationId;
    if (!settings.turnedOffBy.empty()) {
        _d->skipLine = "The update check is turned off by " + settings.turnedOffBy + ".";
    } else {
        EServerAddressVerdict verdict = checkUpdateServerAddress(settings.serverBaseAddress);
        // The whole address is judged too, as Qt reads it: nothing appended to the base may lead elsewhere.
        if (verdict == EServerAddressVerdict::ACCEPTED)
            verdict = checkRequestAddress(getRequestAddress());
        _d->skipLine = getServerAddressRefusedText(settings.serverBaseAddress, verdict);
    }
    // Qt prints a warning line for every TLS problem it meets on the way (an untrusted or expired
    // certificate, a name mismatch); the check reports its outcome in one line of its own, so the host's
    // console gets no extra lines. The host's own logging rules stay as they are.
    if (_d->skipLine.empty())
        _d->tlsWarningMute = std::make_unique<CTlsWarningMute>();
}

CUpdateCheck::~CUpdateCheck() {
    // Releasing first: a reply that the release aborts is not reported as a failed check on the console.
    _d->releaseNetwork();
    if (_d->_requestPending)
        _writeLastCheckAndDisplayTime(getNow(), _d->_lastDisplayTime);
}

void CUpdateCheck::checkForUpdate() {
    // Turned off, or told an address that must not be used: not even the state file is touched.
    if (!_d->skipLine.empty()) {
        if (!_d->skipLinePrinted)
            printLine(_d->skipLine);
        _d->skipLinePrinted = true;
        return;
    }
    // The state file still holds the old time while a request is pending; a second request would only ask
    // the same question again.
    if (_d->_requestPending)
        return;
    if (!_readLastCheckAndDisplayTime(_d->_lastCheckTime, _d->_lastDisplayTime)) {
        _writeLastCheckAndDisplayTime(0.0f, 0.0f);
        if (!_readLastCheckAndDisplayTime(_d->_lastCheckTime, _d->_lastDisplayTime))
            _d->_disabled = true;
    }
    if (_d->_disabled)
        return;
    if (!isUpdateDue(_d->_lastCheckTime, getNow(), _d->_checkIntervalInSeconds))
        return;

    printLine("Checking for an updated Vesmara version...");
    _d->sendRequest(getRequestAddress());
}

bool CUpdateCheck::isRequestPending() const {
    return _d->_requestPending;
}

CUpdateCheck::End CUpdateCheck::getLastEnd() const {
    return _d->lastEnd;
}

std::string CUpdateCheck::getLastReason() const {
    return _d->lastReason;
}

std::string CUpdateCheck::getRequestAddress() const {
    const SInternals& d = *_d;
    return d.settings.serverBaseAddress + "/lastVesmaraVersion.txt?" +
           "a=" + std::to_string(d._installationHash) + "&b=" + std::to_string(d._edition) +
           "&c=" + std::to_string(d._versionNb) + "&d=" + std::to_string(d._revisionNb) +
           "&e=" + (d._queryFlagE ? "1" : "0") + "&f=" + (d._queryFlagF ? "1" : "0") + "&g=2" +
           "&h=" + getPercentEncoded(d._installationId) + "&info=anonymizedData";
}

void CUpdateCheck::SInternals::sendRequest(const std::string& address) {
    _requestPending = true;
    redirectsLeft = updateLimits::kMaxRedirects;
    // A fresh manager for every check: one left from an earlier check may still be held by its server.
    releaseNetwork();
    _networkManager = new QNetworkAccessManager(&owner);
    QObject::connect(_networkManager, &QNetworkAccessManager::finished, &owner, &CUpdateCheck::replyFinished);
    facts = SCheckEndFacts();
    // The time allowed covers the whole check, the redirects included.
    _timer = new QTimer(&owner);
    _timer->setSingleShot(true);
    // A coarse timer (Qt's default) may fire up to 5% early: the server gets its whole time.
    _timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(_timer, &QTimer::timeout, &owner, &CUpdateCheck::handleTimeOut);
    _timer->start(_timeOutInMs);
    if (!get(address))
        finish(End::BAD_PROXY, SUpdateAnswer());
}

bool CUpdateCheck::SInternals::get(const std::string& address) {
    currentAddress = address;
    pendingEnd = End::NONE;
    reader.reset();
    tunnel.reset();

    const QUrl url(QString::fromStdString(address), QUrl::TolerantMode);
    facts.host = url.host().toStdString();
    facts.status = 0;
    facts.reasonPhrase.clear();
    facts.error = QNetworkReply::NoError;
    facts.certificateFaults = CERTIFICATE_FINE;
    facts.tunnel = SProxyTunnelFacts();
    facts.compressed = false;
    facts.compressedBodyTooLarge = false;
    // The rule is asked once per request: a proxy that cannot be used ends the check before anything is
    // sent, where Qt would go direct.
    proxy =
        chooseUpdateProxy(settings.proxyEnvironment, isApplicationProxySet(QNetworkProxyQuery(url)), address);
    facts.proxyRefusal = proxy.refusal;
    facts.proxy = getProxyName(proxy);
    facts.proxyKind = proxy.kind;
    if (proxy.kind == EUpdateProxyKind::REFUSED || !useProxy(url))
        return false;

    _reply = _networkManager->get(makeRequest(address));
    connectReply();
    return true;
}

bool CUpdateCheck::SInternals::useProxy(const QUrl& url) {
    if (proxy.kind != EUpdateProxyKind::HTTP && proxy.kind != EUpdateProxyKind::SOCKS5 &&
        proxy.kind != EUpdateProxyKind::SOCKS5_REMOTE_DNS) {
        _networkManager->setProxy(getQtProxyFor(proxy, QNetworkProxyQuery(url)));
        return true;
    }
    // Only the HTTPS of a host that is not loopback takes a proxy of the environment, so the tunnel always
    // leads to a TLS server: Qt speaks TLS through it and verifies the server's certificate itself.
    tunnel = std::make_unique<CProxyTunnel>(proxy, url.host().toStdString(), url.port(443), [this] {
        if (_reply != nullptr)
            giveUp(End::FAILED);
    });
    if (!tunnel->listen()) {
        facts.proxyRefusal = "no port on 127.0.0.1 could be had for the way through the proxy";
        return false;
    }
    _networkManager->setProxy(tunnel->getQtProxy());
    return true;
}

QNetworkRequest CUpdateCheck::SInternals::makeRequest(const std::string& address) const {
    QNetworkRequest request = localhostRequest(QUrl(QString::fromStdString(address), QUrl::TolerantMode));
    // The checker follows redirects itself (followRedirect), each one only once the address rule lets it:
    // Qt would send the next request before anyone could look at its address.
    VQtCompat::setNoRedirects(request);
    // Nothing of the user's session goes with the request and nothing of the answer stays behind. None of
    // these adds a header.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt 5 inflates a compressed answer in full, with no limit, before anyone can look at its size: the
    // answer is asked for plain. This value replaces Qt's own; it adds no header.
    request.setRawHeader("Accept-Encoding", "identity");
    // Qt 6 also refuses a compressed answer that would inflate like a bomb, should a server send one anyway.
    VQtCompat::boundDecompression(request, kMaxAnswerBytes);
    return request;
}

void CUpdateCheck::SInternals::connectReply() {
    // Qt stops reading from the server while this much waits unread; slotReadyRead takes it.
    _reply->setReadBufferSize(kAnswerReadBufferBytes);
    QObject::connect(_reply, &QNetworkReply::readyRead, &owner, &CUpdateCheck::slotReadyRead);
    QObject::connect(_reply, &QNetworkReply::downloadProgress, &owner, &CUpdateCheck::replyDownloadProgress);
    QObject::connect(_reply, &QNetworkReply::errorOccurred, &owner, &CUpdateCheck::slotError);
    QObject::connect(_reply, &QNetworkReply::sslErrors, &owner,
                     [this](const QList<QSslError>& errors) { noteTlsErrors(errors); });
}

void CUpdateCheck::SInternals::noteTlsErrors(const QList<QSslError>& errors) {
    for (const QSslError& error : errors)
        facts.certificateFaults |= getCertificateFault(static_cast<int>(error.error()));
}

bool CUpdateCheck::SInternals::followRedirect(QNetworkReply* reply, End& end) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 300 || status > 399)
        return false;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // A relative target is taken from the address asked (the reply's own may name 127.0.0.1 for localhost);
    // an empty one is none (not the same address).
    const QUrl from(QString::fromStdString(currentAddress), QUrl::TolerantMode);
    const std::string to = target.isEmpty() ? std::string() : from.resolved(target).toString().toStdString();
    facts.status = status;
    facts.redirectTarget = reply->rawHeader("Location").toStdString();
    facts.tooManyRedirects = !to.empty() && redirectsLeft == 0;
    if (to.empty() || redirectsLeft == 0 || !isRedirectFollowed(currentAddress, to)) {
        end = End::REDIRECTED;
        return false;
    }
    --redirectsLeft;
    reply->disconnect(&owner);
    reply->deleteLater();
    _reply = nullptr;
    if (!get(to))
        end = End::BAD_PROXY;
    return end != End::BAD_PROXY;
}

std::string CUpdateCheck::getUpdateStringToDisplay() {
    std::string message;
    message.swap(_d->_updateStringToDisplay);
    return message;
}

CUpdateCheck::End CUpdateCheck::SInternals::getEndOf(QNetworkReply* reply) {
    if (pendingEnd != End::NONE)
        return pendingEnd;
    if (reply->error() != QNetworkReply::NoError)
        return End::FAILED;
    takeAnswerData();
    if (pendingEnd != End::NONE)
        return pendingEnd;
    if (reader == nullptr)
        reader = std::make_unique<CAnswerReader>(reply->rawHeader("Content-Encoding").toStdString());
    return reader->finish();
}

void CUpdateCheck::replyFinished(QNetworkReply* reply) {
    SInternals& d = *_d;
    if (reply != d._reply) {
        // Only the reply of the pending request is handled; anything else is just released.
        reply->deleteLater();
        return;
    }
    End end = End::NONE;
    if (d.pendingEnd == End::NONE && reply->error() == QNetworkReply::NoError && d.followRedirect(reply, end))
        return;
    if (end == End::NONE)
        end = d.getEndOf(reply);
    if (end != End::BAD_PROXY) {
        d.facts.error = reply->error();
        d.facts.qtErrorText = reply->errorString().toStdString();
        d.facts.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        d.facts.reasonPhrase =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().toStdString();
    }
    SUpdateAnswer answer;
    if (end == End::ANSWERED)
        answer = d.reader->getAnswer();
    d.reader.reset();
    d._reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    d.finish(end, answer);
}

void CUpdateCheck::SInternals::finish(End end, const SUpdateAnswer& answer) {
    if (_timer != nullptr)
        _timer->stop();
    // An answer that is no version file tells nothing: the same empty message is set aside and the same
    // time written as for one that offers nothing newer, but the console says it failed, and why.
    const bool success = end == End::ANSWERED;
    std::string message =
        success ? composeUpdateMessage(answer, _versionNb, _revisionNb, settings.makerWebAddress)
                : std::string();

    const float now = getNow();
    if (isUpdateDue(_lastDisplayTime, now, _displayIntervalInSeconds)) {
        _lastDisplayTime = now;
        _updateStringToDisplay = message;
    }
    if (message.empty())
        message = success ? getUpToDateText() : getCheckFailedText(settings.makerWebAddress);
    printLine(message);
    facts.end = end;
    if (tunnel != nullptr)
        facts.tunnel = tunnel->getFacts();
    lastReason = getCheckEndReason(facts);
    if (!lastReason.empty())
        printLine(lastReason);
    int stateError = 0;
    if (!writeUpdateStateFile(_stateFilePath, now, _lastDisplayTime, stateError))
        printLine(getUpdateStateNotSavedText(_stateFilePath, stateError));
    _requestPending = false;
    lastEnd = end;
}

void CUpdateCheck::replyDownloadProgress(qint64, qint64) {}

void CUpdateCheck::slotError(QNetworkReply::NetworkError) {}

void CUpdateCheck::slotReadyRead() {
    _d->takeAnswerData();
}

void CUpdateCheck::handleTimeOut() {
    if (_d->_timer != nullptr)
        _d->_timer->stop();
    if (_d->_reply != nullptr)
        _d->giveUp(End::TIMED_OUT);
}

void CUpdateCheck::SInternals::takeAnswerData() {
    if (_reply == nullptr || pendingEnd != End::NONE)
        return;
    // Qt hands a compressed answer over as it came, since the request asked for none: the reader inflates
    // what it reads. Its encoding is looked at once: an answer of tiny pieces brings one call per piece.
    if (reader == nullptr)
        reader = std::make_unique<CAnswerReader>(_reply->rawHeader("Content-Encoding").toStdString());
    while (_reply != nullptr && pendingEnd == End::NONE) {
        if (reader->getEnd() != End::NONE) {
            facts.compressed = reader->isCompressed();
            facts.compressedBodyTooLarge = reader->isCompressedBodyTooLarge();
            giveUp(reader->getEnd());
            break;
        }
        if (_reply->bytesAvailable() <= 0)
            break;
        const QByteArray piece =
            _reply->read(qMin<qint64>(static_cast<qint64>(reader->getRoom()), kAnswerReadBufferBytes));
        reader->feed(piece.constData(), static_cast<size_t>(piece.size()));
    }
}

void CUpdateCheck::SInternals::giveUp(End reason) {
    pendingEnd = reason;
    reader.reset();
    // Aborting closes the connection and makes the reply finish at once, so replyFinished reports the
    // failure from within this call.
    _reply->abort();
}

void CUpdateCheck::SInternals::releaseNetwork() {
    if (_timer != nullptr) {
        _timer->stop();
        delete _timer;
        _timer = nullptr;
    }
    if (_reply != nullptr) {
        _reply->disconnect(&owner);
        if (_networkManager != nullptr)
            _networkManager->disconnect(&owner);
        _reply->abort();
        _reply = nullptr;  // a child of the manager, destroyed with it
    }
    // Our own sockets: deleting them never waits.
    tunnel.reset();
    if (_networkManager != nullptr) {
        _networkManager->disconnect(&owner);
        destroyOnAThreadOfItsOwn(_networkManager);
        _networkManager = nullptr;
    }
}

bool CUpdateCheck::_readLastCheckAndDisplayTime(float& lastCheck, float& lastDisplay) {
    lastCheck = 0.0f;
    lastDisplay = 0.0f;
    return readUpdateStateFile(_d->_stateFilePath, lastCheck, lastDisplay);
}

bool CUpdateCheck::_writeLastCheckAndDisplayTime(float lastCheck, float lastDisplay) {
    return writeUpdateStateFile(_d->_stateFilePath, lastCheck, lastDisplay);
}
