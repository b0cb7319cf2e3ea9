#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

// The longest the event loop went without turning, as a zero timer sees it: how long a click
// would have waited.
class TTurnWatch {
public:
    TTurnWatch() {
        Ticker.setInterval(0);
        QObject::connect(&Ticker, &QTimer::timeout, [this] { Tick(); });
        Ticker.start();
        Clock.start();
    }
    // Before each burst, so time spent outside the loop between bursts does not count.
    void Restart() { Last = Clock.nsecsElapsed(); }
    double LongestMs() const { return double(Longest) / 1e6; }

private:
    void Tick() {
        const qint64 now = Clock.nsecsElapsed();
        Longest = std::max(Longest, now - Last);
        Last = now;
    }

    QTimer Ticker;
    QElapsedTimer Clock;
    qint64 Last = 0;
    qint64 Longest = 0;
};
