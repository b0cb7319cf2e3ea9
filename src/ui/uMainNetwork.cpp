// The views of the network: the Map and Health tabs, the node count in the status bar, the health
// looks of the node tree and the statistics of the information window, over the controller's
// node health and statistics.
#include "ui/uMainNetwork.h"

#include "controller/uController.h"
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

void TMainNetwork::CreateViews(const TMainParts& parts) {
    TController& controller = parts.Controller;
    const TDebugSink log = [&controller](const std::string& category, const std::string& text) {
        controller.Log(category, text);
    };
    const TNetworkSources sources{controller.Health(), controller.Statistics()};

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

// Whatever changes the network, its health or its counts, the views follow.
void TMainNetwork::WatchNetwork(const TMainParts& parts) {
    TController* controller = &parts.Controller;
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
