/*
 * Plays a server that speaks the wrong protocol. The constructor binds and listens, then starts a
 * thread that accepts one client at a time, sends a fixed HTTP reply and hangs up. Stopping tells
 * the thread to end, and Connections carries its count back to the test.
 */
#pragma once

#include "uLoopbackPort.h"

#include <atomic>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A loopback port where something that is no database server answers: each connection gets a
// line of web server talk and is closed.
class TGarbagePort {
public:
    TGarbagePort() {
        Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const quint16 port = BindToFreeLoopbackPort(Listener);
        // On failure no thread is started and Port stays 0.
        if (port == 0 || ::listen(Listener, 8) != 0)
            return;
        Number = port;
        Server = std::thread([this] { Serve(); });
    }
    ~TGarbagePort() {
        Stopping = true;
        // The thread polls Listener, so it must have ended before the socket is closed.
        if (Server.joinable())
            Server.join();
        if (Listener >= 0)
            ::close(Listener);
    }
    TGarbagePort(const TGarbagePort&) = delete;
    TGarbagePort& operator=(const TGarbagePort&) = delete;

    quint16 Port() const { return Number; }
    int Answered() const { return Connections; }

private:
    void Serve() {
        static const std::string Garbage = "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        while (!Stopping) {
            pollfd waiting{Listener, POLLIN, 0};
            // The 50 ms limit lets the loop notice Stopping when nobody connects.
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept(Listener, nullptr, nullptr);
            if (client < 0)
                continue;
            [[maybe_unused]] const ssize_t sent =
                ::send(client, Garbage.data(), Garbage.size(), MSG_NOSIGNAL);
            ::close(client);
            ++Connections;
        }
    }

    int Listener = -1;
    quint16 Number = 0;
    std::atomic<bool> Stopping{false};
    std::atomic<int> Connections{0};
    std::thread Server;
};
