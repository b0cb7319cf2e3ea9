// The handlers of the navigator, the node menus and the send panel: each hands the event to its part.
#include "ui/uChartWindows.h"
#include "ui/uMain.h"
#include "ui/uNodeMenus.h"
#include "ui/uNodePresenter.h"
#include "ui/uNodeTree.h"
#include "ui/uSendPanel.h"

void TfrmMain::ShowNewNode(TNode* node) {
    Presenter->ShowNewNode(node);
}

void TfrmMain::ShowNewChild(TNode* node, TSensor* sensor) {
    Presenter->ShowNewChild(node, sensor);
}

void TfrmMain::ShowRouteChange(TNode* node) {
    Presenter->ShowRouteChange(node);
}

void TfrmMain::ShowNodeChanged(TNode* node) {
    Presenter->ShowNodeChanged(node);
}

void TfrmMain::ShowChildChanged(TNode* node, TSensor* sensor) {
    Presenter->ShowChildChanged(node, sensor);
}

void TfrmMain::ShowUpdateStarted(TNode* node) {
    Presenter->ShowUpdateStarted(node);
}

void TfrmMain::ShowNodeBooting(TNode* node) {
    Presenter->ShowNodeBooting(node);
}

void TfrmMain::RemoveNodeRows(const TNode* node) {
    Presenter->RemoveNodeRows(node);
}

void TfrmMain::RemoveSensorRows(const TNode* node, const TSensor* sensor) {
    Presenter->RemoveSensorRows(node, sensor);
}

void TfrmMain::ResolveTreeSelection() {
    Presenter->ResolveTreeSelection();
}

void TfrmMain::tvNodesClick() {
    Presenter->tvNodesClick();
}

void TfrmMain::tvNodesDblClick() {
    Presenter->tvNodesDblClick();
}

void TfrmMain::sgNodesClick() {
    Presenter->sgNodesClick();
}

int TfrmMain::tvNodesCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return TNodeTree::Compare(a, b);
}

// ---- node and routing menus

void TfrmMain::tvNodesContextPopup(const QPoint& position) {
    Menus->tvNodesContextPopup(position);
}

void TfrmMain::pumNodesPopup() {
    Menus->pumNodesPopup(ChartWindows->OpenCharts() > 0);
}

bool TfrmMain::pumRoutingPopup() {
    return Menus->pumRoutingPopup();
}

void TfrmMain::tvRoutingContextPopup(const QPoint& position) {
    Menus->tvRoutingContextPopup(position);
}

void TfrmMain::BuildFirmwareMenu() {
    Menus->BuildFirmwareMenu();
}

void TfrmMain::AssignFirmwareClick(QAction* item) {
    Menus->AssignFirmwareClick(item);
}

void TfrmMain::tbReloadRepositoryClick() {
    Menus->tbReloadRepositoryClick();
}

void TfrmMain::miInfoClick() {
    Menus->miInfoClick();
}

void TfrmMain::miRebootNodeClick() {
    Menus->miRebootNodeClick();
}

void TfrmMain::miRegistrationTrueClick() {
    Menus->miRegistrationClick(true);
}

void TfrmMain::miRegistrationFalseClick() {
    Menus->miRegistrationClick(false);
}

void TfrmMain::miDebugFrequencyClick() {
    Menus->miDebugClick("F");
}

void TfrmMain::miDebugVoltageClick() {
    Menus->miDebugClick("V");
}

void TfrmMain::miDebugFreeMemoryClick() {
    Menus->miDebugClick("M");
}

void TfrmMain::miDebugRoutingTableClick() {
    Menus->miDebugClick("R");
}

void TfrmMain::miDebugClearEEPROMClick() {
    Menus->miDebugClick("E");
}

void TfrmMain::miAddNodeClick() {
    Menus->miAddNodeClick();
}

void TfrmMain::miAddNodeFixIDClick() {
    Menus->miAddNodeFixIDClick();
}

void TfrmMain::miDeleteNodeClick() {
    Menus->miDeleteNodeClick();
}

void TfrmMain::miAddSensorClick() {
    Menus->miAddSensorClick();
}

void TfrmMain::miDeleteSensorClick() {
    Menus->miDeleteSensorClick();
}

void TfrmMain::miZARBootloaderClick() {
    Menus->miZARBootloaderClick();
}

void TfrmMain::miBatteryPoweredClick() {
    Menus->miBatteryPoweredClick();
}

void TfrmMain::miFennickBoardClick() {
    Menus->miFennickBoardClick();
}

void TfrmMain::miClearEEPROMClick() {
    Menus->miClearEEPROMClick();
}

void TfrmMain::miReassignIDClick() {
    Menus->miReassignIDClick();
}

void TfrmMain::miReassignParentIDClick() {
    Menus->miReassignParentIDClick();
}

void TfrmMain::miRequestPresentationClick() {
    Menus->miRequestPresentationClick();
}

void TfrmMain::miHeartbeatClick() {
    Menus->miHeartbeatClick();
}

void TfrmMain::miRouteRebootClick() {
    Menus->miRouteRebootClick();
}

void TfrmMain::miClearRoutingTableClick() {
    Menus->miClearRoutingTableClick();
}

void TfrmMain::miRoutingRefreshClick() {
    Menus->miRoutingRefreshClick();
}

// ---- send panel

void TfrmMain::cbMsgTypeChange() {
    SendPanel->cbMsgTypeChange();
}

void TfrmMain::btSendClick() {
    SendPanel->btSendClick();
}

void TfrmMain::edPayloadKeyDown(int key) {
    SendPanel->edPayloadKeyDown(key);
}
