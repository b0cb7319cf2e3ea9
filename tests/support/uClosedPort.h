#pragma once

#include <QtGlobal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port held bound but not listening: a connection to it is refused, and no other
// test can take it meanwhile.
class TClosedPort {
public:
    TClosedPort() {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            Number = ntohs(address.sin_port);
    }
    ~TClosedPort() {
        if (Fd >= 0)
            ::close(Fd);
    }
    TClosedPort(const TClosedPort&) = delete;
    TClosedPort& operator=(const TClosedPort&) = delete;

    quint16 Port() const { return Number; }

private:
    int Fd = -1;
    quint16 Number = 0;
};
