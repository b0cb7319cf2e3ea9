#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the GUI thread, so that a session's end or a
// Ctrl+C closes the window as the user would, and the settings are saved. One at a time.
class TTerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

signals:
    void Received(int number);

private:
    void ReadPending();

    int Pipe[2] = {-1, -1};
    QSocketNotifier* Notifier = nullptr;
};
