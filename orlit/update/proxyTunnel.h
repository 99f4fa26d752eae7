// The way through a proxy that the environment names, set up by the checker's own code: Qt's network
// access manager is handed a proxy on 127.0.0.1 that only this object answers, and this object makes the
// tunnel to the update server through the real proxy (an HTTP proxy asked with CONNECT, or a SOCKS 5
// proxy), then carries bytes both ways. So a proxy is held to the same bounds as a server, the same with
// every Qt:
//   - its answer to CONNECT may be updateLimits::kMaxProxyAnswerBytes long; a longer one (an endless header
//     or status line) ends the tunnel at once. A SOCKS answer has a fixed shape and is read exactly;
//   - a proxy that closes, refuses or cannot be found ends the tunnel at once, with what happened;
//   - the credentials of the proxy address are sent once, only after the proxy asked for them (407, or the
//     SOCKS user-and-password way);
//   - what happened is recorded as facts of the tunnel (SProxyTunnelFacts), never read from Qt's errors;
//   - at most a few KiB wait in either direction: bytes are read from one side only as fast as the other
//     takes them.
// Which proxy a request takes is decided by the rule of updateProxy.h; a tunnel is made for one request.
// The listening port serves this process's manager only: the proxy handed to Qt carries a user and a
// password made at random for this tunnel, and a connection is led on only once its CONNECT carries them
// ("Proxy-Authorization: Basic ..."). Qt 5 and Qt 6 send them only after a 407, on the same connection, so
// a CONNECT without them is answered 407 once (Proxy-Authenticate: Basic); a wrong secret, a second
// CONNECT without one, or more than kMaxProxyAnswerBytes before it, closes that connection, which never
// reaches the real proxy. At most a few such connections wait at once; later ones are closed at once. The
// first connection that proves the secret is the tunnel's client; then the port closes and every other
// connection with it. The secret is compared in constant time and never logged or shown.
//
//   CProxyTunnel tunnel(choice, "updates.example", 443, [&] { giveUp(); });
//   if (tunnel.listen()) manager->setProxy(tunnel.getQtProxy());
//   ... later: tunnel.getFacts().failure, .status, ...
//
// Threads: the thread that creates it, which runs a Qt event loop; `onFailure` is called there, from the
// event loop (never from within a call of the owner), once, when the tunnel fails.
#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "orlit/update/updateProxy.h"

class QTcpServer;
class QTcpSocket;
class QHostInfo;

/// What went wrong on the way through a proxy; NONE while nothing did.
enum class EProxyFailure {
    NONE,
    NOT_FOUND,            ///< the proxy's host name is not known
    REFUSED,              ///< nothing listens at the proxy's address
    UNREACHABLE,          ///< the proxy's address cannot be reached (no route, a network error)
    CLOSED,               ///< the proxy closed the connection before it answered
    ANSWER_TOO_LARGE,     ///< its answer to CONNECT grew beyond updateLimits::kMaxProxyAnswerBytes
    NOT_HTTP,             ///< its answer to CONNECT is no HTTP answer
    WANTS_CREDENTIALS,    ///< it answered 407 and the proxy address holds no user
    CREDENTIALS_REFUSED,  ///< it answered 407 to the credentials of the proxy address
    TUNNEL_REFUSED,       ///< it answered CONNECT with another status (status, reasonPhrase)
    NOT_SOCKS,            ///< its answer is no SOCKS 5 answer
    SOCKS_WANTS_LOGIN,    ///< it wants a user and password and the proxy address holds none
    SOCKS_NO_METHOD,      ///< it accepts none of the ways to log in that were offered
    SOCKS_LOGIN_REFUSED,  ///< it refused the user and password of the proxy address
    SOCKS_REFUSED,        ///< it did not lead to the server (socksReply: RFC 1928's reply code)
    TARGET_NOT_FOUND,     ///< socks5://: the server's host name is not known here
};

/// The facts of one tunnel, for the reason line.
struct SProxyTunnelFacts {
    EProxyFailure failure = EProxyFailure::NONE;
    int status = 0;              ///< TUNNEL_REFUSED: the proxy's HTTP status
    std::string reasonPhrase;    ///< TUNNEL_REFUSED: its reason phrase, as sent
    int socksReply = 0;          ///< SOCKS_REFUSED: the reply code
    int connectsSent = 0;        ///< CONNECT requests sent to an HTTP proxy (1, or 2 after a 407)
    bool established = false;    ///< the tunnel reached the server
    bool closedByProxy = false;  ///< after it was established, the proxy's side closed first
};

class CProxyTunnel : public QObject {
    Q_OBJECT

public:
    /// `proxy` is of an HTTP or SOCKS kind; the tunnel leads to `host` (a name or an address, as the
    /// request's address names it) and `port`.
    CProxyTunnel(const SUpdateProxy& proxy, const std::string& host, int port,
                 std::function<void()> onFailure);
    ~CProxyTunnel() override;

    /// Starts listening on 127.0.0.1; false when no port could be had.
    bool listen();
    /// The proxy that Qt is to use for the request: this tunnel.
    QNetworkProxy getQtProxy() const;
    const SProxyTunnelFacts& getFacts() const { return _facts; }

private slots:
    void _resolved(const QHostInfo& info);  // socks5://: the server's name, resolved here
    void _reportFailure();                  // tells the owner, from the event loop

private:
    void _accept();
    void _readPeer(QTcpSocket* socket);
    void _dropPeer(QTcpSocket* socket);
    void _dropPeers();
    void _takeClient(QTcpSocket* socket, const QByteArray& rest);
    void _readClient();
    void _startUpstream();
    void _connectUpstream();
    void _upstreamStateChanged();
    void _readUpstream();
    void _readHttpAnswer();
    void _readSocks();
    void _readSocksMethod();
    void _readSocksReply();
    void _sendSocksRequest();
    void _established(const QByteArray& rest);
    void _pump();
    void _fail(EProxyFailure failure);
    void _dropUpstream();

    // A connection to the listening port that has not shown the secret yet.
    struct SPeer {
        QTcpSocket* socket;
        QByteArray buffer;  // what has come of its request and is not read yet
        qint64 received;    // bytes it sent
        bool asked;         // it was answered 407 once
    };

    enum class Stage {
        WAITING,
        RESOLVING,
        CONNECTING,
        HTTP_ANSWER,
        SOCKS_METHOD,
        SOCKS_LOGIN,
        SOCKS_REPLY,
        TUNNEL,
        FAILED
    };

    const SUpdateProxy _proxy;
    const std::string _host;
    const int _port;
    std::function<void()> _onFailure;
    const QByteArray _secretUser;  // the user and password that Qt is handed for this tunnel
    const QByteArray _secretPassword;
    const QByteArray _secret;  // base64 of "user:password", as Basic credentials carry them
    QTcpServer* _server = nullptr;
    std::vector<SPeer> _peers;
    QPointer<QTcpSocket> _client;
    QPointer<QTcpSocket> _upstream;
    Stage _stage = Stage::WAITING;
    QByteArray _buffer;        // what has come of the head being read (client's CONNECT, proxy's answer)
    QByteArray _clientEarly;   // bytes the client sent after its CONNECT
    QByteArray _socksAddress;  // the address part of the SOCKS request
    bool _credentialsSent = false;
    SProxyTunnelFacts _facts;
};
