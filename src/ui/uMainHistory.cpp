// The charts over the history of the traffic.
#include "core/uZarnetCore.h"
#include "ui/uChartWindows.h"
#include "ui/uMain.h"
#include "ui/uNodeTexts.h"
#include "ui/uTrafficView.h"

#include <QModelIndex>

void TfrmMain::OpenChart(uint8_t nodeID, uint8_t sensorID, bool addToOpenChart) {
    const TNode* node = Core().FindNode(nodeID);
    const TSensor* sensor = node ? node->FindSensor(sensorID) : nullptr;
    if (!sensor)
        return;
    const QString caption = ChartCaption(*node, *sensor);
    if (addToOpenChart)
        ChartWindows->AddToChart(nodeID, sensorID, caption);
    else
        ChartWindows->OpenChart(nodeID, sensorID, caption);
}

void TfrmMain::sgNodesDblClick(const QModelIndex& index) {
    if (const std::optional<TNodeSensorIDs> row = Traffic->NodesRowAt(index.row()))
        OpenChart(row->first, row->second, false);
}

void TfrmMain::miChartClick() {
    if (SelectedNode() && SelectedSensor())
        OpenChart(SelectedNode()->ID, SelectedSensor()->ID, false);
}

void TfrmMain::miAddToChartClick() {
    if (SelectedNode() && SelectedSensor())
        OpenChart(SelectedNode()->ID, SelectedSensor()->ID, true);
}
