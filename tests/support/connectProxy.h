// A small forward proxy on 127.0.0.1 for tests: it speaks CONNECT only (as an HTTP proxy does for https://
// addresses) and leads every tunnel to one port of 127.0.0.1, whatever host the CONNECT names, so that a
// request to "https://other.example" reaches a loopback fixture server. It can ask for Basic credentials
// (407 until they come) and can refuse every tunnel with a status of its own. It records what it was asked.
//
//   HttpFixtureServer https;  https.useTls(...);
//   ConnectProxy proxy(https.port());
//   proxy.requireCredentials("ann", "s3cret");
//   ... a check with https_proxy=http://ann:s3cret@127.0.0.1:<proxy.port()> ...
//   proxy.connects()  // {{"other.example:443", ""}, {"other.example:443", "Basic YW5uOnMzY3JldA=="}}
//
// It lives on the thread that creates it and works through that thread's Qt event loop.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ConnectProxy {
public:
    // One CONNECT received: its target ("host:port") and its Proxy-Authorization value ("" for none).
    struct Connect {
        std::string target;
        std::string authorization;
    };

    explicit ConnectProxy(quint16 tunnelPort) : _tunnelPort(tunnelPort) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] { acceptAll(); });
    }
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    quint16 port() const { return _server.serverPort(); }
    // "http://127.0.0.1:<port>", with "user:password@" when given.
    std::string address(const std::string& credentials = "") const {
        return "http://" + (credentials.empty() ? "" : credentials + "@") +
               "127.0.0.1:" + std::to_string(port());
    }
    // From now on a CONNECT without these Basic credentials gets 407.
    void requireCredentials(const std::string& user, const std::string& password) {
        _expected = "Basic " + QByteArray::fromStdString(user + ":" + password).toBase64().toStdString();
    }
    // From now on every CONNECT gets this status (e.g. 403) and no tunnel.
    void refuseWith(int status) { _refusal = status; }
    const std::vector<Connect>& connects() const { return _connects; }
    // Tunnels opened so far.
    int tunnels() const { return _tunnels; }

private:
    void acceptAll() {
        while (QTcpSocket* client = _server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, buffer] {
                if (client->property("tunnel").toBool())
                    return;
                buffer->append(client->readAll());
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                const QByteArray rest = buffer->mid(end + 4);
                buffer->clear();
                answer(client, head, rest);
            });
        }
    }

    void answer(QTcpSocket* client, const QByteArray& head, const QByteArray& rest) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Connect connect{first.value(1).toStdString(), ""};
        for (const QByteArray& line : lines) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization")
                connect.authorization = line.mid(colon + 1).trimmed().toStdString();
        }
        _connects.push_back(connect);
        if (first.value(0) != "CONNECT") {
            client->write(
                "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        if (_refusal != 0) {
            client->write("HTTP/1.1 " + QByteArray::number(_refusal) +
                          " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        if (!_expected.empty() && connect.authorization != _expected) {
            client->write(
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                "realm=\"orlit\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        openTunnel(client, rest);
    }

    void openTunnel(QTcpSocket* client, const QByteArray& rest) {
        client->setProperty("tunnel", true);
        ++_tunnels;
        QTcpSocket* upstream = new QTcpSocket(client);
        QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!rest.isEmpty())
                upstream->write(rest);
            if (client->bytesAvailable() > 0)
                upstream->write(client->readAll());
        });
        QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, client,
                         [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client,
                         [client] { client->disconnectFromHost(); });
        QObject::connect(client, &QTcpSocket::disconnected, upstream,
                         [upstream] { upstream->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress::LocalHost, _tunnelPort);
    }

    QTcpServer _server;
    quint16 _tunnelPort;
    std::string _expected;
    int _refusal = 0;
    std::vector<Connect> _connects;
    int _tunnels = 0;
};
