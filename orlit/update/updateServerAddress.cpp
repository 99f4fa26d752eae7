#include "orlit/update/updateServerAddress.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace {

// The request is parsed in the same mode, so that both see the same host.
QUrl parse(const std::string& address) {
    return QUrl(QString::fromStdString(address), QUrl::TolerantMode);
}

EServerAddressVerdict judge(const QUrl& url) {
    const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return EServerAddressVerdict::NOT_HTTP;
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host().toStdString()))
        return EServerAddressVerdict::PLAIN_HTTP_REMOTE;
    return EServerAddressVerdict::ACCEPTED;
}

}  // namespace

EServerAddressVerdict checkUpdateServerAddress(const std::string& baseAddress) {
    const QUrl url = parse(baseAddress);
    if (url.hasQuery() || url.hasFragment())
        return EServerAddressVerdict::NOT_HTTP;
    return judge(url);
}

EServerAddressVerdict checkRequestAddress(const std::string& address) {
    return judge(parse(address));
}

bool isLoopbackHost(const std::string& host) {
    const QString text = QString::fromStdString(host);
    if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // Only literal addresses parse here, so a name such as "localhost.example" ends as not
    // loopback without a lookup.
    if (!address.setAddress(text))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return (address.toIPv4Address() >> 24) == 127;
    // Only ::1 itself: an IPv4-mapped form (::ffff:127.0.0.1) is no loopback name of the rule.
    return address == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool isRedirectFollowed(const std::string& from, const std::string& to) {
    const QUrl target = parse(to);
    if (judge(target) != EServerAddressVerdict::ACCEPTED)
        return false;
    return !(parse(from).scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https"));
}

std::string getServerAddressFault(const std::string& baseAddress, EServerAddressVerdict verdict) {
    const char* why = nullptr;
    switch (verdict) {
        case EServerAddressVerdict::ACCEPTED:
            return std::string();
        case EServerAddressVerdict::NOT_HTTP:
            why = "is no http:// or https:// base address";
            break;
        case EServerAddressVerdict::PLAIN_HTTP_REMOTE:
            why = "is plain HTTP to a host that is not loopback";
            break;
    }
    return "the update server address \"" + baseAddress + "\" " + why +
           "; accepted are https:// addresses, and http:// to " + kLoopbackHostsText;
}

const char* const kLoopbackHostsText = "127.0.0.0/8, ::1 or localhost";

std::string getServerAddressRefusedText(const std::string& baseAddress, EServerAddressVerdict verdict) {
    const std::string fault = getServerAddressFault(baseAddress, verdict);
    return fault.empty() ? fault : "Update check skipped: " + fault + ".";
}
