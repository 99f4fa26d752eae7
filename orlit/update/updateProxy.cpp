#include "orlit/update/updateProxy.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QPair>
#include <QString>
#include <QUrl>
#include <algorithm>

#include "orlit/platform/vQtCompat.h"
#include "orlit/update/updateLimits.h"
#include "orlit/update/updateServerAddress.h"
#include "orlit/util/asciiText.h"

namespace {

// The variables that the rule reads, each named once.
const char* const kHttpsProxy = "https_proxy";
const char* const kHttpsProxyUpper = "HTTPS_PROXY";
const char* const kHttpProxy = "http_proxy";
const char* const kAllProxy = "all_proxy";
const char* const kAllProxyUpper = "ALL_PROXY";
const char* const kNoProxy = "no_proxy";
const char* const kNoProxyUpper = "NO_PROXY";

// The port that a proxy address without one names, as curl takes it.
constexpr int kDefaultProxyPort = 1080;

std::string withoutFinalDot(std::string host) {
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    return host;
}

// The value of the first variable of `names` that is set and not empty, with its name.
bool findVariable(const std::map<std::string, std::string>& environment,
                  std::initializer_list<const char*> names, std::string& name, std::string& value) {
    for (const char* candidate : names) {
        const auto it = environment.find(candidate);
        if (it != environment.end() && !ascii::trimBlanks(it->second).empty()) {
            name = candidate;
            value = ascii::trimBlanks(it->second);
            return true;
        }
    }
    return false;
}

// One entry of no_proxy: a host (a name, an address or a network) and a port (0: any).
struct SNoProxyEntry {
    std::string host;
    int port = 0;
};

SNoProxyEntry readNoProxyEntry(const std::string& entry) {
    SNoProxyEntry parsed;
    std::string host = entry;
    std::string port;
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close != std::string::npos) {
            if (close + 1 < host.size() && host[close + 1] == ':')
                port = host.substr(close + 2);
            host = host.substr(1, close - 1);
        }
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
        // one colon: host and port; more: an IPv6 address without brackets, which has no port
        const size_t colon = host.find(':');
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    parsed.host = withoutFinalDot(ascii::toLower(host));
    if (!port.empty()) {
        bool ok = false;
        parsed.port = QString::fromStdString(port).toInt(&ok);
        if (!ok || parsed.port <= 0 || parsed.port > 65535)
            parsed.port = -1;  // matches no port at all
    }
    return parsed;
}

// Whether an entry's host (an address, or a network with a prefix length) holds the address `host`.
bool isAddressMatch(const std::string& entryHost, const QHostAddress& address) {
    const size_t slash = entryHost.find('/');
    if (slash == std::string::npos) {
        const QHostAddress entryAddress(QString::fromStdString(entryHost));
        return !entryAddress.isNull() && entryAddress == address;
    }
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(QString::fromStdString(entryHost));
    return !subnet.first.isNull() && address.isInSubnet(subnet);
}

// Whether an entry's host name holds the name `host`: the name itself or one below it.
bool isNameMatch(std::string entryHost, const std::string& host) {
    if (!entryHost.empty() && entryHost[0] == '.')
        entryHost.erase(0, 1);
    if (entryHost.empty())
        return false;
    if (host == entryHost)
        return true;
    return host.size() > entryHost.size() &&
           host.compare(host.size() - entryHost.size(), entryHost.size(), entryHost) == 0 &&
           host[host.size() - entryHost.size() - 1] == '.';
}

bool isNoProxyMatch(const std::string& noProxy, const std::string& host, int port) {
    const QHostAddress address(QString::fromStdString(host));
    size_t begin = 0;
    while (begin <= noProxy.size()) {
        const size_t comma = std::min(noProxy.find(',', begin), noProxy.size());
        const std::string entry = ascii::trimBlanks(noProxy.substr(begin, comma - begin));
        begin = comma + 1;
        if (entry == "*")
            return true;
        if (entry.empty())
            continue;
        const SNoProxyEntry parsed = readNoProxyEntry(entry);
        if (parsed.port != 0 && parsed.port != port)
            continue;
        if (address.isNull() ? isNameMatch(parsed.host, host) : isAddressMatch(parsed.host, address))
            return true;
    }
    return false;
}

SUpdateProxy refuse(const std::string& variable, const std::string& why) {
    SUpdateProxy proxy;
    proxy.kind = EUpdateProxyKind::REFUSED;
    proxy.variable = variable;
    proxy.refusal = "the proxy address in " + variable + " cannot be used: " + why;
    return proxy;
}

// Reads a proxy address of the environment (see the header) into a proxy of an HTTP or SOCKS kind.
SUpdateProxy readProxyAddress(const std::string& variable, const std::string& value) {
    const bool hasScheme = value.find("://") != std::string::npos;
    const QUrl url(QString::fromStdString(hasScheme ? value : "http://" + value), QUrl::StrictMode);
    const std::string scheme = ascii::toLower(url.scheme().toStdString());
    if (!url.isValid() || url.host().isEmpty())
        return refuse(variable, "it is no proxy address of the form [scheme://][user:password@]host[:port]");
    SUpdateProxy proxy;
    if (scheme == "http")
        proxy.kind = EUpdateProxyKind::HTTP;
    else if (scheme == "socks5")
        proxy.kind = EUpdateProxyKind::SOCKS5;
    else if (scheme == "socks5h")
        proxy.kind = EUpdateProxyKind::SOCKS5_REMOTE_DNS;
    else
        return refuse(variable, "the proxy scheme \"" + getConsoleSafeText(scheme) +
                                    "://\" is not spoken here; use http://, socks5:// or socks5h://");
    proxy.port = url.port(kDefaultProxyPort);
    if (proxy.port <= 0)
        return refuse(variable, "its port is not one from 1 to 65535");
    proxy.host = url.host().toStdString();
    proxy.user = url.userName(QUrl::FullyDecoded).toStdString();
    proxy.password = url.password(QUrl::FullyDecoded).toStdString();
    proxy.variable = variable;
    return proxy;
}

}  // namespace

const std::vector<std::string>& getProxyVariableNames() {
    static const std::vector<std::string> names = {kHttpsProxy,    kHttpsProxyUpper, kHttpProxy,   kAllProxy,
                                                   kAllProxyUpper, kNoProxy,         kNoProxyUpper};
    return names;
}

SUpdateProxy chooseUpdateProxy(const std::map<std::string, std::string>& environment,
                               bool applicationProxySet, const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::TolerantMode);
    const std::string scheme = url.scheme().toLower().toStdString();
    const std::string host = withoutFinalDot(url.host().toLower().toStdString());
    SUpdateProxy proxy;
    if (isLoopbackHost(host))
        return proxy;
    if (applicationProxySet) {
        proxy.kind = EUpdateProxyKind::APPLICATION;
        return proxy;
    }
    std::string name;
    std::string value;
    if (findVariable(environment, {kNoProxy, kNoProxyUpper}, name, value) &&
        isNoProxyMatch(value, host, url.port(scheme == "https" ? 443 : 80)))
        return proxy;
    const bool found = scheme == "https"
                           ? findVariable(environment, {kHttpsProxy, kHttpsProxyUpper}, name, value)
                           : findVariable(environment, {kHttpProxy}, name, value);
    if (found || findVariable(environment, {kAllProxy, kAllProxyUpper}, name, value))
        return readProxyAddress(name, value);
    proxy.kind = EUpdateProxyKind::SYSTEM;
    return proxy;
}

std::string getProxyDisplayName(const SUpdateProxy& proxy) {
    const char* scheme = proxy.kind == EUpdateProxyKind::SOCKS5              ? "socks5://"
                         : proxy.kind == EUpdateProxyKind::SOCKS5_REMOTE_DNS ? "socks5h://"
                                                                             : "http://";
    const std::string user = proxy.user.empty() ? std::string() : getConsoleSafeText(proxy.user) + "@";
    const bool ipv6 = proxy.host.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + proxy.host + "]" : proxy.host;
    return scheme + user + getConsoleSafeText(host) + ":" + std::to_string(proxy.port);
}

bool isApplicationProxySet(const QNetworkProxyQuery& query) {
    // Qt's own system configuration is not a proxy that the host chose: it reads the environment in its
    // own way, differently with each Qt major, which is what the rule replaces.
    if (QNetworkProxyFactory::usesSystemConfiguration())
        return false;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(query);
    if (proxies.isEmpty())
        return false;
    const QNetworkProxy::ProxyType type = proxies.first().type();
    return type != QNetworkProxy::NoProxy && type != QNetworkProxy::DefaultProxy;
}

QNetworkProxy getQtProxyFor(const SUpdateProxy& choice, const QNetworkProxyQuery& query) {
    switch (choice.kind) {
        case EUpdateProxyKind::DIRECT:
            return QNetworkProxy(QNetworkProxy::NoProxy);
        case EUpdateProxyKind::APPLICATION:
            return QNetworkProxy(QNetworkProxy::DefaultProxy);
        case EUpdateProxyKind::SYSTEM:
            if (VQtCompat::kQtHasSystemProxyConfiguration)
                return QNetworkProxyFactory::systemProxyForQuery(query).value(0);
            return QNetworkProxy(QNetworkProxy::NoProxy);
        default:
            // Never asked for these (the checker makes a tunnel, or ends the check first); should it be, the
            // request must not go direct. A name under .invalid resolves nowhere.
            return QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromLatin1("refused.invalid"), 1);
    }
}
