#include "update/updateCheck.h"

#include <QByteArray>
#include <QDataStream>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "orlitBuildSettings.h"
#include "platform/vArchive.h"
#include "platform/vDateTime.h"
#include "platform/vFile.h"
#include "platform/vVarious.h"
#include "update/updateAnswer.h"
#include "update/updateServerAddress.h"

namespace {

const char* const STATE_FILE_NAME = "updtChck.dat";
const int STATE_FILE_LENGTH = 8;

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

// The state file stores little-endian floats whatever the byte order of the machine.
void putFloat(float value, unsigned char* bytes) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

float getFloat(const unsigned char* bytes) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void printLine(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace

CUpdateCheck::CUpdateCheck(uint64_t installationHash, const std::string& installationId, int edition,
                           int versionNb, int revisionNb, bool queryFlagE, bool queryFlagF)
    : _stateFilePath(VVarious::getModulePath() + "/" + STATE_FILE_NAME),
      _edition(edition),
      _versionNb(versionNb),
      _revisionNb(revisionNb),
      _queryFlagE(queryFlagE),
      _queryFlagF(queryFlagF),
      _installationHash(installationHash),
      _installationId(installationId) {}

CUpdateCheck::~CUpdateCheck() {
    if (_timer != nullptr) {
        _timer->stop();
        _timer->deleteLater();
    }
    if (_reply != nullptr) {
        // Aborting makes the reply finish at once; unhooked first, so that a checker being destroyed does not
        // report that as a failed check on the console.
        _reply->disconnect(this);
        if (_networkManager != nullptr)
            _networkManager->disconnect(this);
        _reply->abort();
        _reply->deleteLater();
    }
    if (_networkManager != nullptr)
        _networkManager->deleteLater();
    if (_requestPending)
        _writeLastCheckAndDisplayTime(getNow(), _lastDisplayTime);
}

void CUpdateCheck::checkForUpdate() {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.network.ssl.warning=false"));
    // The state file still holds the old time while a request is pending; a second request would only ask
    // the same question again.
    if (_requestPending)
        return;
    if (!_readLastCheckAndDisplayTime(_lastCheckTime, _lastDisplayTime)) {
        _writeLastCheckAndDisplayTime(0.0f, 0.0f);
        _requestPending = false;
        if (!_readLastCheckAndDisplayTime(_lastCheckTime, _lastDisplayTime))
            _disabled = true;
    }
    if (_disabled)
        return;
    if (!isDue(_lastCheckTime, getNow(), _checkIntervalInSeconds))
        return;

    printLine("Checking for an updated Vesmara version...");
    const std::string urlText = getUpdateServerBaseAddress() + "/lastVesmaraVersion.txt?" +
                                "a=" + std::to_string(_installationHash) + "&b=" + std::to_string(_edition) +
                                "&c=" + std::to_string(_versionNb) + "&d=" + std::to_string(_revisionNb) +
                                "&e=" + (_queryFlagE ? "1" : "0") + "&f=" + (_queryFlagF ? "1" : "0") +
                                "&g=2" + "&h=" + getPercentEncoded(_installationId) + "&info=anonymizedData";
    _requestPending = true;
    _answerTooLarge = false;

    if (_networkManager == nullptr) {
        _networkManager = new QNetworkAccessManager(this);
        connect(_networkManager, &QNetworkAccessManager::finished, this, &CUpdateCheck::replyFinished);
    }
    if (_timer == nullptr) {
        _timer = new QTimer(this);
        _timer->setSingleShot(true);
        connect(_timer, &QTimer::timeout, this, &CUpdateCheck::handleTimeOut);
    }
    _timer->start(_timeOutInMs);

    QNetworkRequest request(QUrl(QString::fromStdString(urlText), QUrl::TolerantMode));
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    // What the follow-redirects attribute (true) selects, under its current name.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
#else
    request.setAttribute(QNetworkRequest::FollowRedirectsAttribute, true);
#endif
    // Nothing of the user's session goes with the request and nothing of the answer stays behind.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    _reply = _networkManager->get(request);
    connect(_reply, &QNetworkReply::readyRead, this, &CUpdateCheck::slotReadyRead);
    connect(_reply, &QNetworkReply::downloadProgress, this, &CUpdateCheck::replyDownloadProgress);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    connect(_reply, &QNetworkReply::errorOccurred, this, &CUpdateCheck::slotError);
#else
    connect(_reply, QOverload<QNetworkReply::NetworkError>::of(&QNetworkReply::error), this,
            &CUpdateCheck::slotError);
#endif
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

    std::string message;
    bool success = false;
    const bool redirected = !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull();
    if (reply->error() == QNetworkReply::NoError && !redirected && !_answerTooLarge &&
        reply->bytesAvailable() <= MAX_ANSWER_BYTES) {
        const QByteArray body = reply->readAll();
        const SUpdateAnswer answer =
            parseUpdateAnswer(std::string(body.constData(), static_cast<size_t>(body.size())));
        message = composeUpdateMessage(answer, _versionNb, _revisionNb, ORLIT_MAKER_WEB_ADDRESS);
        success = true;
    }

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
    _reply = nullptr;
    reply->deleteLater();
}

void CUpdateCheck::replyDownloadProgress(qint64 bytesReceived, qint64 bytesTotal) {
    _abortIfAnswerTooLarge(std::max(bytesReceived, bytesTotal));
}

void CUpdateCheck::slotError(QNetworkReply::NetworkError) {}

void CUpdateCheck::slotReadyRead() {
    if (_reply != nullptr)
        _abortIfAnswerTooLarge(_reply->bytesAvailable());
}

void CUpdateCheck::handleTimeOut() {
    if (_timer != nullptr)
        _timer->stop();
    if (_reply != nullptr)
        _reply->abort();
}

void CUpdateCheck::_abortIfAnswerTooLarge(qint64 bytes) {
    if (_reply == nullptr || _answerTooLarge || bytes <= MAX_ANSWER_BYTES)
        return;
    _answerTooLarge = true;
    _reply->abort();
}

bool CUpdateCheck::_readLastCheckAndDisplayTime(float& lastCheck, float& lastDisplay) {
    lastCheck = 0.0f;
    lastDisplay = 0.0f;
    try {
        if (!VFile::doesFileExist(_stateFilePath))
            return false;
        VFile file(_stateFilePath, static_cast<unsigned short>(VFile::READ | VFile::SHARE_DENY_NONE));
        if (file.getLength() != STATE_FILE_LENGTH) {
            file.close();
            return false;
        }
        unsigned char bytes[STATE_FILE_LENGTH] = {};
        bool complete = false;
        {
            VArchive archive(&file, VArchive::LOAD);
            for (unsigned char& byte : bytes) {
                qint8 value = 0;
                *archive.dataStream >> value;
                byte = static_cast<unsigned char>(value);
            }
            complete = archive.dataStream->status() == QDataStream::Ok;
            archive.close();
        }
        file.close();
        if (!complete)
            return false;
        lastCheck = getFloat(bytes);
        lastDisplay = getFloat(bytes + 4);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CUpdateCheck::_writeLastCheckAndDisplayTime(float lastCheck, float lastDisplay) {
    try {
        VFile file(_stateFilePath, static_cast<unsigned short>(VFile::CREATE_WRITE | VFile::SHARE_EXCLUSIVE),
                   true);
        if (file.getFile() == nullptr)
            return false;
        unsigned char bytes[STATE_FILE_LENGTH];
        putFloat(lastCheck, bytes);
        putFloat(lastDisplay, bytes + 4);
        bool written = false;
        {
            VArchive archive(&file, VArchive::STORE);
            for (unsigned char byte : bytes)
                *archive.dataStream << static_cast<qint8>(byte);
            written = archive.dataStream->status() == QDataStream::Ok;
            archive.close();
        }
        file.close();
        return written;
    } catch (const std::exception&) {
        return false;
    }
}

std::string CUpdateCheck::_getVersionString(int versionNb) {
    return getUpdateVersionString(versionNb);
}
