/*
 * Carries changes of the network to the status bar, the node tree and the tab on show.
 * NetworkChanged only arms a single-shot timer; when it fires, Refresh gathers fresh facts once
 * and hands them to the status bar, the tree and, if shown, the Map or Health page. A hidden page
 * gets nothing, so PageShown refreshes when one of the two comes up. Tooltips take another path:
 * they gather the facts of their one node at the moment they are asked.
 */
#include "ui/uNetworkViews.h"

#include "controller/uHealthMonitor.h"
#include "core/uZarnetCore.h"
#include "ui/uHealthGrid.h"
#include "ui/uMapPage.h"
#include "ui/uMapView.h"
#include "ui/uNodeNavigator.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <algorithm>

TNetworkViews::TNetworkViews(const TZarnet& core, TNetworkSources sources, const TViews& views,
                             QObject* parent)
    : QObject(parent), Core(core), Sources(sources), Views(views) {
    // Single shot, so that isActive tells NetworkChanged whether a refresh is already due.
    RefreshTimer.setSingleShot(true);
    connect(&RefreshTimer, &QTimer::timeout, this, &TNetworkViews::Refresh);
    AgeTimer.setInterval(AgeTickMs);
    connect(&AgeTimer, &QTimer::timeout, this, &TNetworkViews::Refresh);
    connect(&Views.Pages, &QTabWidget::currentChanged, this, &TNetworkViews::PageShown);

    // A QLabel has no clicked signal, so eventFilter watches its mouse events instead.
    Views.Panel.installEventFilter(this);
    Views.Panel.setCursor(Qt::PointingHandCursor);

    TMapView* map = Views.Map.View();
    map->SetToolTipSource([this](uint8_t node) { return MapToolTip(node); });
    Views.Navigator.NodeTree()->SetToolTipSource([this](const TTreeKey& key) {
        // Items other than nodes get an empty text from here.
        return key.Kind == TTreeObject::Node ? HealthLine(key.Node) : QString();
    });
    // Nodes made or deleted from the node menu come without an event of the core; their items tell.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(Views.Navigator.NodeTree()->model(), signal, this, &TNetworkViews::NetworkChanged);
    // The map marks the node the tree has chosen, however it was chosen.
    connect(Views.Navigator.NodeTree(), &QTreeWidget::currentItemChanged, map, [map](QTreeWidgetItem* item) {
        const TTreeKey key = TNodeTree::KeyOf(item);
        // A chosen sensor marks the node it belongs to; any other kind of item takes the mark off
        // the map.
        const bool node = key.Kind == TTreeObject::Node || key.Kind == TTreeObject::Sensor;
        map->SetHighlightedNode(node ? std::optional<uint8_t>(key.Node) : std::nullopt);
    });
    // The tab widget signals only changes, so the page already on show is dealt with here.
    PageShown();
}

void TNetworkViews::NetworkChanged() {
    // A pending refresh will cover this change too. Starting the timer anew instead would let a
    // busy link put the refresh off again and again.
    if (RefreshTimer.isActive())
        return;
    // Before the first refresh the full interval counts as passed, so the wait is 0.
    const qint64 since = LastRefresh.isValid() ? LastRefresh.elapsed() : RefreshMs;
    // The wait is what remains of the 250 ms: 100 ms after the last refresh it is 150 ms, and
    // after 400 ms the clamp makes it 0, which fires on the next turn of the event loop.
    RefreshTimer.start(int(std::clamp<qint64>(RefreshMs - since, 0, RefreshMs)));
}

void TNetworkViews::Refresh() {
    // Refresh is also called by the age timer, by PageShown and from outside; whatever was pending
    // is covered now, and the interval counts from here.
    RefreshTimer.stop();
    LastRefresh.start();
    const TNetworkFacts facts = GatherNetworkFacts(Core.Nodes, Sources);
    const QString count = NodesStatusText(SummaryOf(facts));
    Views.Panel.setText(count);
    Views.Panel.setToolTip(count + QStringLiteral("\nA click shows the map"));
    for (const TNodeFacts& node : facts.Nodes)
        Views.Navigator.ShowNodeHealth(node.ID, node.Health);
    QWidget* shown = Views.Pages.currentWidget();
    if (shown == &Views.Map)
        Views.Map.View()->Show(facts);
    else if (shown == &Views.Health)
        Views.Health.Show(facts);
}

void TNetworkViews::PageShown() {
    // The age timer runs just for the Health page, whose ages grow even when no message comes in.
    if (Views.Pages.currentWidget() == &Views.Health)
        AgeTimer.start();
    else
        AgeTimer.stop();
    QWidget* shown = Views.Pages.currentWidget();
    if (shown == &Views.Map || shown == &Views.Health)
        Refresh();
}

// None when the core does not know the ID. Route is not filled in, which is why MapToolTip works
// out the topology itself.
std::optional<TNodeFacts> TNetworkViews::FactsOf(uint8_t id) const {
    const TNode* node = Core.FindNode(id);
    if (!node)
        return std::nullopt;
    return GatherNodeFacts(*node, Sources, Sources.Health ? Sources.Health->Now() : 0);
}

QString TNetworkViews::HealthLine(uint8_t id) const {
    const std::optional<TNodeFacts> node = FactsOf(id);
    return node && HasHealth(id) ? LastHeardText(*node) : QString();
}

QString TNetworkViews::MapToolTip(uint8_t id) const {
    const std::optional<TNodeFacts> node = FactsOf(id);
    if (!node)
        return {};
    const QString name = TMapNodeLook::Of(*node).Label;
    // Node 5 with the label Porch gives "5 - Porch"; without a label the number stands alone.
    QStringList lines{name.isEmpty() ? QString::number(id) : QStringLiteral("%1 - %2").arg(id).arg(name)};
    if (HasHealth(id)) {
        const QString heard = LastHeardText(*node);
        lines << QStringLiteral("Health: %1").arg(HealthText(node->Health))
              << (heard.isEmpty() ? QStringLiteral("Not heard in this run") : heard);
    }
    const TTopology topology = TTopology::Of(Core.Nodes);
    switch (topology.Route(id).Kind) {
    case TRouteKind::Loop:
        lines << QStringLiteral("Its parents lead round in a loop");
        break;
    case TRouteKind::UnknownParent:
        lines << QStringLiteral("Its parents lead to a node that is not in the mesh");
        break;
    case TRouteKind::Unrouted:
        // The gateway is where routes end, so it gets no line about a missing route, nor a count
        // of hops below.
        if (id != TTopology::Gateway)
            lines << QStringLiteral("No route to the gateway reported");
        break;
    case TRouteKind::Routed:
        if (const int hops = topology.Route(id).Hops; id != TTopology::Gateway)
            lines << (hops == 1 ? QStringLiteral("1 hop to the gateway")
                                : QStringLiteral("%1 hops to the gateway").arg(hops));
        break;
    }
    if (node->BatteryLow())
        lines << QStringLiteral("Battery low: %1%").arg(node->BatteryLevel);
    if (node->UpdateProgress)
        lines << QStringLiteral("Firmware update: %1%").arg(*node->UpdateProgress);
    return lines.join(QLatin1Char('\n'));
}

bool TNetworkViews::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &Views.Panel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Views.Pages.setCurrentWidget(&Views.Map);
        // The release is used up here; other buttons and events go on to the base class.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
