#pragma once

#include "uLoopbackPort.h"

// A loopback port held bound but not listening: a connection to it is refused, and no other
// test can take it meanwhile.
class TClosedPort {
public:
    TClosedPort() {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        Number = BindToFreeLoopbackPort(Fd);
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
