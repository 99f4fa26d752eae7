#include "host/hostUpdateCommands.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QString>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/pluginSession.h"
#include "orlit/update/answerReader.h"
#include "orlit/update/checkEnd.h"
#include "orlit/update/updateAnswer.h"
#include "orlit/update/updateLimits.h"
#include "orlit/update/updateSchedule.h"
#include "orlit/update/updateState.h"

namespace {

// ---- check-update -----------------------------------------------------------------------------------------

// How long check-update lets the host's event loop run for a check: a little more than the check's own
// time, so that a check that was sent has ended (answered, failed or timed out) by then.
constexpr int kCheckDeadlineMs = updateLimits::kCheckTimeOutMs + 600;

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

using updateSchedule::getNow;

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

// Why the host got no message although a check was made: one was set aside less than a week ago. (The
// checker records a new display time whenever a week has passed; the week is judged here too, for a state
// file that the check could not write.)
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
const char* const kByteOrderMark = "\xEF\xBB\xBF";

// The gzip magic: a file that a web server sends precompressed, with "Content-Encoding: gzip".
bool isGzip(const std::string& head) {
    return head.compare(0, 2, "\x1f\x8b") == 0;
}

bool isUtf8(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<int>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Why a text is no version file, in words for whoever publishes it (the reader decided that it is none).
std::string whyNoVersionFile(const std::string& text) {
    std::string why;
    if (text.empty() || text == kByteOrderMark)
        why = "it is empty.";
    else if (text.find("last:") != std::string::npos)
        why =
            "its \"last:\" line is not read. That line begins with \"last:\" (nothing before it), then a "
            "space, the version as one whole number (major x 10000 + minor x 100 + patch) and, after "
            "another space, \"rev\" and the revision number: \"last: 40100 rev2\".";
    else
        why = "it has no \"last:\" line, such as \"last: 40100 rev2\".";
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '<')
        why +=
            " It looks like an HTML page (a web application's fallback page or an error page), not the "
            "version file.";
    return why;
}

// What the host prints and is handed after a check that failed as `end`, the file having been served
// with status 200 by the server that the host would ask.
void showFailure(const CAnswerReader& reader, EUpdateCheckEnd end, const AnswerCheckHost& host) {
    SCheckEndFacts facts;
    facts.end = end;
    facts.status = 200;
    facts.reasonPhrase = "OK";
    facts.host = QUrl(QString::fromStdString(host.serverBaseAddress)).host().toStdString();
    facts.compressed = reader.isCompressed();
    facts.compressedBodyTooLarge = reader.isCompressedBodyTooLarge();
    std::printf("\nWhat a host prints on its console:\n%s\n%s\n",
                getCheckFailedText(host.makerWebAddress).c_str(), getCheckEndReason(facts).c_str());
    std::printf("\nWhat it hands the host's window (string key 9): nothing (an empty message)\n");
}

// An answer file, opened so that nothing can make the read wait: without following the file into a FIFO
// or device that replaced it after a look at its name, the kind judged on the opened descriptor.
class AnswerFile {
public:
    explicit AnswerFile(const std::string& path) {
        _fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (_fd < 0) {
            _error = errno == ENOENT ? "no such file" : qt_error_string(errno).toStdString();
            return;
        }
        struct stat info {};
        if (::fstat(_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            _error = "it is no regular file";
            close();
        }
    }
    ~AnswerFile() { close(); }
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;

    bool isOpen() const { return _fd >= 0; }
    const std::string& error() const { return _error; }
    // Reads at most `size` bytes into `bytes`: false at the end of the file or on an error (error() says).
    bool read(std::string& bytes, size_t size) {
        bytes.resize(size);
        ssize_t got = -1;
        do
            got = ::read(_fd, &bytes[0], size);
        while (got < 0 && errno == EINTR);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        if (got < 0)
            _error = "it cannot be read: " + qt_error_string(errno).toStdString();
        return got > 0;
    }

private:
    void close() {
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }
    int _fd = -1;
    std::string _error;
};

// Feeds the whole file to `reader`, at most as much at a time as it may still take; false, with `error`
// set, when the file cannot be read to its end.
bool feedFile(AnswerFile& file, const std::string& head, CAnswerReader& reader, size_t& bytes) {
    bytes = head.size();
    if (!reader.feed(head.data(), head.size()))
        return true;
    std::string piece;
    while (reader.getRoom() > 0 &&
           file.read(piece, std::min<size_t>(reader.getRoom(), updateLimits::kAnswerReadBufferBytes))) {
        bytes += piece.size();
        if (!reader.feed(piece.data(), piece.size()))
            break;
    }
    return file.error().empty();
}

// The notes about how the file is written that matter to hosts: a byte-order mark, notes that are no UTF-8.
void noteEncoding(const CAnswerReader& reader) {
    if (reader.getText().compare(0, 3, kByteOrderMark) == 0)
        std::printf(
            "Note: it begins with a UTF-8 byte-order mark. This checker skips it, but older ones take such a "
            "file for \"up to date\": save it without one.\n");
    const SUpdateAnswer& answer = reader.getAnswer();
    if (!isUtf8(answer.changeNotes) || !isUtf8(answer.revisionNotes))
        std::printf(
            "Note: its notes are not valid UTF-8; the host shows their bytes as they are. Save the file as "
            "UTF-8.\n");
}

int cannotRead(const std::string& path, const std::string& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "orlit-host: cannot read the answer file %s: %s\n", path.c_str(), error.c_str());
    return 1;
}

}  // namespace

int runAnswerCheckCommand(const std::string& path, const AnswerCheckHost& host) {
    AnswerFile file(path);
    std::string head;
    if (!file.isOpen() || (!file.read(head, 2) && !file.error().empty()))
        return cannotRead(path, file.error());
    // A gzip file is read as a server sends it precompressed; any other file as it is.
    const bool gzip = isGzip(head);
    CAnswerReader reader(gzip ? "gzip" : "");
    size_t bytes = 0;
    if (!feedFile(file, head, reader, bytes))
        return cannotRead(path, file.error());
    const EUpdateCheckEnd end = reader.finish();
    std::printf("Answer file %s: %s%zu bytes\n", path.c_str(),
                end == EUpdateCheckEnd::TOO_LARGE ? "more than " : "", bytes);
    if (gzip)
        std::printf(
            "It is gzip-compressed. Served with \"Content-Encoding: gzip\" (as a web server serves a "
            "precompressed file), the checker inflates it and reads what follows; served as it is, it is no "
            "version file.\n");
    if (end == EUpdateCheckEnd::TOO_LARGE || end == EUpdateCheckEnd::CORRUPT) {
        std::printf("It is not read within the checker's limits.\n");
        showFailure(reader, end, host);
        return kNoVersionFile;
    }
    if (gzip)
        std::printf("Inflated: %zu bytes\n", reader.getText().size());
    noteEncoding(reader);
    const SUpdateAnswer& answer = reader.getAnswer();
    if (end != EUpdateCheckEnd::ANSWERED) {
        std::printf("This is no version file: %s\n", whyNoVersionFile(reader.getText()).c_str());
        showFailure(reader, end, host);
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
