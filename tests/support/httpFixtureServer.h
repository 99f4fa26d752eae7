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
// The server lives on the thread that creates it and works through that thread's Qt event loop.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct FixtureRequest {
    std::string method;
    std::string target;                          // path and query exactly as sent
    std::string path;                            // target up to '?'
    std::map<std::string, std::string> headers;  // names in lower case
};

struct FixtureResponse {
    bool hang = false;  // accept the request and never answer
    int status = 200;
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

    // The bytes written per turn of the event loop for a body that is kept open.
    static const int CHUNK_BYTES = 32 * 1024;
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
    std::string baseAddress() const { return "http://127.0.0.1:" + std::to_string(port()); }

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
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const int headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0 || buffer->isEmpty())
                    return;
                const FixtureRequest request = parse(buffer->left(headerEnd));
                buffer->clear();
                _requests.push_back(request);
                auto rule = _rules.find(request.path);
                const FixtureResponse response =
                    rule != _rules.end() ? rule->second : FixtureResponse::withStatus(404);
                if (response.hang)
                    return;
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
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Fixture\r\n";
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
    static void sendInChunks(QTcpSocket* socket, std::shared_ptr<QByteArray> body, int offset) {
        if (offset >= body->size() || socket->state() != QAbstractSocket::ConnectedState)
            return;
        socket->write(body->mid(offset, FixtureResponse::CHUNK_BYTES));
        QTimer::singleShot(1, socket, [socket, body, offset] {
            sendInChunks(socket, body, offset + FixtureResponse::CHUNK_BYTES);
        });
    }

    QTcpServer _server;
    std::map<std::string, FixtureResponse> _rules;
    std::vector<FixtureRequest> _requests;
};
