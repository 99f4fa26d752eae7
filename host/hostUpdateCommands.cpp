#include "host/hostUpdateCommands.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/pluginSession.h"
#include "orlit/platform/vDateTime.h"
#include "orlit/update/answerDecoding.h"
#include "orlit/update/checkEnd.h"
#include "orlit/update/updateAnswer.h"
#include "orlit/update/updateCheck.h"
#include "orlit/update/updateSchedule.h"
#include "orlit/update/updateState.h"

namespace {

// ---- check-update -----------------------------------------------------------------------------------------

// How long check-update lets the host's event loop run for a check: a little more than the plug-in's 2 s
// reply time-out, so that a check that was sent has ended (answered, failed or timed out) by then.
constexpr int kCheckDeadlineMs = 2600;

// The plug-in's state file in the host folder (its module folder) and what it held.
struct StateSeen {
    std::string path;
    bool valid = false;
    float lastCheck = 0.0f;
    float lastDisplay = 0.0f;
};

StateSeen readState() {
    StateSeen state;
    state.path = QDir::current().absoluteFilePath(QString::fromLatin1(kUpdateStateFileName)).toStdString();
    state.valid = readUpdateStateFile(state.path, state.lastCheck, state.lastDisplay);
    return state;
}

float getNow() {
    return static_cast<float>(VDateTime::getSecondsSince1970());
}

// A state file time as a reader takes it: "2027-01-01 20:58:08 UTC".
std::string timeText(float seconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::llround(seconds)), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
        .toStdString();
}

// Lets the event loop run while asking string key 9 as the host does, until the message has come (the end
// of a check that the host can see) or the deadline has passed. Answers the message.
std::string waitForMessage(PluginSession& session) {
    std::string message;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer (Qt's default) may fire up to 5 % early; the deadline is a promise to the caller.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        message = session.stringVal(9);
        if (!message.empty())
            loop.quit();
    });
    deadline.start(kCheckDeadlineMs);
    poll.start(10);
    loop.exec();
    return message;
}

// Why the host got no message although a check was made: one was set aside less than a week ago.
void explainNoMessage(const StateSeen& before, const StateSeen& after, float now) {
    if (!before.valid || !after.valid || after.lastDisplay != before.lastDisplay ||
        isUpdateDue(before.lastDisplay, now, kUpdateDisplayIntervalSeconds))
        return;
    std::printf(
        "(A message is set aside for the host at most once a week: the last one was at %s, the next can be "
        "after %s.)\n",
        timeText(before.lastDisplay).c_str(),
        timeText(before.lastDisplay + kUpdateDisplayIntervalSeconds).c_str());
}

}  // namespace

int runUpdateCheckCommand(PluginSession& session, const HostDescription& host) {
    const bool lumo = host.edition == 1;
    const StateSeen before = readState();
    const float now = getNow();
    // The checker decides by the same rule; a check that no state file holds back is due.
    const bool due = !before.valid || isUpdateDue(before.lastCheck, now, kUpdateCheckIntervalSeconds);
    std::fflush(stdout);
    session.run(4);
    session.run(6);
    // Nothing to wait for when the plug-in sends no request: in the custom compilation, or with no check due.
    const std::string message = lumo && due ? waitForMessage(session) : session.stringVal(9);
    std::fflush(stdout);
    session.run(5);
    const StateSeen after = readState();
    if (!lumo)
        std::printf("The custom compilation makes no update check.\n");
    else if (!due && after.valid && after.lastCheck == before.lastCheck)
        std::printf(
            "No update check was due: the last one was at %s, the next is due after %s.\n"
            "Remove %s to check now.\n",
            timeText(before.lastCheck).c_str(),
            timeText(before.lastCheck + kUpdateCheckIntervalSeconds).c_str(), before.path.c_str());
    std::printf("\nMessage for the host (string key 9):\n%s\n", message.empty() ? "(none)" : message.c_str());
    if (lumo && due && message.empty())
        explainNoMessage(before, after, now);
    return 0;
}

// ---- check-answer -----------------------------------------------------------------------------------------

namespace {

constexpr int kNoVersionFile = 1;

// The gzip magic: a file that a web server sends precompressed ("Content-Encoding: gzip").
bool isGzip(const std::string& bytes) {
    return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
}

bool startsWithByteOrderMark(const std::string& bytes) {
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

bool isUtf8(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<int>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Why a body is no version file, in words for whoever publishes it.
std::string whyNoVersionFile(const std::string& body) {
    std::string why;
    if (body.empty() || (startsWithByteOrderMark(body) && body.size() == 3))
        why = "it is empty.";
    else if (body.find("last:") != std::string::npos)
        why =
            "its \"last:\" line is not read. That line begins with \"last:\" (nothing before it), then a "
            "space, the version as one whole number (major x 10000 + minor x 100 + patch) and, after "
            "another space, \"rev\" and the revision number: \"last: 40100 rev2\".";
    else
        why = "it has no \"last:\" line, such as \"last: 40100 rev2\".";
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && body[first] == '<')
        why +=
            " It looks like an HTML page (a web application's fallback page or an error page), not the "
            "version file.";
    return why;
}

// What the host prints and is handed after a failed check that ended as `end`, the file having been served
// with status 200.
void showFailure(CUpdateCheck::End end, const AnswerCheckHost& host) {
    SCheckEndFacts facts;
    facts.end = end;
    facts.status = 200;
    facts.reasonPhrase = "OK";
    facts.host = QUrl(QString::fromStdString(host.serverBaseAddress)).host().toStdString();
    std::printf("\nWhat a host prints on its console:\n%s\n%s\n",
                getCheckFailedText(host.makerWebAddress).c_str(), getCheckEndReason(facts).c_str());
    std::printf("\nWhat it hands the host's window (string key 9): nothing (an empty message)\n");
}

// Reads at most `limit` bytes of a regular file; false with `error` set when it cannot be read.
bool readAnswerFile(const std::string& path, qint64 limit, std::string& bytes, std::string& error) {
    const QString name = QString::fromStdString(path);
    QFile file(name);
    if (!QFileInfo(name).isFile()) {
        error = QFileInfo::exists(name) ? "it is no regular file" : "no such file";
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    const QByteArray content = file.read(limit);
    bytes.assign(content.constData(), static_cast<size_t>(content.size()));
    return true;
}

// Turns the file's bytes into the answer text that the checker reads: inflated when it is gzip, as the
// checker inflates an answer sent with "Content-Encoding: gzip". False, after showing the failure that a
// host prints, when the checker would read no text: too large, or no sound gzip stream.
bool takeAnswerText(std::string& body, const AnswerCheckHost& host) {
    if (!isGzip(body)) {
        if (static_cast<qint64>(body.size()) <= CUpdateCheck::MAX_ANSWER_BYTES)
            return true;
        std::printf("It is larger than the %lld bytes that the checker reads.\n",
                    static_cast<long long>(CUpdateCheck::MAX_ANSWER_BYTES));
        showFailure(CUpdateCheck::End::TOO_LARGE, host);
        return false;
    }
    std::printf(
        "It is gzip-compressed. Served with \"Content-Encoding: gzip\" (as a web server serves a "
        "precompressed file), the checker inflates it and reads what follows; served as it is, it is no "
        "version file.\n");
    CAnswerInflater inflater(EAnswerEncoding::GZIP, static_cast<size_t>(CUpdateCheck::MAX_ANSWER_BYTES));
    const bool tooLarge = static_cast<qint64>(body.size()) > CUpdateCheck::MAX_COMPRESSED_ANSWER_BYTES;
    CAnswerInflater::Status status =
        tooLarge ? CAnswerInflater::Status::TOO_LARGE : inflater.feed(body.data(), body.size());
    if (status == CAnswerInflater::Status::OK)
        status = inflater.finish();
    if (status != CAnswerInflater::Status::OK) {
        std::printf("It does not inflate within the checker's limits.\n");
        showFailure(status == CAnswerInflater::Status::TOO_LARGE ? CUpdateCheck::End::TOO_LARGE
                                                                 : CUpdateCheck::End::CORRUPT,
                    host);
        return false;
    }
    body = inflater.takeText();
    std::printf("Inflated: %zu bytes\n", body.size());
    return true;
}

// The notes about how the file is written that matter to hosts: a byte-order mark, notes that are no UTF-8.
void noteEncoding(const std::string& body, const SUpdateAnswer& answer) {
    if (startsWithByteOrderMark(body))
        std::printf(
            "Note: it begins with a UTF-8 byte-order mark. This checker skips it, but older ones take such a "
            "file for \"up to date\": save it without one.\n");
    if (!isUtf8(answer.changeNotes) || !isUtf8(answer.revisionNotes))
        std::printf(
            "Note: its notes are not valid UTF-8; the host shows their bytes as they are. Save the file as "
            "UTF-8.\n");
}

}  // namespace

int runAnswerCheckCommand(const std::string& path, const AnswerCheckHost& host) {
    std::string body;
    std::string error;
    if (!readAnswerFile(path, CUpdateCheck::MAX_COMPRESSED_ANSWER_BYTES + 1, body, error)) {
        std::fflush(stdout);
        std::fprintf(stderr, "orlit-host: cannot read the answer file %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf(
        "Answer file %s: %s%zu bytes\n", path.c_str(),
        static_cast<qint64>(body.size()) > CUpdateCheck::MAX_COMPRESSED_ANSWER_BYTES ? "more than " : "",
        body.size());
    if (!takeAnswerText(body, host))
        return kNoVersionFile;
    const SUpdateAnswer answer = parseUpdateAnswer(body);
    noteEncoding(body, answer);
    if (!answer.hasVersion) {
        std::printf("This is no version file: %s\n", whyNoVersionFile(body).c_str());
        showFailure(CUpdateCheck::End::NOT_VERSION_FILE, host);
        return kNoVersionFile;
    }
    std::printf("Latest version: %d (Vesmara V%s), revision %d; %s change notes, %s revision notes\n",
                answer.latestVersionNb, getUpdateVersionString(answer.latestVersionNb).c_str(),
                answer.latestRevisionNb, answer.changeNotes.empty() ? "no" : "with",
                answer.revisionNotes.empty() ? "no" : "with");

    const std::string message =
        composeUpdateMessage(answer, host.versionNb, host.revisionNb, host.makerWebAddress);
    std::printf("\nWhat a host of version %d (Vesmara V%s), revision %d prints on its console:\n%s\n",
                host.versionNb, getUpdateVersionString(host.versionNb).c_str(), host.revisionNb,
                message.empty() ? getUpToDateText().c_str() : message.c_str());
    std::printf("\nWhat it hands the host's window (string key 9): %s\n",
                message.empty() ? "nothing (an empty message)" : "the same text, at most once a week");
    return 0;
}
