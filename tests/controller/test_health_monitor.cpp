// The health monitor on a real event loop: its timer wakes it for each due change and not otherwise.
#include "controller/uHealthMonitor.h"
#include "model/uClock.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The timer is found as a QObject child of the monitor, so the monitor needs no accessor for it.
// findChild gives null when there is no such child, and the dereference relies on there being one.
QTimer& DueTimer(THealthMonitor& monitor) {
    return *monitor.findChild<QTimer*>();
}

std::vector<THealthState> States(const QSignalSpy& spy) {
    std::vector<THealthState> states;
    // Each emission is kept by the spy as a list of QVariants; argument 0 is the change, and its
    // new state is taken.
    for (const auto& arguments : spy)
        states.push_back(arguments.at(0).value<THealthChange>().To);
    return states;
}

// Real time with a tiny interval: silent after 0.2 s, dead after 1 s, margin enough for a loaded machine.
TEST(HealthMonitor, WakesForSilenceAndDeathThenRests) {
    THealthMonitor monitor(THealthSettings{0.1, 2, 10});
    QSignalSpy changes(&monitor, &THealthMonitor::StateChanged);
    QSignalSpy lines(&monitor, &THealthMonitor::LogLine);
    monitor.Heard(5, monitor.Now());
    EXPECT_TRUE(DueTimer(monitor).isActive());
    // Each wait ends at the next signal, so silence and death take a turn each; 5 s without a
    // signal ends the test.
    while (monitor.Health().State(5) != THealthState::Dead)
        ASSERT_TRUE(changes.wait(5000)) << "no change came";
    EXPECT_EQ(States(changes), (std::vector{THealthState::Alive, THealthState::Silent, THealthState::Dead}));
    EXPECT_FALSE(DueTimer(monitor).isActive()) << "nothing can change any more";
    // Three changes give two lines, because the first message of a node is a change that isn't
    // logged.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).at(0).value<std::string>(), "HEALTH");
    EXPECT_TRUE(lines.at(0).at(1).value<std::string>().starts_with("Node 5 is silent (last heard "));
    EXPECT_TRUE(lines.at(1).at(1).value<std::string>().starts_with("Node 5 is dead (last heard "));

    monitor.Heard(5, monitor.Now());
    EXPECT_EQ(monitor.Health().State(5), THealthState::Alive) << "back at once, not at the next wake-up";
    EXPECT_TRUE(lines.last().at(1).value<std::string>().starts_with("Node 5 is back after "));
    EXPECT_TRUE(DueTimer(monitor).isActive());
}

class FixedClockMonitor : public testing::Test {
protected:
    FixedClockMonitor() { FixClock(TFixedTime{46000.5, 46000.5}); }
    // Real time comes back even after a failed test, so the fixed clock doesn't leak into the
    // tests that follow.
    ~FixedClockMonitor() override { FixClock(std::nullopt); }
};

TEST_F(FixedClockMonitor, SetsItsTimerAgainOnlyForAnEarlierDeadline) {
    THealthMonitor monitor{THealthSettings{}};
    monitor.Heard(5, monitor.Now());
    EXPECT_GT(DueTimer(monitor).remainingTime(), 1790 * 1000) << "node 5 is due in 1800 s";
    AdvanceClock(1000);
    monitor.Heard(6, monitor.Now());
    // AdvanceClock moves only the fixed clock, while the QTimer counts real time. An untouched
    // timer therefore still shows nearly 1800 s; one set again for node 5 would show about 800 s.
    EXPECT_GT(DueTimer(monitor).remainingTime(), 1790 * 1000) << "node 6 is due later: the timer stays";
    // Five messages a second apart give four gaps, just enough to learn an interval of 1 s;
    // silence is then due after 2 x 1 s.
    for (int i = 0; i < 5; ++i) {
        AdvanceClock(1);
        monitor.Heard(7, monitor.Now());
    }
    EXPECT_LT(DueTimer(monitor).remainingTime(), 2100) << "node 7 every second is due in 2 s";
}

} // namespace
