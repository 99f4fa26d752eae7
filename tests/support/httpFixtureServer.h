// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: it records every request and answers each
// path as it was told to (an answer, after a delay or not; no answer at all; a redirect; any status code;
// a body of any size, with or without a Content-Length header, at once or a chunk at a time on a connection
// that is then kept open).
//
//   HttpFixtureServer server;                       // listens on a free port of 127.0.0.1
//   server.setResponse("/lastVesmaraVersion.txt", FixtureResponse::answer("last: 40100 rev0\n"));
//   qputenv("ORLIT_UPDATE_SERVER", server.baseAddress().c_str());
//   ... run the event loop ...
//   server.requests()[0].target                     // "/lastVesmaraVersion.txt?a=..."
//
// Hostile answers, for the update checker's defences: a flood that never ends (an endless header line,
// endless header lines, an endless status line, endless "100 Continue" answers, endless 1-byte chunks, one
// chunk announced as 0x7FFFFFFFFFFFFFFF bytes followed by data), written as fast as the connection takes it.
// With useTls() the server speaks HTTPS (QSslSocket on the server side) with the given certificate.
//
// The server lives on the thread that creates it and works through that thread's Qt event loop;
// FixtureServerThread runs one on a thread of its own, so that it goes on sending while the thread under
// test is busy. The counters (requestCount, bytesSent, openConnections, lastCloseNs) may be read from any
// thread.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct FixtureRequest {
    std::string method;
    std::string target;                          // path and query exactly as sent
    std::string path;                            // target up to '?'
    std::map<std::string, std::string> headers;  // names in lower case
};

struct FixtureResponse {
    // Answers that never end.
    enum class Flood {
        NONE,
        HEADER_LINE,      // "HTTP/1.1 200 OK", then one header line that never ends
        HEADER_LINES,     // "HTTP/1.1 200 OK", then header lines without end
        STATUS_LINE,      // a status line that never ends
        CONTINUES,        // "HTTP/1.1 100 Continue" answers without end
        ONE_BYTE_CHUNKS,  // a chunked body of 1-byte chunks without end
        HUGE_CHUNK,       // a chunked body whose one chunk is announced as 0x7FFFFFFFFFFFFFFF bytes
    };

    bool hang = false;  // accept the request and never answer
    Flood flood = Flood::NONE;
    int status = 200;
    std::string reasonPhrase = "Fixture";
    std::string body;
    qint64 fillerBytes = 0;  // > 0: the body is this many bytes of filler lines instead
    bool sendContentLength = true;
    bool keepOpen = false;  // after the body, leave the connection open instead of closing it
    int delayMs = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    static FixtureResponse answer(const std::string& body, int delayMs = 0) {
        FixtureResponse r;
        r.body = body;
        r.delayMs = delayMs;
        return r;
    }
    static FixtureResponse withStatus(int code) {
        FixtureResponse r;
        r.status = code;
        r.body = "error page\n";
        return r;
    }
    static FixtureResponse redirect(const std::string& location, int code = 302) {
        FixtureResponse r;
        r.status = code;
        r.headers.push_back({"Location", location});
        return r;
    }
    static FixtureResponse never() {
        FixtureResponse r;
        r.hang = true;
        return r;
    }
    static FixtureResponse filler(qint64 bytes, bool withContentLength) {
        FixtureResponse r;
        r.fillerBytes = bytes;
        r.sendContentLength = withContentLength;
        return r;
    }
    // `bytes` of filler lines without a Content-Length, written a chunk at a time from the event loop, after
    // which the connection stays open: a body that only the receiver's own limit can end before its
    // time-out.
    static FixtureResponse growingAndKeptOpen(qint64 bytes) {
        FixtureResponse r = filler(bytes, false);
        r.keepOpen = true;
        return r;
    }

    static FixtureResponse flooding(Flood kind) {
        FixtureResponse r;
        r.flood = kind;
        return r;
    }

    // The bytes written per turn of the event loop for a body that is kept open.
    static const int CHUNK_BYTES = 32 * 1024;
};

// A QTcpServer that can hand out server-side QSslSockets instead of plain ones.
class FixtureTcpServer : public QTcpServer {
public:
    void useTls(const QSslCertificate& certificate, const QSslKey& key) {
        _tls = true;
        _certificate = certificate;
        _key = key;
    }
    bool isTls() const { return _tls; }

protected:
    void incomingConnection(qintptr descriptor) override {
        if (!_tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        QSslSocket* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(_certificate);
        socket->setPrivateKey(_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // A client that refuses the certificate just goes away.
        QObject::connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), socket,
                         [socket](const QList<QSslError>&) { socket->ignoreSslErrors(); });
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    bool _tls = false;
    QSslCertificate _certificate;
    QSslKey _key;
};

class HttpFixtureServer {
public:
    HttpFixtureServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] { acceptAll(); });
    }
    HttpFixtureServer(const HttpFixtureServer&) = delete;
    HttpFixtureServer& operator=(const HttpFixtureServer&) = delete;

    bool isListening() const { return _server.isListening(); }
    quint16 port() const { return _server.serverPort(); }
    // "http://127.0.0.1:<port>", or "https://<host>:<port>" after useTls().
    std::string baseAddress(const std::string& host = "127.0.0.1") const {
        return (_server.isTls() ? "https://" : "http://") + host + ":" + std::to_string(port());
    }

    // Speaks HTTPS from now on, with this certificate and key.
    void useTls(const QSslCertificate& certificate, const QSslKey& key) { _server.useTls(certificate, key); }

    // Requests received so far.
    int requestCount() const { return _requestCount.load(); }
    // Bytes written to all connections so far by floods (handed to the socket).
    qint64 bytesSent() const { return _bytesSent.load(); }
    // Connections accepted and not yet closed.
    int openConnections() const { return _openConnections.load(); }
    // When the last connection closed, as nowNs() (0: none yet).
    int64_t lastCloseNs() const { return _lastCloseNs.load(); }
    static int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // How to answer `path`; paths without a rule get the default response (404).
    void setResponse(const std::string& path, const FixtureResponse& response) { _rules[path] = response; }
    void clear() {
        _rules.clear();
        _requests.clear();
    }
    const std::vector<FixtureRequest>& requests() const { return _requests; }

private:
    void acceptAll() {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            ++_openConnections;
            QObject::connect(socket, &QObject::destroyed, [this] {
                --_openConnections;
                _lastCloseNs = nowNs();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const int headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0 || buffer->isEmpty())
                    return;
                const FixtureRequest request = parse(buffer->left(headerEnd));
                buffer->clear();
                _requests.push_back(request);
                ++_requestCount;
                auto rule = _rules.find(request.path);
                const FixtureResponse response =
                    rule != _rules.end() ? rule->second : FixtureResponse::withStatus(404);
                if (response.hang)
                    return;
                if (response.flood != FixtureResponse::Flood::NONE) {
                    flood(socket, response.flood);
                    return;
                }
                if (response.delayMs > 0)
                    QTimer::singleShot(response.delayMs, socket,
                                       [socket, response] { send(socket, response); });
                else
                    send(socket, response);
            });
        }
    }

    static FixtureRequest parse(const QByteArray& head) {
        FixtureRequest request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0).toStdString();
        request.target = first.value(1).toStdString();
        request.path = request.target.substr(0, request.target.find('?'));
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            std::string name = lines[i].left(colon).trimmed().toStdString();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            request.headers[name] = lines[i].mid(colon + 1).trimmed().toStdString();
        }
        return request;
    }

    // Writes the flood's start, then keeps about 1 MiB waiting in the socket, whatever the peer does.
    void flood(QTcpSocket* socket, FixtureResponse::Flood kind) {
        using Flood = FixtureResponse::Flood;
        QByteArray start;
        QByteArray unit;
        switch (kind) {
            case Flood::HEADER_LINE:
                start = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Endless: ";
                unit = QByteArray(64, 'a');
                break;
            case Flood::HEADER_LINES:
                start = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
                unit = "X-Endless: " + QByteArray(51, 'a') + "\r\n";
                break;
            case Flood::STATUS_LINE:
                start = "HTTP/1.1 200 ";
                unit = QByteArray(64, 'O');
                break;
            case Flood::CONTINUES:
                unit = "HTTP/1.1 100 Continue\r\n\r\n";
                break;
            case Flood::ONE_BYTE_CHUNKS:
                start = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
                unit = "1\r\na\r\n";
                break;
            case Flood::HUGE_CHUNK:
                start =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "7FFFFFFFFFFFFFFF\r\n";
                unit = "change filler text of a hostile update server\n";
                break;
            case Flood::NONE:
                return;
        }
        auto block = std::make_shared<QByteArray>();
        while (block->size() < 64 * 1024)
            block->append(unit);
        _bytesSent += socket->write(start);
        QSslSocket* tls = qobject_cast<QSslSocket*>(socket);
        // Over TLS, what waits is counted twice: before encryption and after it.
        auto waiting = [socket, tls] {
            return socket->bytesToWrite() + (tls != nullptr ? tls->encryptedBytesToWrite() : 0);
        };
        auto topUp = [this, socket, block, waiting] {
            // A guard for the machine that runs the tests: a client that lets the flood fill its memory
            // gets the connection cut at 1 GiB instead of taking all there is.
            if (residentMiB() > 1024) {
                socket->abort();
                return;
            }
            while (socket->state() == QAbstractSocket::ConnectedState && waiting() < 1024 * 1024)
                _bytesSent += socket->write(*block);
        };
        QObject::connect(socket, &QIODevice::bytesWritten, socket, topUp);
        if (tls != nullptr)
            QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, topUp);
        topUp();
    }

    // The process's resident memory in MiB; 0 where it cannot be read.
    static long residentMiB() {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.value(1).toLong() * 4096 / (1024 * 1024);
    }

    static void send(QTcpSocket* socket, const FixtureResponse& response) {
        QByteArray body = QByteArray::fromStdString(response.body);
        if (response.fillerBytes > 0) {
            const QByteArray line = "change filler text of a hostile or broken update server\n";
            body.clear();
            body.reserve(static_cast<int>(response.fillerBytes));
            while (body.size() < response.fillerBytes)
                body.append(line);
            body.truncate(static_cast<int>(response.fillerBytes));
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                          QByteArray::fromStdString(response.reasonPhrase) + "\r\n";
        for (const auto& header : response.headers)
            head += QByteArray::fromStdString(header.first + ": " + header.second + "\r\n");
        if (response.sendContentLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (response.keepOpen) {
            head += "Content-Type: text/plain\r\n\r\n";
            socket->write(head);
            sendInChunks(socket, std::make_shared<QByteArray>(body), 0);
            return;
        }
        head += "Content-Type: text/plain\r\nConnection: close\r\n\r\n";
        socket->write(head + body);
        socket->disconnectFromHost();
    }

    // Writes the body from `offset` on, one chunk per turn of the event loop; the socket stays open.
    static void sendInChunks(QTcpSocket* socket, const std::shared_ptr<QByteArray>& body, int offset) {
        if (offset >= body->size() || socket->state() != QAbstractSocket::ConnectedState)
            return;
        socket->write(body->mid(offset, FixtureResponse::CHUNK_BYTES));
        QTimer::singleShot(1, socket, [socket, body, offset] {
            sendInChunks(socket, body, offset + FixtureResponse::CHUNK_BYTES);
        });
    }

    // Declared before the server, whose connections update them as they go.
    std::atomic<int> _requestCount{0};
    std::atomic<qint64> _bytesSent{0};
    std::atomic<int> _openConnections{0};
    std::atomic<int64_t> _lastCloseNs{0};
    FixtureTcpServer _server;
    std::map<std::string, FixtureResponse> _rules;
    std::vector<FixtureRequest> _requests;
};

// An HttpFixtureServer on a thread of its own, set up by `setUp` on that thread before it serves; stopped
// (every connection closed) when the object goes. Requests may be read once it is stopped.
//
//   FixtureServerThread thread([](HttpFixtureServer& s) { s.setResponse(PATH, FixtureResponse::never()); });
//   qputenv("ORLIT_UPDATE_SERVER", thread.baseAddress().c_str());
class FixtureServerThread {
public:
    explicit FixtureServerThread(const std::function<void(HttpFixtureServer&)>& setUp) {
        std::promise<void> ready;
        std::future<void> started = ready.get_future();
        _thread = std::thread([this, setUp, &ready] {
            QEventLoop loop;
            HttpFixtureServer server;
            setUp(server);
            _loop = &loop;
            _server = &server;
            _tls = server.baseAddress().compare(0, 6, "https:") == 0;
            _port = server.port();
            ready.set_value();
            loop.exec();
            _requests = server.requests();
            _server = nullptr;
        });
        started.wait();
    }
    ~FixtureServerThread() { stop(); }
    FixtureServerThread(const FixtureServerThread&) = delete;
    FixtureServerThread& operator=(const FixtureServerThread&) = delete;

    // The running server: its counters may be read from here; null once stopped.
    const HttpFixtureServer* server() const { return _server; }
    std::string baseAddress(const std::string& host = "127.0.0.1") const {
        return (_tls ? "https://" : "http://") + host + ":" + std::to_string(_port);
    }

    // Closes every connection and ends the thread; later calls do nothing.
    void stop() {
        if (!_thread.joinable())
            return;
        QMetaObject::invokeMethod(_loop, "quit", Qt::QueuedConnection);
        _thread.join();
    }
    // The requests received; complete once stopped.
    const std::vector<FixtureRequest>& requests() const { return _requests; }

private:
    std::thread _thread;
    QEventLoop* _loop = nullptr;
    HttpFixtureServer* _server = nullptr;
    bool _tls = false;
    quint16 _port = 0;
    std::vector<FixtureRequest> _requests;
};
