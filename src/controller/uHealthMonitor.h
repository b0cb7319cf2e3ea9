#pragma once

#include "controller/uNodeHealth.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

// Node health on the event loop: one single-shot timer set to the earliest due change instead of a
// periodic scan, whatever the number of nodes.
class THealthMonitor : public QObject {
    Q_OBJECT
public:
    // Seconds on a steady timeline.
    using TClock = std::function<double()>;
    // The program's clock (UTC, so a change of daylight saving time is no silence), fixed by tests.
    static double ProgramClock();

    explicit THealthMonitor(const THealthSettings& settings, TClock clock = ProgramClock,
                            QObject* parent = nullptr);

    // A message from the node at `now` (read once per line from Now() and shared with the statistics).
    void Heard(uint8_t node, double now);
    void Forget(uint8_t node) { FHealth.Forget(node); }
    // Changes that the new limits make due now are settled at the next turn of the event loop.
    void SetSettings(const THealthSettings& settings);

    const TNodeHealth& Health() const { return FHealth; }
    double Now() const { return FClock(); }

signals:
    void StateChanged(const THealthChange& change);
    void LogLine(const std::string& category, const std::string& text);

private:
    void SettleDue();
    void Arm(double now);

    TNodeHealth FHealth;
    TClock FClock;
    QTimer FTimer{this};
};
