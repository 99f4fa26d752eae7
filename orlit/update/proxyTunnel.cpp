#include "orlit/update/proxyTunnel.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <utility>

#include "orlit/update/updateLimits.h"

namespace {

using updateLimits::kAnswerReadBufferBytes;
using updateLimits::kMaxProxyAnswerBytes;

constexpr unsigned char kSocksVersion = 5;
constexpr unsigned char kSocksNoLogin = 0x00;
constexpr unsigned char kSocksUserPassword = 0x02;
constexpr unsigned char kSocksNoAcceptableMethod = 0xFF;
constexpr char kSocksIPv4 = 1;
constexpr char kSocksName = 3;
constexpr char kSocksIPv6 = 4;

// Connections to the listening port that have not yet shown the tunnel's secret, at most, at once.
constexpr int kMaxUnprovenPeers = 8;

// `bytes` random bytes, as hex digits.
QByteArray getRandomHex(int bytes) {
    QByteArray random(bytes, '\0');
    for (char& byte : random)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return random.toHex();
}

// Whether `given` is `expected`, in a time that depends on the length of `expected` only.
bool isSameSecret(const QByteArray& given, const QByteArray& expected) {
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    for (int i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i]) ^
                      static_cast<unsigned char>(i < given.size() ? given[i] : '\0');
    return difference == 0;
}

// The value of the Proxy-Authorization header of `head` (a request's lines), empty when there is none.
QByteArray getProxyAuthorization(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization")
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// "host:port", an IPv6 address in brackets, as CONNECT and its Host header name the server.
QByteArray getAuthority(const std::string& host, int port) {
    const QByteArray name = QByteArray::fromStdString(host);
    return (host.find(':') != std::string::npos ? "[" + name + "]" : name) + ":" + QByteArray::number(port);
}

// The SOCKS request's address part for an address: its type byte and bytes.
bool getSocksAddress(const QHostAddress& address, QByteArray& bytes, char& type) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4 && address.protocol() == QAbstractSocket::IPv4Protocol) {
        type = kSocksIPv4;
        bytes.clear();
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(static_cast<char>((v4 >> shift) & 0xFF));
        return true;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    type = kSocksIPv6;
    bytes = QByteArray(reinterpret_cast<const char*>(v6.c), 16);
    return true;
}

}  // namespace

CProxyTunnel::CProxyTunnel(const SUpdateProxy& proxy, const std::string& host, int port,
                           std::function<void()> onFailure)
    : _proxy(proxy),
      _host(host),
      _port(port),
      _onFailure(std::move(onFailure)),
      _secretUser(getRandomHex(8)),
      _secretPassword(getRandomHex(16)),
      _secret((_secretUser + ":" + _secretPassword).toBase64()) {}

CProxyTunnel::~CProxyTunnel() {
    _dropPeers();
    _dropUpstream();
    if (_client != nullptr) {
        QObject::disconnect(_client, nullptr, this, nullptr);
        _client->abort();
    }
}

bool CProxyTunnel::listen() {
    _server = new QTcpServer(this);
    QObject::connect(_server, &QTcpServer::newConnection, this, &CProxyTunnel::_accept);
    return _server->listen(QHostAddress::LocalHost, 0);
}

QNetworkProxy CProxyTunnel::getQtProxy() const {
    return QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromLatin1("127.0.0.1"), _server->serverPort(),
                         QString::fromLatin1(_secretUser), QString::fromLatin1(_secretPassword));
}

void CProxyTunnel::_accept() {
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        if (_client != nullptr || _stage != Stage::WAITING || _peers.size() >= kMaxUnprovenPeers) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _peers.push_back({socket, {}, 0, false});
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _readPeer(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { _dropPeer(socket); });
    }
}

void CProxyTunnel::_readPeer(QTcpSocket* socket) {
    auto peer =
        std::find_if(_peers.begin(), _peers.end(), [socket](const SPeer& p) { return p.socket == socket; });
    if (peer == _peers.end())
        return;
    const QByteArray read = socket->read(kMaxProxyAnswerBytes + 1 - peer->received);
    peer->received += read.size();
    peer->buffer.append(read);
    for (int end = peer->buffer.indexOf("\r\n\r\n"); end >= 0; end = peer->buffer.indexOf("\r\n\r\n")) {
        const QByteArray head = peer->buffer.left(end);
        peer->buffer.remove(0, end + 4);
        const QByteArray authorization = getProxyAuthorization(head);
        const int space = authorization.indexOf(' ');
        if (space > 0 && authorization.left(space).toLower() == "basic" &&
            isSameSecret(authorization.mid(space + 1).trimmed(), _secret)) {
            const QByteArray rest = peer->buffer;  // the peer goes, its buffer with it
            _takeClient(socket, rest);
            return;
        }
        if (!authorization.isEmpty() || peer->asked) {
            // a wrong secret, or none once more: this is not this process's manager
            _dropPeer(socket);
            return;
        }
        // Qt sends the proxy's credentials only when asked, on this connection or on a new one.
        peer->asked = true;
        socket->write(
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
            "realm=\"update check\"\r\nContent-Length: 0\r\n\r\n");
    }
    if (peer->received > kMaxProxyAnswerBytes)
        _dropPeer(socket);
}

void CProxyTunnel::_dropPeer(QTcpSocket* socket) {
    const auto peer =
        std::find_if(_peers.begin(), _peers.end(), [socket](const SPeer& p) { return p.socket == socket; });
    if (peer == _peers.end())
        return;
    _peers.erase(peer);
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void CProxyTunnel::_dropPeers() {
    while (!_peers.empty())
        _dropPeer(_peers.back().socket);
}

void CProxyTunnel::_takeClient(QTcpSocket* socket, const QByteArray& rest) {
    const auto peer =
        std::find_if(_peers.begin(), _peers.end(), [socket](const SPeer& p) { return p.socket == socket; });
    _peers.erase(peer);
    QObject::disconnect(socket, nullptr, this, nullptr);
    // One request, one proven connection: nobody else gets a way through the proxy.
    _dropPeers();
    _server->close();
    _client = socket;
    QObject::connect(socket, &QTcpSocket::readyRead, this, &CProxyTunnel::_readClient);
    QObject::connect(socket, &QTcpSocket::bytesWritten, this, &CProxyTunnel::_pump);
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this] {
        // Qt gave the request up (the check ended): nothing more goes upstream.
        if (_stage != Stage::FAILED)
            _stage = Stage::FAILED;
        _dropUpstream();
    });
    // Qt's CONNECT names the server that this tunnel was made for; it goes no further.
    _clientEarly = rest.left(kMaxProxyAnswerBytes + 1);
    if (socket->bytesAvailable() > 0)
        _readClient();
    _startUpstream();
}

void CProxyTunnel::_readClient() {
    if (_client == nullptr)
        return;
    if (_stage == Stage::TUNNEL) {
        if (_upstream != nullptr)
            _upstream->write(_client->readAll());
        return;
    }
    _clientEarly.append(_client->read(kMaxProxyAnswerBytes + 1 - _clientEarly.size()));
}

void CProxyTunnel::_startUpstream() {
    const QHostAddress literal(QString::fromStdString(_host));
    if (_proxy.kind == EUpdateProxyKind::SOCKS5_REMOTE_DNS || _proxy.kind == EUpdateProxyKind::SOCKS5) {
        char type = kSocksName;
        if (!literal.isNull()) {
            getSocksAddress(literal, _socksAddress, type);
        } else if (_proxy.kind == EUpdateProxyKind::SOCKS5) {
            // socks5://: the name is resolved here, and the proxy is handed an address.
            _stage = Stage::RESOLVING;
            QHostInfo::lookupHost(QString::fromStdString(_host), this, SLOT(_resolved(QHostInfo)));
            return;
        } else {
            const QByteArray name = QByteArray::fromStdString(_host).left(255);
            _socksAddress = static_cast<char>(name.size()) + name;
        }
        _socksAddress.prepend(type);
    }
    _connectUpstream();
}

void CProxyTunnel::_resolved(const QHostInfo& info) {
    if (_stage != Stage::RESOLVING)
        return;
    char type = kSocksName;
    for (const QHostAddress& address : info.addresses()) {
        if (getSocksAddress(address, _socksAddress, type)) {
            _socksAddress.prepend(type);
            _connectUpstream();
            return;
        }
    }
    _fail(EProxyFailure::TARGET_NOT_FOUND);
}

void CProxyTunnel::_reportFailure() {
    if (_onFailure)
        _onFailure();
}

void CProxyTunnel::_connectUpstream() {
    _stage = Stage::CONNECTING;
    _buffer.clear();
    _upstream = new QTcpSocket(this);
    _upstream->setReadBufferSize(kAnswerReadBufferBytes);
    QObject::connect(_upstream, &QTcpSocket::stateChanged, this, &CProxyTunnel::_upstreamStateChanged);
    QObject::connect(_upstream, &QTcpSocket::readyRead, this, &CProxyTunnel::_readUpstream);
    QObject::connect(_upstream, &QTcpSocket::connected, this, [this] {
        if (_proxy.kind == EUpdateProxyKind::HTTP) {
            const QByteArray authority = getAuthority(_host, _port);
            QByteArray request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
            if (_credentialsSent)
                request += "Proxy-Authorization: Basic " +
                           QByteArray::fromStdString(_proxy.user + ":" + _proxy.password).toBase64() + "\r\n";
            _upstream->write(request + "\r\n");
            ++_facts.connectsSent;
            _stage = Stage::HTTP_ANSWER;
        } else {
            QByteArray greeting;
            greeting.append(static_cast<char>(kSocksVersion));
            if (_proxy.user.empty()) {
                greeting.append(static_cast<char>(1)).append(static_cast<char>(kSocksNoLogin));
            } else {
                greeting.append(static_cast<char>(2)).append(static_cast<char>(kSocksNoLogin));
                greeting.append(static_cast<char>(kSocksUserPassword));
            }
            _upstream->write(greeting);
            _stage = Stage::SOCKS_METHOD;
        }
    });
    _upstream->connectToHost(QString::fromStdString(_proxy.host), static_cast<quint16>(_proxy.port));
}

void CProxyTunnel::_upstreamStateChanged() {
    if (_upstream == nullptr || _upstream->state() != QAbstractSocket::UnconnectedState)
        return;
    switch (_stage) {
        case Stage::CONNECTING:
            switch (_upstream->error()) {
                case QAbstractSocket::HostNotFoundError:
                    _fail(EProxyFailure::NOT_FOUND);
                    return;
                case QAbstractSocket::ConnectionRefusedError:
                    _fail(EProxyFailure::REFUSED);
                    return;
                case QAbstractSocket::RemoteHostClosedError:
                    _fail(EProxyFailure::CLOSED);
                    return;
                default:
                    _fail(EProxyFailure::UNREACHABLE);
                    return;
            }
        case Stage::HTTP_ANSWER:
        case Stage::SOCKS_METHOD:
        case Stage::SOCKS_LOGIN:
        case Stage::SOCKS_REPLY:
            _readUpstream();
            if (_stage != Stage::FAILED && _stage != Stage::TUNNEL && _stage != Stage::CONNECTING)
                _fail(EProxyFailure::CLOSED);
            return;
        case Stage::TUNNEL:
            _facts.closedByProxy = true;
            _pump();
            return;
        default:
            return;
    }
}

void CProxyTunnel::_readUpstream() {
    if (_upstream == nullptr)
        return;
    if (_stage == Stage::HTTP_ANSWER)
        _readHttpAnswer();
    else if (_stage == Stage::SOCKS_METHOD || _stage == Stage::SOCKS_LOGIN || _stage == Stage::SOCKS_REPLY)
        _readSocks();
    else if (_stage == Stage::TUNNEL)
        _pump();
}

void CProxyTunnel::_readHttpAnswer() {
    _buffer.append(_upstream->read(kMaxProxyAnswerBytes + 1 - _buffer.size()));
    const int end = _buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (_buffer.size() > kMaxProxyAnswerBytes)
            _fail(EProxyFailure::ANSWER_TOO_LARGE);
        return;
    }
    const QByteArray head = _buffer.left(end);
    const QByteArray statusLine = head.left(head.indexOf("\r\n") < 0 ? head.size() : head.indexOf("\r\n"));
    // "HTTP/1.1 200 Connection established"
    bool ok = statusLine.startsWith("HTTP/1.") && statusLine.size() >= 12 && statusLine[8] == ' ';
    const int status = ok ? statusLine.mid(9, 3).toInt(&ok) : 0;
    if (!ok || status < 100 || (statusLine.size() > 12 && statusLine[12] != ' ')) {
        _fail(EProxyFailure::NOT_HTTP);
        return;
    }
    _facts.status = status;
    _facts.reasonPhrase = statusLine.mid(13).toStdString();
    if (status >= 200 && status <= 299) {
        _established(_buffer.mid(end + 4));
        return;
    }
    if (status == 407 && !_proxy.user.empty() && !_credentialsSent) {
        // Asked: the credentials of the proxy address, once, on a connection of their own.
        _credentialsSent = true;
        _dropUpstream();
        _connectUpstream();
        return;
    }
    if (status == 407)
        _fail(_proxy.user.empty() ? EProxyFailure::WANTS_CREDENTIALS : EProxyFailure::CREDENTIALS_REFUSED);
    else
        _fail(EProxyFailure::TUNNEL_REFUSED);
}

void CProxyTunnel::_readSocks() {
    _buffer.append(_upstream->read(kMaxProxyAnswerBytes + 1 - _buffer.size()));
    if (_stage == Stage::SOCKS_METHOD && _buffer.size() >= 2)
        _readSocksMethod();
    if (_stage == Stage::SOCKS_LOGIN && _buffer.size() >= 2) {
        if (_buffer.at(1) != 0) {
            _fail(EProxyFailure::SOCKS_LOGIN_REFUSED);
            return;
        }
        _buffer.remove(0, 2);
        _sendSocksRequest();
    }
    if (_stage == Stage::SOCKS_REPLY && _buffer.size() >= 5)
        _readSocksReply();
}

void CProxyTunnel::_readSocksMethod() {
    const auto method = static_cast<unsigned char>(_buffer[1]);
    const bool known =
        method == kSocksNoLogin || method == kSocksUserPassword || method == kSocksNoAcceptableMethod;
    if (static_cast<unsigned char>(_buffer[0]) != kSocksVersion || !known) {
        _fail(EProxyFailure::NOT_SOCKS);
    } else if (method == kSocksNoLogin) {
        _buffer.remove(0, 2);
        _sendSocksRequest();
    } else if (method == kSocksUserPassword && !_proxy.user.empty()) {
        _buffer.remove(0, 2);
        // RFC 1929: version 1, then the user and the password, each after its length.
        const QByteArray user = QByteArray::fromStdString(_proxy.user).left(255);
        const QByteArray password = QByteArray::fromStdString(_proxy.password).left(255);
        _upstream->write(QByteArray(1, 1) + static_cast<char>(user.size()) + user +
                         static_cast<char>(password.size()) + password);
        _stage = Stage::SOCKS_LOGIN;
    } else {
        // asked for a login that the address does not hold, or none of the ways offered is taken
        _fail(_proxy.user.empty() ? EProxyFailure::SOCKS_WANTS_LOGIN : EProxyFailure::SOCKS_NO_METHOD);
    }
}

void CProxyTunnel::_readSocksReply() {
    const auto byte = [this](int i) { return static_cast<unsigned char>(_buffer[i]); };
    if (byte(0) != kSocksVersion) {
        _fail(EProxyFailure::NOT_SOCKS);
        return;
    }
    if (byte(1) != 0) {
        _facts.socksReply = byte(1);
        _fail(EProxyFailure::SOCKS_REFUSED);
        return;
    }
    const char type = _buffer[3];
    const int addressBytes = type == kSocksIPv4   ? 4
                             : type == kSocksIPv6 ? 16
                             : type == kSocksName ? 1 + byte(4)
                                                  : -1;
    if (addressBytes < 0) {
        _fail(EProxyFailure::NOT_SOCKS);
        return;
    }
    const int replyBytes = 4 + addressBytes + 2;
    if (_buffer.size() >= replyBytes)
        _established(_buffer.mid(replyBytes));
}

void CProxyTunnel::_sendSocksRequest() {
    // CONNECT (1), a reserved zero, the address (its type byte first), the port in network order.
    QByteArray request;
    request.append(static_cast<char>(kSocksVersion)).append(static_cast<char>(1)).append('\0');
    request.append(_socksAddress);
    request.append(static_cast<char>((_port >> 8) & 0xFF)).append(static_cast<char>(_port & 0xFF));
    _upstream->write(request);
    _stage = Stage::SOCKS_REPLY;
}

void CProxyTunnel::_established(const QByteArray& rest) {
    _stage = Stage::TUNNEL;
    _facts.established = true;
    _buffer.clear();
    if (_client == nullptr)
        return;
    _client->write("HTTP/1.1 200 Connection established\r\n\r\n");
    if (!rest.isEmpty())
        _client->write(rest);
    if (!_clientEarly.isEmpty())
        _upstream->write(_clientEarly);
    _clientEarly.clear();
    _pump();
}

void CProxyTunnel::_pump() {
    if (_stage != Stage::TUNNEL || _client == nullptr || _upstream == nullptr)
        return;
    while (_client->bytesToWrite() < kAnswerReadBufferBytes && _upstream->bytesAvailable() > 0)
        _client->write(_upstream->read(kAnswerReadBufferBytes));
    if (_upstream->state() == QAbstractSocket::UnconnectedState && _upstream->bytesAvailable() == 0)
        _client->disconnectFromHost();
}

void CProxyTunnel::_fail(EProxyFailure failure) {
    if (_stage == Stage::FAILED)
        return;
    _stage = Stage::FAILED;
    _facts.failure = failure;
    _dropUpstream();
    if (_client != nullptr) {
        // Qt hears at once that there is no tunnel (with any Qt: a proxy that closes without a word would
        // leave Qt 5 waiting).
        _client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        _client->disconnectFromHost();
    }
    QMetaObject::invokeMethod(this, "_reportFailure", Qt::QueuedConnection);
}

void CProxyTunnel::_dropUpstream() {
    if (_upstream == nullptr)
        return;
    QTcpSocket* upstream = _upstream;
    _upstream = nullptr;
    QObject::disconnect(upstream, nullptr, this, nullptr);
    upstream->abort();
    upstream->deleteLater();
}
