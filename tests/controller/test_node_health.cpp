// Node health on a fixed timeline: the learnt interval, the states it gives, the log lines, and
// the due time a timer is set to.
#include "controller/uNodeHealth.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr uint8_t Node = 5;

// One timeline: the times a node was heard, the moment it is asked about, and the state, interval
// and learnt flag expected then.
struct THealthCase {
    const char* Name;
    std::vector<double> Messages; // seconds
    double At;
    THealthState State;
    double Interval;
    bool Learned;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(const THealthCase& value, std::ostream* out) {
    *out << value.Name;
}

// Evenly spaced times: count gaps of `gap` seconds after `from`.
std::vector<double> Every(double gap, int count, double from = 0) {
    std::vector<double> times;
    // The end is included, as n gaps need n + 1 times: Every(60, 4) gives 0, 60, 120, 180 and 240.
    for (int i = 0; i <= count; ++i)
        times.push_back(from + gap * i);
    return times;
}

// Leaves out the first time of `then`, which is the moment `first` ends on; kept, it would add a
// gap of zero. `then` must not be empty.
std::vector<double> Joined(std::vector<double> first, const std::vector<double>& then) {
    first.insert(first.end(), then.begin() + 1, then.end());
    return first;
}

class HealthOfGaps : public testing::TestWithParam<THealthCase> {};

// Advance runs before each message as the timer would have; the defaults are 900 s, 2 and 5.
TEST_P(HealthOfGaps, GiveStateAndInterval) {
    TNodeHealth health;
    for (const double time : GetParam().Messages) {
        health.Advance(time);
        health.Heard(Node, time);
    }
    health.Advance(GetParam().At);
    EXPECT_EQ(health.State(Node), GetParam().State);
    EXPECT_DOUBLE_EQ(health.Interval(Node), GetParam().Interval);
    EXPECT_EQ(health.IntervalLearned(Node), GetParam().Learned);
}

// Limits are inclusive: with the default 900 s a node is alive at 1799 s and silent at 1800 s. The
// learnt interval is the median gap, known from four gaps on. Gaps 60, 60, 880, 60, 60 give 60,
// and 10, 20, 30, 40 give (20 + 30) / 2 = 25. The last sixteen messages span 15 gaps, here 7 of
// 1000 s and 8 of 10 s, so the eighth in order is 10.
INSTANTIATE_TEST_SUITE_P(
    Table, HealthOfGaps,
    testing::Values(
        THealthCase{"NeverHeard", {}, 10000, THealthState::Unknown, 900, false},
        THealthCase{"OneMessageIsAlive", {0}, 1799, THealthState::Alive, 900, false},
        THealthCase{"DefaultIntervalTwiceIsSilent", {0}, 1800, THealthState::Silent, 900, false},
        THealthCase{"DefaultIntervalFiveTimesIsDead", {0}, 4500, THealthState::Dead, 900, false},
        THealthCase{"ThreeGapsTeachNothing", Every(60, 3), 180 + 1799, THealthState::Alive, 900, false},
        THealthCase{"FourGapsTeachTheInterval", Every(60, 4), 240 + 119, THealthState::Alive, 60, true},
        THealthCase{"LearntIntervalTwiceIsSilent", Every(60, 4), 240 + 120, THealthState::Silent, 60, true},
        THealthCase{"LearntIntervalFiveTimesIsDead", Every(60, 4), 240 + 300, THealthState::Dead, 60, true},
        THealthCase{"OneLongGapDoesNotMoveTheMedian",
                    {0, 60, 120, 1000, 1060, 1120},
                    1121,
                    THealthState::Alive,
                    60,
                    true},
        THealthCase{"EvenCountTakesTheMiddlePair", {0, 10, 30, 60, 100}, 101, THealthState::Alive, 25, true},
        THealthCase{"BurstCountsAsOneMessage",
                    {0, 0.125, 0.25, 60.25, 120.25, 180.25, 240.25},
                    241,
                    THealthState::Alive,
                    60,
                    true},
        // 14 gaps of 1000 s, then 8 of 10 s: over all gaps the median would be 1000.
        THealthCase{"OnlyTheLastSixteenMessagesCount", Joined(Every(1000, 14), Every(10, 8, 14000)), 14081,
                    THealthState::Alive, 10, true},
        THealthCase{"AnyMessageMakesTheDeadAlive", {0, 5000}, 5001, THealthState::Alive, 900, false}),
    [](const testing::TestParamInfo<THealthCase>& info) { return std::string(info.param.Name); });

// Each change as its log line, or "(first)" for the unlogged first message.
class LoggedHealth : public testing::Test {
protected:
    LoggedHealth() {
        // Set before any message, so the first change is caught too. The handler holds `this`,
        // which is sound because Health is a member and doesn't outlive the fixture.
        Health.OnChange = [this](const THealthChange& change) {
            const std::string text = HealthLogText(change);
            Lines.push_back(text.empty() ? "(first)" : text);
        };
    }
    void HeardEvery(double gap, int count, double from) {
        for (const double time : Every(gap, count, from)) {
            Health.Advance(time);
            Health.Heard(Node, time);
        }
    }
    TNodeHealth Health;
    std::vector<std::string> Lines;
};

// The node is last heard at 240 with an interval of 60 s, so it is silent at 360 and dead at 540.
// The calls at 440 and 1140 find the state unchanged and add no line. The message at 1140 ends 900
// s of silence, logged as 15 min.
TEST_F(LoggedHealth, SilentDeadAndBackAreLoggedOnce) {
    HeardEvery(60, 4, 0);
    Health.Advance(240 + 120);
    Health.Advance(240 + 200);
    Health.Advance(240 + 300);
    Health.Advance(240 + 900);
    Health.Heard(Node, 240 + 900);
    EXPECT_EQ(Lines, (std::vector<std::string>{
                         "(first)", "Node 5 is silent (last heard 2 min ago, usually every 60 s)",
                         "Node 5 is dead (last heard 5 min ago)", "Node 5 is back after 15 min"}));
    EXPECT_EQ(Health.State(Node), THealthState::Alive);
}

// Silence was due at 1800 s and death at 4500 s. One wake-up after both reports only the state
// that holds now, with no line for the silence skipped over.
TEST_F(LoggedHealth, ALateWakeUpGoesStraightToDead) {
    Health.Heard(Node, 0);
    Health.Advance(7200);
    EXPECT_EQ(Lines, (std::vector<std::string>{"(first)", "Node 5 is dead (last heard 2 h ago)"}));
}

// Addresses 0 and 255 are turned away: Heard returns false, no change is reported and no deadline
// arises, so a timer would never be set for them.
TEST_F(LoggedHealth, GatewayAndBroadcastHaveNoHealth) {
    for (const uint8_t node : {uint8_t(0), uint8_t(255)}) {
        EXPECT_FALSE(Health.Heard(node, 0));
        EXPECT_EQ(Health.State(node), THealthState::Unknown);
    }
    EXPECT_EQ(Health.NextDue(), TNodeHealth::Never);
    EXPECT_TRUE(Lines.empty());
}

TEST_F(LoggedHealth, AClockSteppedBackTeachesNoGap) {
    HeardEvery(60, 4, 1000);
    // The time since the last message at 1240 is -740 s. It doesn't enter the median, and the
    // message still counts as a sign of life, so the node stays alive and nothing new is logged.
    Health.Heard(Node, 500);
    EXPECT_DOUBLE_EQ(Health.Interval(Node), 60);
    EXPECT_EQ(Health.State(Node), THealthState::Alive);
    EXPECT_EQ(Lines.size(), 1u);
}

struct TDurationCase {
    double Seconds;
    const char* Text;
};

class DurationTexts : public testing::TestWithParam<TDurationCase> {};

TEST_P(DurationTexts, AreCompact) {
    EXPECT_EQ(DurationText(GetParam().Seconds), GetParam().Text);
}

// Durations are cut, not rounded: 119.9 gives "119 s". Seconds serve up to 119, minutes from 120
// s, hours from 3600 s and days from 86400 s. Hours carry their minutes and days their hours,
// unless that part is zero: 7500 s is "2 h 5 min", 3600 s is "1 h". Smaller rests are dropped, as
// the 59 s in the last case. Negative and NaN input give "0 s".
INSTANTIATE_TEST_SUITE_P(Table, DurationTexts,
                         testing::Values(TDurationCase{-5, "0 s"}, TDurationCase{NAN, "0 s"},
                                         TDurationCase{0.9, "0 s"}, TDurationCase{45, "45 s"},
                                         TDurationCase{119.9, "119 s"}, TDurationCase{120, "2 min"},
                                         TDurationCase{3599, "59 min"}, TDurationCase{3600, "1 h"},
                                         TDurationCase{7500, "2 h 5 min"}, TDurationCase{86400, "1 d"},
                                         TDurationCase{3 * 86400 + 4 * 3600 + 59, "3 d 4 h"}));

// The timer is set again only when the due time comes earlier; Advance finds the exact next one.
TEST(HealthDueTime, ComesEarlierOnlyWhenADeadlineDoes) {
    TNodeHealth health;
    int changes = 0;
    health.OnChange = [&changes](const THealthChange&) { ++changes; };
    EXPECT_TRUE(health.Heard(5, 0)) << "the first deadline sets the timer";
    EXPECT_EQ(health.NextDue(), 1800);
    EXPECT_FALSE(health.Heard(6, 10)) << "a later deadline leaves it";
    EXPECT_FALSE(health.Heard(5, 20)) << "a deadline that moves later leaves it too";
    // Node 5 is now due only at 1820, yet the due time stays at 1800. NextDue may thus be too
    // early but not too late: a timer set to it wakes once for nothing, and Advance then works out
    // the exact time.
    EXPECT_EQ(health.NextDue(), 1800);

    changes = 0;
    EXPECT_EQ(health.Advance(1800), 1810) << "nothing was due: the next is node 6's";
    EXPECT_EQ(changes, 0);
    // At 1810 node 6 falls silent, 1800 s after its message at 10. The next deadline is node 5's,
    // at 20 + 1800.
    EXPECT_EQ(health.Advance(1810), 1820);
    EXPECT_EQ(health.State(6), THealthState::Silent);

    // Messages from 100 to 104 teach an interval of 1 s, so silence is due at 104 + 2 x 1 = 106.
    for (const double time : Every(1, 4, 100))
        health.Heard(7, time);
    EXPECT_EQ(health.Interval(7), 1);
    EXPECT_EQ(health.NextDue(), 106) << "a short interval learnt pulls the due time in";

    // The last death was due at 20 + 4500 = 4520. A dead node has no further deadline; only a
    // message can change it.
    EXPECT_EQ(health.Advance(10000), TNodeHealth::Never) << "all dead: nothing left to wake for";
    EXPECT_EQ(health.Counts().Dead, 3);
}

// New limits while running: an interval learnt stays, the default changes for the others, and
// every deadline follows at once, a silent node's too.
TEST(HealthSettings, ChangedWhileRunningMoveEveryDeadline) {
    TNodeHealth health;
    // Node 1 learns 10 s from messages at 0 to 40 and is silent from 60 on. Node 2 is heard once
    // and stays on the default.
    for (const double time : Every(10, 4))
        health.Heard(1, time);
    health.Heard(2, 0);
    health.Advance(60);
    ASSERT_EQ(health.State(1), THealthState::Silent);

    // The new settings are a default interval of 100 s, silence after 3 intervals and death after
    // 6.
    health.SetSettings(THealthSettings{100, 3, 6});
    EXPECT_EQ(health.Interval(1), 10) << "learnt";
    EXPECT_EQ(health.Interval(2), 100) << "the new default";
    EXPECT_EQ(health.NextDue(), 100) << "node 1 is dead at 40 + 6 x 10";
    EXPECT_EQ(health.Advance(100), 300) << "node 2 is silent at 3 x 100";
    EXPECT_EQ(health.State(1), THealthState::Dead);
    EXPECT_EQ(health.Advance(300), 600);
    EXPECT_EQ(health.State(2), THealthState::Silent);
}

// With an interval of 10 s, silence comes after 20 s and death after 50 s. At 50 node 1 has been
// quiet for 50 s, node 2 for 35 s and node 3 for 5 s, one node for each state. Forgetting a node
// takes it out of its count and leaves it as if never heard.
TEST(HealthCounts, FollowTheStatesAndForgetting) {
    TNodeHealth health(THealthSettings{10, 2, 5});
    health.Heard(1, 0);
    health.Heard(2, 15);
    health.Heard(3, 45);
    health.Advance(50);
    EXPECT_EQ(health.Counts().Alive, 1);
    EXPECT_EQ(health.Counts().Silent, 1);
    EXPECT_EQ(health.Counts().Dead, 1);
    health.Forget(3);
    health.Forget(1);
    EXPECT_EQ(health.Counts().Alive, 0);
    EXPECT_EQ(health.Counts().Dead, 0);
    EXPECT_EQ(health.State(1), THealthState::Unknown);
    EXPECT_FALSE(health.LastHeard(1).has_value());
    EXPECT_EQ(health.LastHeard(2), 15);
}

} // namespace
