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
// Socks5Proxy does the same over SOCKS 5 and records whether it was handed a name or an address.
//
// Both live on the thread that creates them and works through that thread's Qt event loop.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Leads `client` to `port` on 127.0.0.1: once connected there, `greeting` goes to the client and `rest`
// (bytes the client sent after its request) upstream; from then on bytes flow both ways until either side
// closes.
inline void tunnelToLoopback(QTcpSocket* client, quint16 port, const QByteArray& greeting,
                             const QByteArray& rest) {
    client->setProperty("tunnel", true);
    QTcpSocket* upstream = new QTcpSocket(client);
    QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, greeting, rest] {
        client->write(greeting);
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
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    QObject::connect(client, &QTcpSocket::disconnected, upstream,
                     [upstream] { upstream->disconnectFromHost(); });
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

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
        ++_tunnels;
        tunnelToLoopback(client, _tunnelPort, "HTTP/1.1 200 Connection established\r\n\r\n", rest);
    }

    QTcpServer _server;
    quint16 _tunnelPort;
    std::string _expected;
    int _refusal = 0;
    std::vector<Connect> _connects;
    int _tunnels = 0;
};

// A SOCKS 5 proxy on 127.0.0.1 without authentication, for the same tests: every CONNECT leads to one port
// of 127.0.0.1, and the address the client named is recorded as it came: "name:other.example:443" for a
// name (the client left the lookup to the proxy), "address:192.0.2.1:443" for an IPv4 or IPv6 address.
class Socks5Proxy {
public:
    explicit Socks5Proxy(quint16 tunnelPort) : _tunnelPort(tunnelPort) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] { acceptAll(); });
    }
    Socks5Proxy(const Socks5Proxy&) = delete;
    Socks5Proxy& operator=(const Socks5Proxy&) = delete;

    quint16 port() const { return _server.serverPort(); }
    const std::vector<std::string>& targets() const { return _targets; }

private:
    void acceptAll() {
        while (QTcpSocket* client = _server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto greeted = std::make_shared<bool>(false);
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, buffer, greeted] {
                if (client->property("tunnel").toBool())
                    return;
                buffer->append(client->readAll());
                if (!*greeted)
                    greet(client, *buffer, *greeted);
                if (*greeted)
                    request(client, *buffer);
            });
        }
    }

    // The client's methods: "no authentication" is chosen, or none.
    static void greet(QTcpSocket* client, QByteArray& buffer, bool& greeted) {
        if (buffer.size() < 2 || buffer.size() < 2 + static_cast<unsigned char>(buffer[1]))
            return;
        const QByteArray methods = buffer.mid(2, static_cast<unsigned char>(buffer[1]));
        buffer.remove(0, 2 + methods.size());
        greeted = true;
        client->write(methods.contains('\0') ? QByteArray("\x05\x00", 2) : QByteArray("\x05\xff", 2));
    }

    void request(QTcpSocket* client, QByteArray& buffer) {
        if (buffer.size() < 5)
            return;
        const char type = buffer[3];
        const int addressBytes = type == 1 ? 4 : type == 4 ? 16 : 1 + static_cast<unsigned char>(buffer[4]);
        if (buffer.size() < 4 + addressBytes + 2)
            return;
        const QByteArray address = buffer.mid(4, addressBytes);
        const int port = (static_cast<unsigned char>(buffer[4 + addressBytes]) << 8) |
                         static_cast<unsigned char>(buffer[5 + addressBytes]);
        std::string target;
        if (type == 3) {
            target = "name:" + address.mid(1).toStdString();
        } else {
            QHostAddress parsed;
            if (type == 1)
                parsed.setAddress(
                    qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(address.constData())));
            else
                parsed.setAddress(reinterpret_cast<const quint8*>(address.constData()));
            target = "address:" + parsed.toString().toStdString();
        }
        _targets.push_back(target + ":" + std::to_string(port));
        const QByteArray rest = buffer.mid(4 + addressBytes + 2);
        buffer.clear();
        tunnelToLoopback(client, _tunnelPort, QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10),
                         rest);
    }

    QTcpServer _server;
    quint16 _tunnelPort;
    std::vector<std::string> _targets;
};
