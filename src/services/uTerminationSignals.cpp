/*
 * Carries process signals into the Qt event loop. Forward, the installed handler, writes the
 * signal number as one byte into a socket pair; the notifier on the other end runs ReadPending,
 * which emits Received for each byte. WriteEnd is set before the handler is installed, so Forward
 * has a descriptor from its first call.
 */
#include "services/uTerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler reaches nothing but a file descriptor, so the write end must be static.
int WriteEnd = -1;

void Forward(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(WriteEnd, &byte, 1);
}

void Install(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : Handled)
        sigaction(number, &action, nullptr);
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, Pipe) != 0)
        return; // the signals keep their default: the program ends as before
    WriteEnd = Pipe[1];
    Notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &TTerminationSignals::ReadPending);
    Install(Forward);
}

TTerminationSignals::~TTerminationSignals() {
    if (!Notifier)
        return;
    // The default handling comes back before the sockets close, so a later signal is not written
    // to a closed descriptor.
    Install(SIG_DFL);
    WriteEnd = -1;
    delete Notifier;
    close(Pipe[0]);
    close(Pipe[1]);
}

void TTerminationSignals::ReadPending() {
    unsigned char byte = 0;
    // The socket does not block: once it is drained read() returns -1 and the loop ends.
    while (read(Pipe[0], &byte, 1) == 1)
        emit Received(byte);
}
