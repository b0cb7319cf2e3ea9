// The views of the network (the Map and Health tabs, the node count in the status bar, the health
// looks of the node tree, the statistics of the information window) and, until the controller
// owns them, the node health and statistics they show.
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
    // ---- The controller's part, held here until it owns it: health judged by the settings read.
    HealthMonitor = std::make_unique<THealthMonitor>(Settings.Health);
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
    NetworkViews = new TNetworkViews(*Zarnet, sources,
                                     {*Traffic, *MapPage, *HealthPage, *Navigator, *Status.sbNodes}, this);
    InfoStatistics = new TInfoStatistics(sources, HistoryStore.get(), this);
    connect(HealthMonitor.get(), &THealthMonitor::StateChanged, NetworkViews, &TNetworkViews::NetworkChanged);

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

// ---- The controller's part, held here until it owns it: what each event tells of a node's health
// and traffic.
void TfrmMain::WatchNetwork(const TZARMessage& record) {
    if (!HealthMonitor)
        return;
    const TNode* node = record.Telegram ? record.Telegram->Node : record.Node;
    switch (record.Kind) {
    case ZM_RECEIVED:
        if (node) {
            const double now = HealthMonitor->Now();
            HealthMonitor->Heard(node->ID, now);
            NodeStatistics->Received(node->ID, now);
        }
        break;
    case ZM_TRANSMITTED:
        if (node)
            NodeStatistics->Sent(node->ID);
        break;
    case ZM_LOG:
        // A line that failed to parse tells the node it named, when it named one.
        if (!node || record.Category != "ERROR")
            return;
        NodeStatistics->ParseFailed(node->ID);
        break;
    case ZM_IDLE:
    case ZM_TRANSMIT:
    case ZM_RELAY_INPUT:
        return;
    default:
        break;
    }
    NetworkViews->NetworkChanged();
}

void TfrmMain::ForgetNodeActivity(uint8_t node) {
    if (!HealthMonitor)
        return;
    HealthMonitor->Forget(node);
    NodeStatistics->Forget(node);
    NetworkViews->NetworkChanged();
}
