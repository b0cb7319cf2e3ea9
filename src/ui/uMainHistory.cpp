// The history of the traffic and the charts over it.
#include "app/uSecretStore.h"
#include "core/uZarnetCore.h"
#include "history/uHistoryStore.h"
#include "ui/uHistoryRecorder.h"
#include "ui/uMain.h"
#include "ui/uNodeTexts.h"
#include "ui/uQtText.h"
#include "ui/uTrafficView.h"

#include <QModelIndex>

// A history that cannot serve leaves one ERROR line, and the history off for this run. Rows
// carry the network's name, so that several controllers share one server.
void TfrmMain::OpenHistory() {
    if (!Settings.HistoryEnabled)
        return;
    const std::optional<THistoryTarget> target = HistoryTarget();
    if (!target) {
        AddDebugLine(nullptr, "ERROR",
                     "History DRIVER \"" + Settings.HistoryDriver +
                         "\" is neither sqlite nor postgresql; history is off");
        return;
    }
    if (target->Driver == THistoryDriver::SQLite || target->Server.User.empty()) {
        HistoryStore->Open(*target, Settings.HistoryRetentionDays);
        return;
    }
    // The keyring answers later; the traffic meanwhile waits in the store.
    HistoryStore->HoldRows();
    Secrets->Read(HistoryPasswordKey(target->Server),
                  [this, target = *target](const QString& password) mutable {
                      target.Password = ToBytes(password);
                      if (HistoryStore)
                          HistoryStore->Open(target, Settings.HistoryRetentionDays);
                  });
}

// None for a driver of no known name.
std::optional<THistoryTarget> TfrmMain::HistoryTarget() const {
    const std::optional<THistoryDriver> driver = HistoryDriverNamed(Settings.HistoryDriver);
    if (!driver)
        return std::nullopt;
    THistoryTarget target;
    target.Driver = *driver;
    target.File = ToBytes(Files.DataFile(ToQString(Settings.HistoryFile)));
    target.Server = Settings.HistoryServer;
    target.Network = Settings.NetworkName;
    return target;
}

QString TfrmMain::HistoryLocation() const {
    const std::optional<THistoryTarget> target = Settings.HistoryEnabled ? HistoryTarget() : std::nullopt;
    return target ? ToQString(HistoryTargetText(*target)) : QString();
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
