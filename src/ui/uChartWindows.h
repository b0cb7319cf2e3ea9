#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

class QWidget;
class TfrmChart;
class THistoryStore;
struct THistoryRow;

// The chart windows the main window opened: each takes the rows the history records while it
// is open. They are windows of the owner's and close with this list.
class TChartWindows {
public:
    TChartWindows(THistoryStore& store, QWidget* owner);
    ~TChartWindows();
    TChartWindows(const TChartWindows&) = delete;
    TChartWindows& operator=(const TChartWindows&) = delete;

    // A new chart window of the sensor, shown.
    TfrmChart* OpenChart(uint8_t node, uint8_t sensor, const QString& caption);
    // The sensor joins the chart opened last that is still open, or a new one.
    TfrmChart* AddToChart(uint8_t node, uint8_t sensor, const QString& caption);
    size_t OpenCharts() const;
    void Append(const THistoryRow& row);

private:
    THistoryStore& Store;
    QWidget* Owner;
    std::vector<QPointer<TfrmChart>> Charts;
};
