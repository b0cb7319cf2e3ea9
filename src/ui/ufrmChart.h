#pragma once

#include "history/uHistoryRow.h"
#include "history/uHistoryStore.h"
#include "history/uSeriesThinning.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QToolButton;
class QValueAxis;
class THistoryStore;

enum class TChartRange { Hour, Day, Week, All };

// The smallest range that holds every reading from the oldest up to now; without readings the
// hour that the next ones arrive in.
TChartRange FittingRange(std::optional<int64_t> oldest, int64_t now);
// The time axis' label format for [from, to] with `ticks` labels: no two labels alike, and the
// date in them while the range reaches over more than one day.
QString TimeAxisFormat(int64_t from, int64_t to, int ticks);
// Decimals of a number as it was written, up to 6: 21.5 has 1, 1e3 and 7 have none.
int DecimalsOf(double value);

// Readings of one or more sensors over time: what the history holds, and what arrives while the
// window is open. Long series are thinned to what its pixels can show; a sensor that only ever
// reported 0 and 1 is drawn as steps.
class TfrmChart : public QWidget {
    Q_OBJECT
public:
    // Without a store, or with one that is off, the chart shows what arrives while it is open.
    explicit TfrmChart(THistoryStore* store, QWidget* parent = nullptr);
    ~TfrmChart() override;

    // The sensor's readings join the chart; caption names it in the legend.
    void AddSensor(uint8_t node, uint8_t sensor, const QString& caption);
    bool HasSensor(uint8_t node, uint8_t sensor) const;
    // A telegram as the window shows it, after the store got it; a reading of one of the chart's
    // sensors joins its series.
    void Append(const THistoryRow& row);

    TChartRange Range() const { return CurrentRange; }
    void SetRange(TChartRange range);
    // The readings of the chart's sensors in its range, in full, as a CSV file; ExportFinished tells.
    void ExportCsv(const QString& fileName);

    // What the chart holds, for those who test and measure it.
    struct TShownSeries {
        QString Caption;
        bool Steps = false;
        size_t Points = 0; // on the line as drawn
    };
    std::vector<TShownSeries> ShownSeries() const;

signals:
    // Every sensor's stored readings are in the chart.
    void Loaded();
    // "" when the file is in place, else why not.
    void ExportFinished(const QString& error);

private:
    struct TSensorEntry {
        uint8_t Node = 0;
        uint8_t Sensor = 0;
        QString Caption;
    };
    struct TSeries {
        THistorySeriesKey Key;
        QString Caption;
        bool Binary = true;
        int64_t Count = 0; // readings in the range, before thinning
        std::vector<TSeriesPoint> Points;
        QLineSeries* Line = nullptr;
    };

    void BuildControls();
    void BuildChart();
    void Reload();
    void LoadSensor(const TSensorEntry& entry);
    void SeriesLoaded(int generation, THistorySeriesResult result);
    TSeries& SeriesFor(const THistorySeriesKey& key);
    void AddPoint(TSeries& series, TSeriesPoint point);
    void SlideWindow(int64_t latest);
    void Redraw(TSeries& series);
    void UpdateAxes();
    void UpdateTimeAxis();
    void UpdateValueAxes();
    void UpdateStatus();
    // The range buttons show the range; nothing is read again.
    void ShowRange(TChartRange range);
    void TakeLoaded(THistorySeriesResult result);
    void UpdateTitle();
    void ExportShownReadings(const QString& fileName);
    void tbExportCSVClick();
    void ExportDone(const QString& fileName, const QString& error);
    int Columns() const;
    bool StoreUsable() const;

    THistoryStore* Store;
    // Everything first: the range that fits it is chosen once the readings are in.
    TChartRange CurrentRange = TChartRange::All;
    bool FitPending = true;
    std::vector<THistorySeriesResult> FitLoads; // read before the range is fitted
    QString ExportNote;                         // where the last export went, or why it did not
    std::vector<TSensorEntry> Sensors;
    std::deque<TSeries> Series; // a deque: references stay valid as series join
    int64_t From = 0;
    int64_t To = 0;
    int Generation = 0;
    int PendingLoads = 0;
    std::vector<THistoryRow> ArrivedWhileLoading;
    QString LoadError;

    QChart* Chart = nullptr;
    QChartView* ChartView = nullptr;
    QDateTimeAxis* AxisTime = nullptr;
    QValueAxis* AxisValue = nullptr;
    QValueAxis* AxisState = nullptr;
    QLabel* lbStatus = nullptr;
    std::vector<std::pair<TChartRange, QToolButton*>> RangeButtons;
    QToolButton* tbExportCSV = nullptr;
};
