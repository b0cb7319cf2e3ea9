/*
 * Judges nodes by their silence, measured in multiples of each node's usual interval. Heard learns
 * that interval through AddGap and Median and moves the node's deadline; Advance hands nodes whose
 * deadline has passed to Settle. Both report through Change, which keeps the counts in step with
 * the states. FNextDue must never be later than the earliest deadline, or a caller that waits for
 * it would settle a change too late.
 */
#include "controller/uNodeHealth.h"

#include "model/uTextFormat.h"

#include <algorithm>
#include <cmath>

std::string HealthLogText(const THealthChange& change) {
    const int node = change.Node;
    switch (change.To) {
    case THealthState::Silent:
        return FormatPattern("Node %d is silent (last heard %s ago, usually every %s)", node,
                             DurationText(change.SinceHeard).c_str(), DurationText(change.Interval).c_str());
    case THealthState::Dead:
        return FormatPattern("Node %d is dead (last heard %s ago)", node,
                             DurationText(change.SinceHeard).c_str());
    case THealthState::Alive:
        if (change.From == THealthState::Unknown)
            return {};
        return FormatPattern("Node %d is back after %s", node, DurationText(change.SinceHeard).c_str());
    case THealthState::Unknown:
        break;
    }
    return {};
}

std::string DurationText(double seconds) {
    constexpr long long Minute = 60, Hour = 60 * Minute, Day = 24 * Hour;
    // Negative, infinite and NaN input counts as 0; converting the last two to an integer would be
    // undefined.
    const long long s = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    // Two minutes read better as "120 s" than "2 min" beside an interval of "60 s".
    if (s < 2 * Minute)
        return FormatPattern("%lld s", s);
    if (s < Hour)
        return FormatPattern("%lld min", s / Minute);
    const auto pair = [](long long major, const char* majorUnit, long long minor, const char* minorUnit) {
        return minor == 0 ? FormatPattern("%lld %s", major, majorUnit)
                          : FormatPattern("%lld %s %lld %s", major, majorUnit, minor, minorUnit);
    };
    // 7500 s is 2 h with 300 s left over, so "2 h 5 min"; 7230 s gives just "2 h", as its 30 s
    // make no whole minute.
    if (s < Day)
        return pair(s / Hour, "h", s % Hour / Minute, "min");
    return pair(s / Day, "d", s % Day / Hour, "h");
}

TNodeHealth::TNodeHealth(const THealthSettings& settings)
    : FSettings(UsableHealthSettings(settings)), FNodes(256) {
    for (TNode& node : FNodes)
        node.Interval = FSettings.DefaultInterval;
}

void TNodeHealth::SetSettings(const THealthSettings& settings) {
    FSettings = UsableHealthSettings(settings);
    FNextDue = Never;
    for (TNode& node : FNodes) {
        // A node still short of gaps follows the new default; a learnt interval is kept.
        if (node.GapCount < GapsToLearn)
            node.Interval = FSettings.DefaultInterval;
        // Deadlines count from LastHeard and not from now, so new limits give no quiet node extra
        // time. Dead and unknown nodes keep Never.
        if (node.State == THealthState::Alive)
            node.Due = node.LastHeard + FSettings.SilentAfter * node.Interval;
        else if (node.State == THealthState::Silent)
            node.Due = node.LastHeard + FSettings.DeadAfter * node.Interval;
        FNextDue = std::min(FNextDue, node.Due);
    }
}

bool TNodeHealth::Heard(uint8_t id, double now) {
    if (!HasHealth(id))
        return false;
    TNode& node = FNodes[id];
    const bool known = node.State != THealthState::Unknown;
    const double sinceHeard = known ? now - node.LastHeard : 0;
    // The gap goes in before Due is set, so the new deadline already uses the interval learnt from
    // it. A gap within a burst is left out, but LastHeard still moves.
    if (known && sinceHeard >= BurstGap)
        AddGap(node, sinceHeard);
    node.LastHeard = now;
    node.Due = now + FSettings.SilentAfter * node.Interval;
    if (node.State != THealthState::Alive)
        Change(id, node, THealthState::Alive, std::max(sinceHeard, 0.0));
    // FNextDue may stay too early when this node was the one it stood for; the next Advance finds
    // the exact time.
    if (node.Due >= FNextDue)
        return false;
    FNextDue = node.Due;
    return true;
}

double TNodeHealth::Advance(double now) {
    double next = Never;
    // IDs 0 and 255 are left out, in line with Heard, which takes no message for a node without
    // health.
    for (int id = 1; id < 255; ++id) {
        TNode& node = FNodes[size_t(id)];
        if (node.Due <= now)
            Settle(uint8_t(id), node, now);
        next = std::min(next, node.Due);
    }
    FNextDue = next;
    return next;
}

void TNodeHealth::Forget(uint8_t id) {
    // The count is taken back without a call of OnChange, so whoever follows the changes must
    // learn of the deletion elsewhere. FNextDue may now be too early, which costs one idle pass of
    // Advance.
    TNode& node = FNodes[id];
    if (int* count = CountOf(node.State))
        --*count;
    node = TNode();
    node.Interval = FSettings.DefaultInterval;
}

std::optional<double> TNodeHealth::LastHeard(uint8_t id) const {
    if (FNodes[id].State == THealthState::Unknown)
        return std::nullopt;
    return FNodes[id].LastHeard;
}

void TNodeHealth::AddGap(TNode& node, double gap) {
    auto sorted = node.Sorted.begin();
    if (node.GapCount == GapWindow) {
        // The oldest gap leaves: out of the sorted gaps with it, and its place in the ring is the new one's.
        const double leaving = node.Gaps[node.Oldest];
        node.Gaps[node.Oldest] = gap;
        node.Oldest = uint8_t((node.Oldest + 1) % GapWindow);
        // The search finds the leaving gap exactly, because the same double was put into both
        // arrays. The copy closes its place and leaves 14 sorted gaps.
        const auto at = std::lower_bound(sorted, sorted + GapWindow, leaving);
        std::copy(at + 1, sorted + GapWindow, at);
        --node.GapCount;
    } else {
        node.Gaps[(node.Oldest + node.GapCount) % GapWindow] = gap;
    }
    const auto end = sorted + node.GapCount;
    // With 58, 61 and 90 sorted, a new gap of 60 moves 61 and 90 up one place and takes the
    // second.
    const auto at = std::upper_bound(sorted, end, gap);
    std::copy_backward(at, end, end + 1);
    *at = gap;
    ++node.GapCount;
    if (node.GapCount >= GapsToLearn)
        node.Interval = Median(node);
}

// The median keeps one long outage from stretching the interval: 58, 60, 62 and 900 give (60 + 62)
// / 2 = 61. AddGap asks for it only from GapsToLearn gaps on, so half - 1 stays in range.
double TNodeHealth::Median(const TNode& node) const {
    const size_t half = node.GapCount / 2;
    if (node.GapCount % 2 == 1)
        return node.Sorted[half];
    return (node.Sorted[half - 1] + node.Sorted[half]) / 2;
}

void TNodeHealth::Settle(uint8_t id, TNode& node, double now) {
    // A late wake-up (a suspended machine) may pass both limits at once: then the node is dead at once.
    THealthState to = node.State;
    // With limits of 3 and 10 intervals of 60 s and a node last heard at 0, a wake-up at 700
    // passes 180 (silent) and then 600 (dead). Never ends the loop, and Change reports only the
    // last state.
    while (node.Due <= now) {
        if (to == THealthState::Alive) {
            to = THealthState::Silent;
            node.Due = node.LastHeard + FSettings.DeadAfter * node.Interval;
        } else {
            to = THealthState::Dead;
            node.Due = Never;
        }
    }
    Change(id, node, to, now - node.LastHeard);
}

void TNodeHealth::Change(uint8_t id, TNode& node, THealthState to, double sinceHeard) {
    // Built before node.State is overwritten, since it carries the old state. The counts and the
    // state are set before OnChange runs, so a handler that reads them sees the new ones.
    const THealthChange change{id, node.State, to, sinceHeard, node.Interval};
    if (int* count = CountOf(node.State))
        --*count;
    if (int* count = CountOf(to))
        ++*count;
    node.State = to;
    if (OnChange)
        OnChange(change);
}

int* TNodeHealth::CountOf(THealthState state) {
    switch (state) {
    case THealthState::Alive:
        return &FCounts.Alive;
    case THealthState::Silent:
        return &FCounts.Silent;
    case THealthState::Dead:
        return &FCounts.Dead;
    case THealthState::Unknown:
        break;
    }
    // An unknown node is in none of the counts, so callers must test for null.
    return nullptr;
}
