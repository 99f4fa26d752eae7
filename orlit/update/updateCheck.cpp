#include "orlit/update/updateCheck.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>
#include <cmath>
#include <cstdio>

#include "orlit/platform/vDateTime.h"
#include "orlit/platform/vQtCompat.h"
#include "orlit/platform/vVarious.h"
#include "orlit/update/answerDecoding.h"
#include "orlit/update/updateAnswer.h"
#include "orlit/update/updateServerAddress.h"
#include "orlit/update/updateState.h"
#include "orlitBuildSettings.h"

namespace {

const char* const kStateFileName = "updtChck.dat";

float getNow() {
    return static_cast<float>(VDateTime::getSecondsSince1970());
}

// A check (or a setting-aside) is due when its interval has passed. A recorded time further in the future
// than one interval can only come from a clock that was set back; waiting for the clock to catch up would
// stop all checks for as long, so such a time counts as none. So does a time that is no number at all (a
// damaged state file holding NaN), which no comparison would ever find passed.
bool isDue(float lastTime, float now, float interval) {
    return !std::isfinite(lastTime) || now > lastTime + interval || lastTime > now + interval;
}

// The installation identifier goes into the query percent-encoded, so that whatever it holds ('&', '#',
// '%', spaces) stays the value of key h and cannot add keys or cut the address short.
std::string getPercentEncoded(const std::string& text) {
    return QUrl::toPercentEncoding(QByteArray(text.data(), static_cast<int>(text.size()))).toStdString();
}

void printLine(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Destroys a network access manager (and the replies that are its children) on a new thread of its own.
// The manager's destructor stops Qt's network thread and waits up to 5 s for it; that thread cannot take
// the stop while a server floods it with an endless header, so that wait must not happen on the host's
// thread. Only Qt's own code runs there (the destructor, then the thread's quit and deletion), so the
// plug-in may be unloaded meanwhile.
void destroyOnAThreadOfItsOwn(QNetworkAccessManager* manager) {
    manager->setParent(nullptr);
    QThread* thread = new QThread;
    // Not a QStringLiteral: its text would lie in this library's memory.
    thread->setObjectName(QString::fromLatin1("update check end"));
    manager->moveToThread(thread);
    // Connected by name, not by member pointer: a member-pointer connection calls through code compiled
    // into this library, which would then outlive it.
    QObject::connect(manager, SIGNAL(destroyed()), thread, SLOT(quit()), Qt::DirectConnection);
    QObject::connect(thread, SIGNAL(finished()), thread, SLOT(deleteLater()));
    manager->deleteLater();  // runs once the thread's event loop has started
    thread->start();
}

}  // namespace

CUpdateCheck::CUpdateCheck(uint64_t installationHash, const std::string& installationId, int edition,
                           int versionNb, int revisionNb, bool queryFlagE, bool queryFlagF)
    : _stateFilePath(VVarious::getModulePath() + "/" + kStateFileName),
      _edition(edition),
      _versionNb(versionNb),
      _revisionNb(revisionNb),
      _queryFlagE(queryFlagE),
      _queryFlagF(queryFlagF),
      _installationHash(installationHash),
      _installationId(installationId) {}

CUpdateCheck::~CUpdateCheck() {
    // Releasing first: a reply that the release aborts is not reported as a failed check on the console.
    _releaseNetwork();
    if (_requestPending)
        _writeLastCheckAndDisplayTime(getNow(), _lastDisplayTime);
}

void CUpdateCheck::checkForUpdate() {
    // Qt prints a warning line for every TLS problem it meets on the way (an untrusted or expired
    // certificate, a name mismatch); the check reports its outcome in one line of its own, so the host's
    // console gets no extra lines. The rule replaces any rules set before, process-wide; its text is copied
    // (no QStringLiteral), since Qt keeps it after this library may have been unloaded.
    QLoggingCategory::setFilterRules(QString::fromLatin1("qt.network.ssl.warning=false"));
    // The state file still holds the old time while a request is pending; a second request would only ask
    // the same question again.
    if (_requestPending)
        return;
    if (!_readLastCheckAndDisplayTime(_lastCheckTime, _lastDisplayTime)) {
        _writeLastCheckAndDisplayTime(0.0f, 0.0f);
        if (!_readLastCheckAndDisplayTime(_lastCheckTime, _lastDisplayTime))
            _disabled = true;
    }
    if (_disabled)
        return;
    if (!isDue(_lastCheckTime, getNow(), _checkIntervalInSeconds))
        return;

    printLine("Checking for an updated Vesmara version...");
    _sendRequest(getRequestAddress());
}

std::string CUpdateCheck::getRequestAddress() const {
    return getUpdateServerBaseAddress() + "/lastVesmaraVersion.txt?" +
           "a=" + std::to_string(_installationHash) + "&b=" + std::to_string(_edition) +
           "&c=" + std::to_string(_versionNb) + "&d=" + std::to_string(_revisionNb) +
           "&e=" + (_queryFlagE ? "1" : "0") + "&f=" + (_queryFlagF ? "1" : "0") + "&g=2" +
           "&h=" + getPercentEncoded(_installationId) + "&info=anonymizedData";
}

void CUpdateCheck::_sendRequest(const std::string& address) {
    _requestPending = true;
    _pendingEnd = End::NONE;
    _answer.clear();
    _encodingKnown = false;
    _inflater.reset();
    _compressedBytes = 0;

    // A fresh manager for every request: one left from an earlier check may still be held by its server.
    _releaseNetwork();
    _networkManager = new QNetworkAccessManager(this);
    connect(_networkManager, &QNetworkAccessManager::finished, this, &CUpdateCheck::replyFinished);
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &CUpdateCheck::handleTimeOut);
    _timer->start(_timeOutInMs);

    QNetworkRequest request(QUrl(QString::fromStdString(address), QUrl::TolerantMode));
    VQtCompat::setNoLessSafeRedirects(request);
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
    VQtCompat::boundDecompression(request, MAX_ANSWER_BYTES);

    _reply = _networkManager->get(request);
    // Qt stops reading from the server while this much waits unread; slotReadyRead takes it.
    _reply->setReadBufferSize(READ_BUFFER_BYTES);
    connect(_reply, &QNetworkReply::readyRead, this, &CUpdateCheck::slotReadyRead);
    connect(_reply, &QNetworkReply::downloadProgress, this, &CUpdateCheck::replyDownloadProgress);
    connect(_reply, VQtCompat::replyErrorSignal(), this, &CUpdateCheck::slotError);
}

std::string CUpdateCheck::getUpdateStringToDisplay() {
    std::string message;
    message.swap(_updateStringToDisplay);
    return message;
}

void CUpdateCheck::replyFinished(QNetworkReply* reply) {
    if (reply != _reply) {
        // Only the reply of the pending request is handled; anything else is just released.
        reply->deleteLater();
        return;
    }
    if (_timer != nullptr)
        _timer->stop();
    End end = _pendingEnd;
    if (end == End::NONE) {
        if (reply->error() != QNetworkReply::NoError) {
            end = End::FAILED;
        } else if (!reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull()) {
            end = End::REDIRECTED;
        } else {
            _takeAnswerData();
            end = _pendingEnd == End::NONE ? End::ANSWERED : _pendingEnd;
            // A compressed answer must also have ended with its stream.
            if (end == End::ANSWERED && _inflater != nullptr &&
                _inflater->finish() != CAnswerInflater::Status::OK)
                end = End::CORRUPT;
        }
    }

    std::string message;
    const bool success = end == End::ANSWERED;
    if (success) {
        const std::string text = _inflater != nullptr
                                     ? _inflater->takeText()
                                     : std::string(_answer.constData(), static_cast<size_t>(_answer.size()));
        const SUpdateAnswer answer = parseUpdateAnswer(text);
        message = composeUpdateMessage(answer, _versionNb, _revisionNb, ORLIT_MAKER_WEB_ADDRESS);
    }
    _answer.clear();
    _answer.squeeze();
    _inflater.reset();

    const float now = getNow();
    if (isDue(_lastDisplayTime, now, _displayIntervalInSeconds)) {
        _lastDisplayTime = now;
        _updateStringToDisplay = message;
    }
    if (message.empty())
        message = success ? getUpToDateText() : getCheckFailedText(ORLIT_MAKER_WEB_ADDRESS);
    printLine(message);
    _writeLastCheckAndDisplayTime(now, _lastDisplayTime);
    _requestPending = false;
    _lastEnd = end;
    _reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
}

void CUpdateCheck::replyDownloadProgress(qint64, qint64) {}

void CUpdateCheck::slotError(QNetworkReply::NetworkError) {}

void CUpdateCheck::slotReadyRead() {
    _takeAnswerData();
}

void CUpdateCheck::handleTimeOut() {
    if (_timer != nullptr)
        _timer->stop();
    if (_reply != nullptr)
        _giveUp(End::TIMED_OUT);
}

void CUpdateCheck::_takeAnswerData() {
    if (_reply == nullptr || _pendingEnd != End::NONE)
        return;
    // Qt hands a compressed answer over as it came, since the request asked for none: gzip and deflate are
    // inflated here, any other encoding is read no further. Looked at once: an answer of tiny pieces brings
    // one call per piece.
    if (!_encodingKnown) {
        _encodingKnown = true;
        const QByteArray header = _reply->rawHeader("Content-Encoding");
        const EAnswerEncoding encoding = getAnswerEncoding(header.toStdString());
        if (encoding == EAnswerEncoding::UNSUPPORTED) {
            _giveUp(End::ENCODED);
            return;
        }
        if (encoding != EAnswerEncoding::IDENTITY)
            _inflater = std::make_unique<CAnswerInflater>(encoding, static_cast<size_t>(MAX_ANSWER_BYTES));
    }
    while (_reply != nullptr && _pendingEnd == End::NONE && _reply->bytesAvailable() > 0) {
        if (_inflater == nullptr) {
            const qint64 room = MAX_ANSWER_BYTES + 1 - _answer.size();
            _answer.append(_reply->read(qMin<qint64>(room, READ_BUFFER_BYTES)));
            if (_answer.size() > MAX_ANSWER_BYTES)
                _giveUp(End::TOO_LARGE);
            continue;
        }
        const qint64 room = MAX_COMPRESSED_ANSWER_BYTES + 1 - _compressedBytes;
        const QByteArray piece = _reply->read(qMin<qint64>(room, READ_BUFFER_BYTES));
        _compressedBytes += piece.size();
        if (_compressedBytes > MAX_COMPRESSED_ANSWER_BYTES) {
            _giveUp(End::TOO_LARGE);
            break;
        }
        const CAnswerInflater::Status status =
            _inflater->feed(piece.constData(), static_cast<size_t>(piece.size()));
        if (status == CAnswerInflater::Status::TOO_LARGE)
            _giveUp(End::TOO_LARGE);
        else if (status == CAnswerInflater::Status::CORRUPT)
            _giveUp(End::CORRUPT);
    }
}

void CUpdateCheck::_giveUp(End reason) {
    _pendingEnd = reason;
    _answer.clear();
    _inflater.reset();
    // Aborting closes the connection and makes the reply finish at once, so replyFinished reports the
    // failure from within this call.
    _reply->abort();
}

void CUpdateCheck::_releaseNetwork() {
    if (_timer != nullptr) {
        _timer->stop();
        delete _timer;
        _timer = nullptr;
    }
    if (_reply != nullptr) {
        _reply->disconnect(this);
        if (_networkManager != nullptr)
            _networkManager->disconnect(this);
        _reply->abort();
        _reply = nullptr;  // a child of the manager, destroyed with it
    }
    if (_networkManager != nullptr) {
        _networkManager->disconnect(this);
        destroyOnAThreadOfItsOwn(_networkManager);
        _networkManager = nullptr;
    }
}

bool CUpdateCheck::_readLastCheckAndDisplayTime(float& lastCheck, float& lastDisplay) {
    lastCheck = 0.0f;
    lastDisplay = 0.0f;
    return readUpdateStateFile(_stateFilePath, lastCheck, lastDisplay);
}

bool CUpdateCheck::_writeLastCheckAndDisplayTime(float lastCheck, float lastDisplay) {
    return writeUpdateStateFile(_stateFilePath, lastCheck, lastDisplay);
}
