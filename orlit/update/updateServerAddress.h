/// @file
/// The rule that the update server's address follows: HTTPS, except to this computer's loopback interface.
///
/// The request goes over HTTPS to every host but a loopback one (an IPv4 address in 127.0.0.0/8, ::1, or the
/// name "localhost"), where plain HTTP stays allowed for tests and demonstrations. Over plain HTTP anyone on
/// the network path (a school's wifi, a hotel's proxy) reads the request, which carries the installation's
/// identifiers, and can answer in the server's place; and Qt's network thread reads a plain-HTTP header or
/// chunk for as long as bytes keep coming, whatever limits the checker sets, so such an answer can grow the
/// host's process by gigabytes. Over TLS the socket is buffered and the checker's abort lands at once. On a
/// loopback address nobody else is on the path.
///
/// An address is read the way the checker's request reads it (QUrl in its tolerant mode), so the host judged
/// here is the host that Qt connects to: "http://127.1" and "http://0x7f.0.0.1" are 127.0.0.1, while
/// "http://127.0.0.1\@evil.example" is evil.example. A host name is loopback only when it is "localhost" (in
/// any case) itself: no name is looked up. A base address is a scheme, a host, an optional port and an
/// optional path, without a final '/', a query or a fragment, since the checker appends
/// "/lastVesmaraVersion.txt?..." to it.
///
/// Everything here is pure: no network, no environment, no state; any thread may call it.
#pragma once

#include <string>

#include "orlit/orlitUpdateExport.h"

/// What the address rule answers of an address.
enum class EServerAddressVerdict {
    ACCEPTED,          ///< HTTPS to any host, or plain HTTP to a loopback host
    NOT_HTTP,          ///< no HTTP or HTTPS address with a host (or a base with a query or a fragment)
    PLAIN_HTTP_REMOTE  ///< plain HTTP to a host that is not loopback
};

/// Judges an update server's base address.
///   checkUpdateServerAddress("https://updates.vesmara.example") == EServerAddressVerdict::ACCEPTED
///   checkUpdateServerAddress("http://127.0.0.1:8000")            == EServerAddressVerdict::ACCEPTED
///   checkUpdateServerAddress("http://updates.vesmara.example")  == EServerAddressVerdict::PLAIN_HTTP_REMOTE
///   checkUpdateServerAddress("ftp://127.0.0.1")                  == EServerAddressVerdict::NOT_HTTP
ORLIT_UPDATE_EXPORT EServerAddressVerdict checkUpdateServerAddress(const std::string& baseAddress);

/// Judges a whole request address (a query and a fragment allowed) by its scheme and host only.
ORLIT_UPDATE_EXPORT EServerAddressVerdict checkRequestAddress(const std::string& address);

/// True for a host, as an address names it after parsing (lower case, IPv6 without brackets), that is this
/// computer's loopback interface.
///   isLoopbackHost("127.0.0.1") && isLoopbackHost("127.255.0.9") && isLoopbackHost("::1") &&
///   isLoopbackHost("localhost");  !isLoopbackHost("128.0.0.1") && !isLoopbackHost("localhost.example")
ORLIT_UPDATE_EXPORT bool isLoopbackHost(const std::string& host);

/// The loopback hosts in words, as console lines name them: "127.0.0.0/8, ::1 or localhost".
extern const char* const kLoopbackHostsText;

/// Whether the checker follows a redirect from the request address `from` to `to`: the target must be an
/// accepted request address itself, and no redirect leads from HTTPS to plain HTTP (not even to loopback).
///   isRedirectFollowed("http://127.0.0.1:80/a", "https://updates.example/b") == true
///   isRedirectFollowed("http://127.0.0.1:80/a", "http://updates.example/b")  == false
///   isRedirectFollowed("https://updates.example/a", "http://127.0.0.1/b")    == false
ORLIT_UPDATE_EXPORT bool isRedirectFollowed(const std::string& from, const std::string& to);

/// What is wrong with a base address that the check refuses, and what would be accepted, as one clause; the
/// empty text for an accepted one. The build's own check of its built-in address says the same.
///   getServerAddressFault("ftp://x", EServerAddressVerdict::NOT_HTTP) ==
///     "the update server address \"ftp://x\" is no http:// or https:// base address; accepted are https://"
///     " addresses, and http:// to 127.0.0.0/8, ::1 or localhost"
ORLIT_UPDATE_EXPORT std::string getServerAddressFault(const std::string& baseAddress,
                                                      EServerAddressVerdict verdict);

/// The console line for a base address that the check refuses: "Update check skipped: ", the fault above
/// and a full stop. The empty text for an accepted one.
///   getServerAddressRefusedText("http://updates.example", EServerAddressVerdict::PLAIN_HTTP_REMOTE) ==
///     "Update check skipped: the update server address \"http://updates.example\" is plain HTTP to a host "
///     "that is not loopback; accepted are https:// addresses, and http:// to 127.0.0.0/8, ::1 or localhost."
ORLIT_UPDATE_EXPORT std::string getServerAddressRefusedText(const std::string& baseAddress,
                                                            EServerAddressVerdict verdict);
