#pragma once

#include <QtGlobal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Binds a TCP socket to a free port of 127.0.0.1; the port's number, or 0 when it cannot.
inline quint16 BindToFreeLoopbackPort(int socket) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A loopback port nobody holds just now; another process may take it before it is used.
inline quint16 FreeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    const quint16 port = BindToFreeLoopbackPort(probe);
    if (probe >= 0)
        ::close(probe);
    return port;
}
