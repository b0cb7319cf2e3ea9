/*
 * Feeds messages, new settings and the passing of time to FHealth, and keeps one timer set for its
 * next deadline. Heard and SetSettings change the deadlines, SettleDue runs when the timer fires,
 * and Arm sets the timer from FHealth.NextDue. Changes come back through FHealth.OnChange and
 * leave as signals, StateChanged before its log line.
 */
#include "controller/uHealthMonitor.h"

#include "model/uClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double SecondsPerDay = 86400;
// Far deadlines are approached in steps: a timer holds at most about 24 days.
constexpr double LongestWait = SecondsPerDay;

} // namespace

double THealthMonitor::ProgramClock() {
    return NowUTC() * SecondsPerDay;
}

THealthMonitor::THealthMonitor(const THealthSettings& settings, TClock clock, QObject* parent)
    : QObject(parent), FHealth(settings), FClock(std::move(clock)) {
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &THealthMonitor::SettleDue);
    FHealth.OnChange = [this](const THealthChange& change) {
        emit StateChanged(change);
        if (const std::string text = HealthLogText(change); !text.empty())
            emit LogLine(HealthCategory, text);
    };
}

void THealthMonitor::Heard(uint8_t node, double now) {
    // On false the timer stays as it is: at worst it wakes too early, and SettleDue sets it anew.
    if (FHealth.Heard(node, now))
        Arm(now);
}

void THealthMonitor::SetSettings(const THealthSettings& settings) {
    FHealth.SetSettings(settings);
    Arm(FClock());
}

void THealthMonitor::SettleDue() {
    const double now = FClock();
    FHealth.Advance(now);
    Arm(now);
}

void THealthMonitor::Arm(double now) {
    const double due = FHealth.NextDue();
    if (due == TNodeHealth::Never) {
        FTimer.stop();
        return;
    }
    // A deadline already past gives 0, so it is settled from the event loop and not inside the
    // caller.
    const double wait = std::clamp(due - now, 0.0, LongestWait);
    // Rounded up, so that the timer does not wake just before the deadline: 1.2345 s becomes 1235
    // ms.
    FTimer.start(std::chrono::milliseconds(static_cast<long long>(std::ceil(wait * 1000))));
}
