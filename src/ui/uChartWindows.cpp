#include "ui/uChartWindows.h"

#include "controller/uController.h"
#include "controller/uHistoryRecorder.h"
#include "core/uZarnetCore.h"
#include "history/uHistoryStore.h"
#include "ui/uNodeTexts.h"
#include "ui/ufrmChart.h"

#include <algorithm>

TChartWindows::TChartWindows(TController& controller, QWidget* owner)
    : Core(controller.Core()), Store(controller.History()), Recorder(controller.Recorder()), Owner(owner) {
    Recorder.SetRowHandler([this](const THistoryRow& row) { Append(row); });
}

TChartWindows::~TChartWindows() {
    Recorder.SetRowHandler({});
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
    chart->setWindowFlag(Qt::Window);
    chart->setAttribute(Qt::WA_DeleteOnClose);
    chart->AddSensor(node, sensor, caption);
    chart->show();
    Charts.emplace_back(chart);
    return chart;
}

TfrmChart* TChartWindows::AddToChart(uint8_t node, uint8_t sensor, const QString& caption) {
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

void TChartWindows::ChartSensor(uint8_t nodeID, uint8_t sensorID, bool addToOpenChart) {
    const TNode* node = Core.FindNode(nodeID);
    const TSensor* sensor = node ? node->FindSensor(sensorID) : nullptr;
    if (!sensor)
        return;
    const QString caption = ChartCaption(*node, *sensor);
    if (addToOpenChart)
        AddToChart(nodeID, sensorID, caption);
    else
        OpenChart(nodeID, sensorID, caption);
}
