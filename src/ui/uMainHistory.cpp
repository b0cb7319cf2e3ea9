// The history of the traffic and the charts over it.
#include "core/uZarnetCore.h"
#include "history/uHistoryStore.h"
#include "ui/uHistoryRecorder.h"
#include "ui/uMain.h"
#include "ui/uNodeTexts.h"
#include "ui/uQtText.h"
#include "ui/uTrafficView.h"

#include <QModelIndex>

// A file that cannot serve leaves one ERROR line, and the history off for this run.
void TfrmMain::OpenHistory() {
    if (Settings.HistoryEnabled)
        HistoryStore->Open(ToBytes(HistoryFile()), Settings.HistoryRetentionDays);
}

QString TfrmMain::HistoryFile() const {
    return Settings.HistoryEnabled ? Files.DataFile(ToQString(Settings.HistoryFile)) : QString();
}

// The store writes what it still holds as it goes.
void TfrmMain::CloseHistory() {
    RemoveTelegramObserver(HistoryRecorder.get());
    HistoryRecorder.reset();
    Traffic->SetHistory(nullptr);
    HistoryStore.reset();
}

void TfrmMain::OpenChart(uint8_t nodeID, uint8_t sensorID, bool addToOpenChart) {
    const TNode* node = Zarnet->FindNode(nodeID);
    const TSensor* sensor = node ? node->FindSensor(sensorID) : nullptr;
    if (!sensor)
        return;
    const QString caption = ChartCaption(*node, *sensor);
    if (addToOpenChart)
        HistoryRecorder->AddToChart(nodeID, sensorID, caption);
    else
        HistoryRecorder->OpenChart(nodeID, sensorID, caption);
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
