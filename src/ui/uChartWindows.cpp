/*
 * Keeps the chart windows in the order they were opened and hands new history rows to those still
 * there. A closed window deletes itself, which turns its QPointer in the list null; null entries
 * are skipped until the next OpenChart sweeps them out.
 */
#include "ui/uChartWindows.h"

#include "history/uHistoryStore.h"
#include "ui/ufrmChart.h"

#include <algorithm>

TChartWindows::TChartWindows(THistoryStore& store, QWidget* owner) : Store(store), Owner(owner) {}

TChartWindows::~TChartWindows() {
    // A chart must not outlive the store it reads.
    for (const QPointer<TfrmChart>& chart : Charts)
        delete chart.data();
}

void TChartWindows::Append(const THistoryRow& row) {
    for (const QPointer<TfrmChart>& chart : Charts)
        if (chart)
            chart->Append(row);
}

TfrmChart* TChartWindows::OpenChart(uint8_t node, uint8_t sensor, const QString& caption) {
    std::erase_if(Charts, [](const QPointer<TfrmChart>& chart) { return chart.isNull(); });
    auto* chart = new TfrmChart(&Store, Owner);
    // The chart has Owner as its parent, so without this flag it would be drawn inside the owner
    // instead of as a window.
    chart->setWindowFlag(Qt::Window);
    chart->setAttribute(Qt::WA_DeleteOnClose);
    chart->AddSensor(node, sensor, caption);
    chart->show();
    Charts.emplace_back(chart);
    return chart;
}

TfrmChart* TChartWindows::AddToChart(uint8_t node, uint8_t sensor, const QString& caption) {
    // Searches from the newest end: with charts A, B and C opened in turn and C closed, B is
    // found.
    const auto open = std::find_if(Charts.rbegin(), Charts.rend(),
                                   [](const QPointer<TfrmChart>& chart) { return !chart.isNull(); });
    if (open == Charts.rend())
        return OpenChart(node, sensor, caption);
    (*open)->AddSensor(node, sensor, caption);
    (*open)->raise();
    return open->data();
}

size_t TChartWindows::OpenCharts() const {
    return static_cast<size_t>(std::count_if(
        Charts.begin(), Charts.end(), [](const QPointer<TfrmChart>& chart) { return !chart.isNull(); }));
}
