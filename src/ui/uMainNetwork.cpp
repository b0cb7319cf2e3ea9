// The views of the network: the Map and Health tabs, the node count in the status bar, the health
// looks of the node tree and the statistics of the information window, over the controller's
// node health and statistics.
#include "controller/uController.h"
#include "core/uZarnetCore.h"
#include "ui/uHealthGrid.h"
#include "ui/uInfoStatistics.h"
#include "ui/uMain.h"
#include "ui/uMapPage.h"
#include "ui/uMapView.h"
#include "ui/uNetworkViews.h"
#include "ui/uNodeMenus.h"
#include "ui/uNodePresenter.h"
#include "ui/uTrafficView.h"

#include <QLabel>

void TfrmMain::CreateNetworkViews() {
    TController& controller = *NetworkController;
    const TNetworkSources sources{controller.Health(), controller.Statistics()};
    MapPage = new TMapPage(DebugSink(), Traffic);
    HealthPage = new THealthPage(DebugSink(), Traffic);
    Traffic->AddViewPage(MapPage, QStringLiteral("Map"));
    Traffic->AddViewPage(HealthPage, QStringLiteral("Health"));
    NetworkViews = new TNetworkViews(controller.Core(), sources,
                                     {*Traffic, *MapPage, *HealthPage, *Navigator, *Status.sbNodes}, this);
    InfoStatistics = new TInfoStatistics(sources, &controller.History(), this);
    WatchNetwork();

    // A node chosen on the map or in the Health grid is chosen as in the node tree.
    const auto select = [this](uint8_t node) { Presenter->SelectNode(node); };
    const auto open = [this](uint8_t node) { Presenter->OpenNode(node); };
    connect(MapPage->View(), &TMapView::NodeClicked, this, select);
    connect(MapPage->View(), &TMapView::NodeActivated, this, open);
    connect(MapPage->View(), &TMapView::NodeMenuRequested, this, [this](uint8_t node, const QPoint& at) {
        Presenter->SelectNode(node);
        Menus->NodeContextPopup(at);
    });
    connect(HealthPage, &THealthPage::NodeClicked, this, select);
    connect(HealthPage, &THealthPage::NodeActivated, this, open);
    NetworkViews->Refresh();
}

// Whatever changes the network, its health or its counts, the views follow.
void TfrmMain::WatchNetwork() {
    TController* controller = NetworkController.get();
    const auto changed = [views = NetworkViews] { views->NetworkChanged(); };
    connect(controller, &TController::TelegramReceived, NetworkViews, changed);
    connect(controller, &TController::TelegramSent, NetworkViews, changed);
    connect(controller, &TController::LineRejected, NetworkViews, changed);
    connect(controller, &TController::NodeAdded, NetworkViews, changed);
    connect(controller, &TController::NodeDeleted, NetworkViews, changed);
    connect(controller, &TController::ParentChanged, NetworkViews, changed);
    connect(controller, &TController::NodeChanged, NetworkViews, changed);
    connect(controller, &TController::ChildPresented, NetworkViews, changed);
    connect(controller, &TController::NodeBooting, NetworkViews, changed);
    connect(controller, &TController::UpdateStarted, NetworkViews, changed);
    connect(controller, &TController::HealthChanged, NetworkViews, changed);
}
