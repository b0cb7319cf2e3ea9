#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

class QWidget;
class TController;
class TfrmChart;
class THistoryRecorder;
class THistoryStore;
class TZarnet;
struct THistoryRow;

// The chart windows the main window opened: each takes the rows the controller's history
// records while it is open. They are windows of the owner's and close with this list.
class TChartWindows {
public:
    TChartWindows(TController& controller, QWidget* owner);
    ~TChartWindows();
    TChartWindows(const TChartWindows&) = delete;
    TChartWindows& operator=(const TChartWindows&) = delete;

    // A new chart window of the sensor, shown.
    TfrmChart* OpenChart(uint8_t node, uint8_t sensor, const QString& caption);
    // The sensor joins the chart opened last that is still open, or a new one.
    TfrmChart* AddToChart(uint8_t node, uint8_t sensor, const QString& caption);
    // A new chart of the sensor, or with addToOpenChart the open one, captioned as the core names
    // the sensor; nothing for a sensor the core does not know.
    void ChartSensor(uint8_t nodeID, uint8_t sensorID, bool addToOpenChart);
    size_t OpenCharts() const;
    void Append(const THistoryRow& row);

private:
    const TZarnet& Core;
    THistoryStore& Store;
    THistoryRecorder& Recorder;
    QWidget* Owner;
    std::vector<QPointer<TfrmChart>> Charts;
};
