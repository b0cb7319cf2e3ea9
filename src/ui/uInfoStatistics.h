#pragma once

#include "ui/uNetworkFacts.h"

#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <optional>

class THistoryStore;
class TfrmInfo;
struct THistorySeriesResult;

// The "Statistics" group of the information window: what the node did since the start, how
// healthy it is, and its battery now and how it changed over the last 24 hours, read from the
// history when there is one.
class TInfoStatistics : public QObject {
public:
    // How often the battery's day is read again while the same node is shown.
    static constexpr int BatteryRereadMs = 60'000;

    TInfoStatistics(TNetworkSources sources, THistoryStore* history, QObject* parent);

    // The group's rows for the node, through the window's SetInfoRow.
    void Fill(TfrmInfo& info, const TNode& node);

private:
    QString BatteryChangeText(const TNode& node);
    void AskBatteryDay(uint8_t node);
    void BatteryDayRead(uint8_t node, const THistorySeriesResult& result);

    TNetworkSources Sources;
    THistoryStore* History;
    // The first battery reading of the day before, of the node last asked for.
    std::optional<uint8_t> BatteryNode;
    std::optional<double> BatteryDayAgo;
    QString BatteryError;
    QElapsedTimer BatteryAsked;
    bool BatteryPending = false;
};
