/*
 * Opens a raw pseudo-terminal pair and keeps both ends, so that a test can exchange bytes with a
 * program that opens SlavePath as its serial port. Check Ok first: if openpty fails, both
 * descriptors stay -1 and the path stays empty.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal: the program opens the slave's path, the test plays the device on the master.
class TPtyPair {
public:
    TPtyPair() {
        if (::openpty(&MasterFd, &SlaveFd, nullptr, nullptr, nullptr) != 0)
            return;
        // Without raw mode the terminal would echo what the test sends, hold input back until a
        // line ends and translate line ends.
        termios raw{};
        ::tcgetattr(SlaveFd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(SlaveFd, TCSANOW, &raw);
        SlavePath = QString::fromLocal8Bit(::ttyname(SlaveFd));
    }
    ~TPtyPair() {
        CloseMaster();
        if (SlaveFd >= 0)
            ::close(SlaveFd);
    }
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    bool Ok() const { return MasterFd >= 0 && !SlavePath.isEmpty(); }
    // The device side, for tests that must write without blocking.
    int MasterDescriptor() const { return MasterFd; }
    void Send(const QByteArray& bytes) const {
        [[maybe_unused]] const auto written = ::write(MasterFd, bytes.constData(), size_t(bytes.size()));
    }
    // What the program wrote, without waiting.
    QByteArray Received() const {
        QByteArray all;
        char chunk[4096];
        for (;;) {
            // The zero timeout makes select a mere poll, so read is reached only when it will not
            // block. The master must still be open, since FD_SET needs a valid descriptor.
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(MasterFd, &ready);
            timeval none{0, 0};
            if (::select(MasterFd + 1, &ready, nullptr, nullptr, &none) <= 0)
                break;
            const ssize_t got = ::read(MasterFd, chunk, sizeof chunk);
            if (got <= 0)
                break;
            all.append(chunk, got);
        }
        return all;
    }
    void CloseMaster() {
        if (MasterFd >= 0)
            ::close(MasterFd);
        // The reset lets a test close the master early, as if the device were gone, without the
        // destructor closing the descriptor again.
        MasterFd = -1;
    }
    speed_t SlaveSpeed() const {
        // The settings belong to the terminal and not to one descriptor, so this shows the speed
        // the program set through its own.
        termios now{};
        ::tcgetattr(SlaveFd, &now);
        return ::cfgetospeed(&now);
    }

    QString SlavePath;

private:
    int MasterFd = -1;
    int SlaveFd = -1;
};
