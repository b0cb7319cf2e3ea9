// The views of the network (the Map and Health tabs, the node count in the status bar, the health
// looks of the node tree, the statistics of the information window) and, until the controller
// owns them, the node health and statistics they show.
#include "ui/uMainNetwork.h"

#include "controller/uController.h"
#include "controller/uHealthMonitor.h"
#include "controller/uNodeStatistics.h"
#include "core/uZarnetCore.h"
#include "ui/uHealthGrid.h"
#include "ui/uInfoStatistics.h"
#include "ui/uMainToolbar.h"
#include "ui/uMapPage.h"
#include "ui/uMapView.h"
#include "ui/uNetworkViews.h"
#include "ui/uNodeMenus.h"
#include "ui/uNodePresenter.h"
#include "ui/uTrafficView.h"
#include "ui/uWindowParts.h"

#include <QLabel>

TMainNetwork::TMainNetwork(const TMainParts& parts, QWidget* window) : QObject(window) {
    CreateViews(parts);
    WatchNetwork(parts);
    BindSelection(parts);
    NetworkViews->Refresh();
}

TMainNetwork::~TMainNetwork() = default;

void TMainNetwork::CreateViews(const TMainParts& parts) {
    TController& controller = parts.Controller;
    const TDebugSink log = [&controller](const std::string& category, const std::string& text) {
        controller.Log(category, text);
    };
    // ---- The controller's part, held here until it owns it: health judged by the settings read.
    HealthMonitor = std::make_unique<THealthMonitor>(controller.Settings().Health);
    NodeStatistics = std::make_unique<TNodeStatistics>();
    connect(HealthMonitor.get(), &THealthMonitor::LogLine, this, log);
    const TNetworkSources sources{HealthMonitor.get(), NodeStatistics.get()};
    // ----

    TTrafficView& traffic = parts.Traffic;
    MapPage = new TMapPage(log, &traffic);
    HealthPage = new THealthPage(log, &traffic);
    traffic.AddViewPage(MapPage, QStringLiteral("Map"));
    traffic.AddViewPage(HealthPage, QStringLiteral("Health"));
    NetworkViews =
        new TNetworkViews(controller.Core(), sources,
                          {traffic, *MapPage, *HealthPage, parts.Navigator, *parts.Status.sbNodes}, this);
    InfoStatistics = new TInfoStatistics(sources, &controller.History(), this);
}

// ---- The controller's part, held here until it owns it: what its events tell of a node's health
// and traffic. Whatever changes the network, the views follow.
void TMainNetwork::WatchNetwork(const TMainParts& parts) {
    TController* controller = &parts.Controller;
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

void TMainNetwork::BindSelection(const TMainParts& parts) {
    TNodePresenter& presenter = parts.Presenter;
    TNodeMenus& menus = parts.Menus;
    const auto select = [&presenter](uint8_t node) { presenter.SelectNode(node); };
    const auto open = [&presenter](uint8_t node) { presenter.OpenNode(node); };
    connect(MapPage->View(), &TMapView::NodeClicked, this, select);
    connect(MapPage->View(), &TMapView::NodeActivated, this, open);
    connect(MapPage->View(), &TMapView::NodeMenuRequested, this,
            [&presenter, &menus](uint8_t node, const QPoint& at) {
                presenter.SelectNode(node);
                menus.NodeContextPopup(at);
            });
    connect(HealthPage, &THealthPage::NodeClicked, this, select);
    connect(HealthPage, &THealthPage::NodeActivated, this, open);
}

void TMainNetwork::ForgetNodeActivity(uint8_t node) {
    HealthMonitor->Forget(node);
    NodeStatistics->Forget(node);
    NetworkViews->NetworkChanged();
}
