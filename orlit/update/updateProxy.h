/// @file
/// Which proxy the update check's requests go through, the same with Qt 5 and Qt 6.
///
/// chooseUpdateProxy() is the rule, a pure function of the facts it is given: the proxy variables of the
/// program's environment (as the plug-in read them), whether the host set a proxy for the whole application,
/// and the request's address. In this order:
///   1. a loopback host (127.0.0.0/8, ::1, "localhost") is reached directly, whatever else is set;
///   2. a proxy that the host set for the application (QNetworkProxy::setApplicationProxy, or a proxy
///      factory of its own) is used as Qt gives it;
///   3. an address that "no_proxy" (else "NO_PROXY") names is reached directly: a comma-separated list of
///      entries, each a host name that matches itself and every name below it ("example.org" and
///      ".example.org" both match "example.org" and "www.example.org", never "badexample.org"), an IP
///      address ("192.0.2.7", "::1", "[::1]") or a network ("10.0.0.0/8", "fe80::/10") that matches an
///      address written as such, "*" for every address; an entry with a port ("example.org:8443",
///      "[::1]:8080") matches that port only. Case, spaces around an entry and a final dot do not count;
///   4. the first non-empty variable of "https_proxy", "HTTPS_PROXY" (https:// addresses) or "http_proxy"
///      (http:// addresses; upper case is never read there), then "all_proxy", "ALL_PROXY", names the proxy:
///      "[scheme://][user[:password]@]host[:port]", with the scheme "http" (the default; an HTTP proxy,
///      asked with CONNECT for https), "socks5" (SOCKS 5, names resolved here) or "socks5h" (SOCKS 5, names
///      resolved by the proxy), and the port 1080 when none is given. User and password are
///      percent-decoded. An address that cannot be used (another scheme, no host, a bad port) refuses the
///      check: the checker never goes direct instead;
///   5. with no variable set, Qt's system configuration where Qt has one (macOS), else direct.
///
/// This is the one description of the rule; the checker, orlit-host and the plug-in point here. The checker
/// asks it once per request: an HTTP or SOCKS proxy is reached through the checker's own tunnel
/// (proxyTunnel.h), the other ways are told to Qt by getQtProxyFor(). The application-wide proxy settings
/// are only looked at, never changed. A refusal's text never shows the password, nor any byte of a value
/// that is not printable ASCII.
///
/// Threads: the rule is pure and any thread may call it; getQtProxyFor() and isApplicationProxySet() read
/// Qt's process-wide proxy settings.
#pragma once

#include <QNetworkProxy>
#include <map>
#include <string>
#include <vector>

/// The kind of way to the update server.
enum class EUpdateProxyKind {
    DIRECT,             ///< no proxy
    APPLICATION,        ///< the proxy that the host set for the application, as Qt answers it
    SYSTEM,             ///< Qt's system configuration where it has one, else direct
    HTTP,               ///< an HTTP proxy (CONNECT for https://)
    SOCKS5,             ///< a SOCKS 5 proxy, host names resolved on this computer
    SOCKS5_REMOTE_DNS,  ///< a SOCKS 5 proxy that resolves host names itself
    REFUSED,            ///< the proxy that the environment names cannot be used: no request is sent
};

/// What the rule answers for one request.
struct SUpdateProxy {
    EUpdateProxyKind kind = EUpdateProxyKind::DIRECT;
    std::string host;      ///< the proxy's host (HTTP and SOCKS kinds)
    int port = 0;          ///< the proxy's port
    std::string user;      ///< decoded; empty for none
    std::string password;  ///< decoded; empty for none; never printed
    std::string variable;  ///< the variable that named the proxy (or the refused value), else empty
    std::string refusal;   ///< for REFUSED: "the proxy address in <variable> cannot be used: <why>"
};

/// The names of the variables that the rule reads, for the program that gathers them.
///   getProxyVariableNames().front() == "https_proxy"
const std::vector<std::string>& getProxyVariableNames();

/// The rule (see above). `environment` holds variables by name (others than those of
/// getProxyVariableNames() are ignored); `applicationProxySet` tells whether the host set a proxy for the
/// application (isApplicationProxySet()); `address` is the request's address, read as the checker reads it.
///   chooseUpdateProxy({{"HTTPS_PROXY", "proxy:3128"}}, false, "https://u.example/x")
///       .kind == HTTP, .port == 3128
///   chooseUpdateProxy({{"http_proxy", "socks5h://p"}}, false, "http://127.0.0.1/x").kind == DIRECT
///   chooseUpdateProxy({{"https_proxy", "ftp://p"}}, false, "https://u.example/x").kind == REFUSED
///   chooseUpdateProxy({}, false, "https://u.example/x").kind == SYSTEM
SUpdateProxy chooseUpdateProxy(const std::map<std::string, std::string>& environment,
                               bool applicationProxySet, const std::string& address);

/// The proxy for the console line: "http://host:port", with "user@" when there is a user; never the password.
///   getProxyDisplayName({HTTP, "proxy", 3128, "ann", "secret"}) == "http://ann@proxy:3128"
std::string getProxyDisplayName(const SUpdateProxy& proxy);

/// Whether the host set a proxy for the application that Qt would use for `query`: a proxy set with
/// QNetworkProxy::setApplicationProxy, or one that a factory of the host's answers (Qt's own system
/// configuration does not count, nor an answer of "no proxy"). Reads Qt's process-wide settings.
bool isApplicationProxySet(const QNetworkProxyQuery& query);

/// What Qt's manager is told for a choice that takes no tunnel: NoProxy for DIRECT (and for SYSTEM where Qt
/// has no system configuration of its own), Qt's system proxy for `query` for SYSTEM where it has one, and
/// DefaultProxy (the host's application proxy, as Qt answers it) for APPLICATION. A choice of any other kind
/// gets a proxy that cannot be reached, never a direct connection.
QNetworkProxy getQtProxyFor(const SUpdateProxy& choice, const QNetworkProxyQuery& query);
