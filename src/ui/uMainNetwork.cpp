// The views of the network (the Map and Health tabs, the node count in the status bar, the health
// looks of the node tree, the statistics of the information window) and, until the controller
// owns them, the node health and statistics they show.
#include "controller/uController.h"
#include "controller/uHealthMonitor.h"
#include "controller/uNodeStatistics.h"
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
    // ---- The controller's part, held here until it owns it: health judged by the settings read.
    HealthMonitor = std::make_unique<THealthMonitor>(controller.Settings().Health);
    NodeStatistics = std::make_unique<TNodeStatistics>();
    connect(HealthMonitor.get(), &THealthMonitor::LogLine, this,
            [this](const std::string& category, const std::string& text) {
                AddDebugLine(nullptr, category, text);
            });
    const TNetworkSources sources{HealthMonitor.get(), NodeStatistics.get()};
    // ----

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

// ---- The controller's part, held here until it owns it: what its events tell of a node's health
// and traffic. Whatever changes the network, the views follow.
void TfrmMain::WatchNetwork() {
    TController* controller = NetworkController.get();
    connect(controller, &TController::TelegramReceived, this, [this](const TZARTelegram& telegram) {
        if (!telegram.Node)
            return;
        const double now = HealthMonitor->Now();
        HealthMonitor->Heard(telegram.Node->ID, now);
        NodeStatistics->Received(telegram.Node->ID, now);
        NetworkViews->NetworkChanged();
    });
    // Counted as the core counts what it sends, whether or not the link took it.
    connect(controller, &TController::TelegramSent, this, [this](const TZARTelegram& telegram) {
        if (telegram.Node)
            NodeStatistics->Sent(telegram.Node->ID);
        NetworkViews->NetworkChanged();
    });
    connect(controller, &TController::LineRejected, this, [this](TNode* node) {
        NodeStatistics->ParseFailed(node->ID);
        NetworkViews->NetworkChanged();
    });
    const auto changed = [views = NetworkViews] { views->NetworkChanged(); };
    connect(controller, &TController::NodeAdded, NetworkViews, changed);
    connect(controller, &TController::ParentChanged, NetworkViews, changed);
    connect(controller, &TController::NodeChanged, NetworkViews, changed);
    connect(controller, &TController::ChildPresented, NetworkViews, changed);
    connect(controller, &TController::NodeBooting, NetworkViews, changed);
    connect(controller, &TController::UpdateStarted, NetworkViews, changed);
    connect(HealthMonitor.get(), &THealthMonitor::StateChanged, NetworkViews, changed);
}

void TfrmMain::ForgetNodeActivity(uint8_t node) {
    if (!HealthMonitor)
        return;
    HealthMonitor->Forget(node);
    NodeStatistics->Forget(node);
    NetworkViews->NetworkChanged();
}
