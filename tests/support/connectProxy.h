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
// It can also misbehave as a hostile or broken proxy does (misbehave()): close at once, answer CONNECT
// with a header or status line that never ends, or cut a tunnel it made during the TLS handshake or before
// the server's answer.
//
// Socks5Proxy does the same over SOCKS 5 and records whether it was handed a name or an address; it can
// ask for a user and password (RFC 1929) and refuse them.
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
    enum class Misbehaviour {
        NONE,
        CLOSE_AT_ONCE,      // closes every connection as soon as it is made, without a word
        FLOOD_HEADER,       // "HTTP/1.1 200 OK", then header lines for as long as they are read
        FLOOD_STATUS_LINE,  // a status line that never ends
        CUT_IN_HANDSHAKE,   // makes the tunnel, then closes when the client sends its first bytes
        CUT_BEFORE_ANSWER,  // makes the tunnel, then closes when the client sends its second piece (its
                            // handshake's end or its request), before the server can answer
    };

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
    void misbehave(Misbehaviour misbehaviour) { _misbehaviour = misbehaviour; }
    // Bytes of a flood sent so far.
    long long flooded() const { return _flooded; }
    const std::vector<Connect>& connects() const { return _connects; }
    // Tunnels opened so far.
    int tunnels() const { return _tunnels; }

private:
    void acceptAll() {
        while (QTcpSocket* client = _server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            if (_misbehaviour == Misbehaviour::CLOSE_AT_ONCE) {
                ++_accepted;
                client->abort();
                client->deleteLater();
                continue;
            }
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
        if (_misbehaviour == Misbehaviour::FLOOD_HEADER || _misbehaviour == Misbehaviour::FLOOD_STATUS_LINE) {
            flood(client);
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
        if (_misbehaviour == Misbehaviour::CUT_IN_HANDSHAKE ||
            _misbehaviour == Misbehaviour::CUT_BEFORE_ANSWER) {
            // The client's pieces are counted as they come; at the cut the connection goes, so no answer of
            // the server can reach the client.
            const int cutAt = _misbehaviour == Misbehaviour::CUT_IN_HANDSHAKE ? 1 : 2;
            tunnelToLoopback(client, _tunnelPort, "HTTP/1.1 200 Connection established\r\n\r\n", rest);
            auto pieces = std::make_shared<int>(0);
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, pieces, cutAt] {
                if (++*pieces >= cutAt)
                    client->abort();
            });
            return;
        }
        tunnelToLoopback(client, _tunnelPort, "HTTP/1.1 200 Connection established\r\n\r\n", rest);
    }

    // Writes the flood as fast as the client reads it, for as long as it stays.
    void flood(QTcpSocket* client) {
        const bool statusLine = _misbehaviour == Misbehaviour::FLOOD_STATUS_LINE;
        client->write(statusLine ? "HTTP/1.1 200 " : "HTTP/1.1 200 OK\r\n");
        const QByteArray piece = statusLine ? QByteArray(64 * 1024, 'a')
                                            : QByteArray("X-Flood: ") + QByteArray(1000, 'a') + "\r\n";
        const auto more = [this, client, piece] {
            while (client->state() == QAbstractSocket::ConnectedState &&
                   client->bytesToWrite() < 1024 * 1024) {
                client->write(piece);
                _flooded += piece.size();
            }
        };
        QObject::connect(client, &QTcpSocket::bytesWritten, client, more);
        more();
    }

    QTcpServer _server;
    quint16 _tunnelPort;
    std::string _expected;
    int _refusal = 0;
    std::vector<Connect> _connects;
    int _tunnels = 0;
    int _accepted = 0;
    long long _flooded = 0;
    Misbehaviour _misbehaviour = Misbehaviour::NONE;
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
    // From now on a client must log in with this user and password (RFC 1929); a client that offers no
    // such way gets "no acceptable method".
    void requireLogin(const std::string& user, const std::string& password) {
        _login = std::string(1, static_cast<char>(user.size())) + user +
                 std::string(1, static_cast<char>(password.size())) + password;
    }
    // Logins received, as "user:password".
    const std::vector<std::string>& logins() const { return _logins; }

private:
    void acceptAll() {
        while (QTcpSocket* client = _server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto greeted = std::make_shared<bool>(false);
            auto loggedIn = std::make_shared<bool>(_login.empty());
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QTcpSocket::readyRead, client,
                             [this, client, buffer, greeted, loggedIn] {
                                 if (client->property("tunnel").toBool())
                                     return;
                                 buffer->append(client->readAll());
                                 if (!*greeted)
                                     greet(client, *buffer, *greeted);
                                 if (*greeted && !*loggedIn)
                                     logIn(client, *buffer, *loggedIn);
                                 if (*greeted && *loggedIn)
                                     request(client, *buffer);
                             });
        }
    }

    // The client's methods: "no authentication" is chosen (or, when a login is required, user and
    // password), or none.
    void greet(QTcpSocket* client, QByteArray& buffer, bool& greeted) {
        if (buffer.size() < 2 || buffer.size() < 2 + static_cast<unsigned char>(buffer[1]))
            return;
        const QByteArray methods = buffer.mid(2, static_cast<unsigned char>(buffer[1]));
        buffer.remove(0, 2 + methods.size());
        greeted = true;
        const char wanted = _login.empty() ? '\0' : '\x02';
        client->write(methods.contains(wanted) ? QByteArray("\x05", 1) + wanted : QByteArray("\x05\xff", 2));
    }

    // RFC 1929: version 1, the user and the password after their lengths; answered 0 when they match.
    void logIn(QTcpSocket* client, QByteArray& buffer, bool& loggedIn) {
        if (buffer.size() < 2 || buffer.size() < 3 + static_cast<unsigned char>(buffer[1]))
            return;
        const int userBytes = static_cast<unsigned char>(buffer[1]);
        const int passwordBytes = static_cast<unsigned char>(buffer[2 + userBytes]);
        if (buffer.size() < 3 + userBytes + passwordBytes)
            return;
        const std::string login = buffer.mid(1, 2 + userBytes + passwordBytes).toStdString();
        _logins.push_back(buffer.mid(2, userBytes).toStdString() + ":" +
                          buffer.mid(3 + userBytes, passwordBytes).toStdString());
        buffer.remove(0, 3 + userBytes + passwordBytes);
        loggedIn = login == _login;
        client->write(loggedIn ? QByteArray("\x01\x00", 2) : QByteArray("\x01\x01", 2));
        if (!loggedIn)
            client->disconnectFromHost();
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
    std::string _login;  // as RFC 1929 sends it, after the version byte; empty for none
    std::vector<std::string> _logins;
};
