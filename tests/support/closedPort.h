// A loopback port on which nothing listens, kept so while the object lives: a TCP socket bound to
// 127.0.0.1 but never listening. A connection to it is refused at once, and no other program (another test
// running beside this one, a server that a test starts on a free port) can take the port meanwhile, as it
// could a port that was only probed and closed again.
//
//   ClosedPort closed;
//   ASSERT_TRUE(closed.isValid());
//   checker address: "http://127.0.0.1:" + std::to_string(closed.port())
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

class ClosedPort {
public:
    ClosedPort() {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (_socket < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(_socket);
            _socket = -1;
            return;
        }
        _port = ntohs(address.sin_port);
    }
    ~ClosedPort() {
        if (_socket >= 0)
            ::close(_socket);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    bool isValid() const { return _socket >= 0; }
    std::uint16_t port() const { return _port; }

private:
    int _socket = -1;
    std::uint16_t _port = 0;
};
