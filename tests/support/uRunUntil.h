#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <functional>

// Runs the event loop until condition holds, or gives up after timeout ms. Unlike
// QTest::qWaitFor it never sleeps between turns, so work spread over many turns runs at the
// speed it would in the program.
inline bool RunUntil(const std::function<bool()>& condition, int timeout) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeout);
    while (!condition()) {
        if (!deadline.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
