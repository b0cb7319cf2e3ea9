/*
 * Fills the statistics rows of the information window for one node. Counts, health and the present
 * battery level come from the facts gathered at the call; the battery's change over a day needs a
 * reading from the history, which arrives later through a callback. That reading is kept for one
 * node at a time: Fill starts a read when it is missing or old and shows what is known so far, and
 * the answer appears with the next Fill.
 */
#include "ui/uInfoStatistics.h"

#include "controller/uHealthMonitor.h"
#include "core/uTypeTables.h"
#include "history/uHistoryStore.h"
#include "model/uZarnetComponents.h"
#include "services/uQtText.h"
#include "ui/ufrmInfo.h"

#include <cmath>

namespace {

// In milliseconds, 86,400,000, the unit of UtcMillisecondsNow.
constexpr int64_t Day = 24 * 3600 * 1000;
// A pixel column a minute: the first point is the first reading to within a minute.
constexpr int DayColumns = 24 * 60;

// Rounds to the nearest whole percent, halves away from zero: 87.5 gives "88%".
QString Percent(double level) {
    return QStringLiteral("%1%").arg(std::lround(level));
}

} // namespace

TInfoStatistics::TInfoStatistics(TNetworkSources sources, THistoryStore* history, QObject* parent)
    : QObject(parent), Sources(sources), History(history) {}

void TInfoStatistics::Fill(TfrmInfo& info, const TNode& node) {
    const double now = Sources.Health ? Sources.Health->Now() : 0;
    const TNodeFacts facts = GatherNodeFacts(node, Sources, now);
    // Without a health monitor, or for a node that has no health, the state and the usual interval
    // show as N/A instead of a judgement nobody made.
    const bool judged = Sources.Health && HasHealth(node.ID);
    const QString na = QStringLiteral("N/A");
    info.SetInfoRow(QStringLiteral("Statistics"), QString());
    info.SetInfoRow(QStringLiteral("+ Messages received"), QString::number(facts.Counts.Received));
    info.SetInfoRow(QStringLiteral("+ Messages sent"), QString::number(facts.Counts.Sent));
    info.SetInfoRow(QStringLiteral("+ Parse errors"), QString::number(facts.Counts.Errors));
    info.SetInfoRow(QStringLiteral("+ Messages per hour"),
                    facts.MessagesPerHour ? QString::number(*facts.MessagesPerHour, 'f', 1) : na);
    info.SetInfoRow(QStringLiteral("+ Health"), judged ? HealthText(facts.Health) : na);
    info.SetInfoRow(QStringLiteral("+ Usual interval"), judged ? IntervalText(facts) : na);
    info.SetInfoRow(QStringLiteral("+ Last heard"),
                    facts.SinceHeard ? SinceHeardText(facts) : QStringLiteral("Not in this run"));
    info.SetInfoRow(QStringLiteral("+ Battery now"), facts.BatteryKnown() ? Percent(facts.BatteryLevel) : na);
    info.SetInfoRow(QStringLiteral("+ Battery change (24 h)"), BatteryChangeText(node));
}

QString TInfoStatistics::BatteryChangeText(const TNode& node) {
    // A level above 100 is no percentage, so there is nothing to compare and the history is not
    // asked.
    if (node.BatteryLevel > 100)
        return QStringLiteral("N/A");
    if (!History || !History->Active())
        return QStringLiteral("N/A (no history)");
    // The timer is invalid until the first request, which counts as stale; after that a reading is
    // good for BatteryRereadMs, one minute.
    const bool stale = !BatteryAsked.isValid() || BatteryAsked.hasExpired(BatteryRereadMs);
    // Another node is asked for at once, even while a request is under way. The same node is asked
    // again only when its reading is stale and no answer is due, so a slow history does not
    // collect a queue of requests.
    if (BatteryNode != node.ID || (stale && !BatteryPending))
        AskBatteryDay(node.ID);
    // Shown just for a node's first read. During a later reread the previous value or error stays
    // on show, because AskBatteryDay clears them only when the node changes.
    if (BatteryPending && BatteryNode == node.ID && !BatteryDayAgo && BatteryError.isEmpty())
        return QStringLiteral("reading the history…");
    if (!BatteryError.isEmpty())
        return QStringLiteral("N/A (%1)").arg(BatteryError);
    if (!BatteryDayAgo)
        return QStringLiteral("N/A (no reading in 24 h)");
    // The difference is rounded once, after the subtraction: 80 now and 83.4 a day ago give -3.4,
    // shown as "-3% (from 83%)". A difference under half a percent reads "none".
    const long change = std::lround(node.BatteryLevel - *BatteryDayAgo);
    if (change == 0)
        return QStringLiteral("none");
    return QStringLiteral("%1%2% (from %3)")
        .arg(change > 0 ? QStringLiteral("+") : QString())
        .arg(change)
        .arg(Percent(*BatteryDayAgo));
}

// Another node's answer may still come; it is told apart by its node.
void TInfoStatistics::AskBatteryDay(uint8_t node) {
    // The old node's reading must not be shown for the new one, not even until the answer comes.
    if (BatteryNode != node) {
        BatteryDayAgo.reset();
        BatteryError.clear();
    }
    BatteryNode = node;
    BatteryPending = true;
    BatteryAsked.start();
    const int64_t now = UtcMillisecondsNow();
    // The node is captured by value, so the answer carries the node it was asked for even if
    // BatteryNode has changed by then.
    History->ReadSeries(node, 255, now - Day, now + 1, DayColumns, this,
                        [this, node](const THistorySeriesResult& result) { BatteryDayRead(node, result); });
}

void TInfoStatistics::BatteryDayRead(uint8_t node, const THistorySeriesResult& result) {
    // An answer for a node no longer shown is dropped and leaves BatteryPending set, since the
    // present node's own answer is still due.
    if (node != BatteryNode)
        return;
    BatteryPending = false;
    BatteryError = ToQString(result.Error);
    // Reset before the search, so a day without a battery reading, or a failed read, does not
    // leave the previous value standing.
    BatteryDayAgo.reset();
    // The result can hold several series of the node; the battery level is picked out by command
    // and type, and its first point is the day's starting level.
    for (const THistorySeries& series : result.Series)
        if (series.Key.Command == C_INTERNAL && series.Key.Type == I_BATTERY_LEVEL && !series.Points.empty())
            BatteryDayAgo = series.Points.front().Value;
}
