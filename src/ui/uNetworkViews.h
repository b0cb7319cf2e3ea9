#pragma once

#include "ui/uNetworkFacts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>

class QLabel;
class QTabWidget;
class THealthPage;
class TMapPage;
class TNodeNavigator;
class TZarnet;

// Keeps the views of the network with it: the Map and Health tabs, the status bar's count of nodes
// and the node tree's looks of silent and dead nodes. Whatever may have changed the network is told
// through NetworkChanged; the views follow within a quarter of a second and at most four times a
// second however busy the link, a tab only while it is shown. The Health grid's ages move on once
// a second while it is shown.
class TNetworkViews : public QObject {
    Q_OBJECT
public:
    static constexpr int RefreshMs = 250;
    static constexpr int AgeTickMs = 1000;

    struct TViews {
        QTabWidget& Pages;
        TMapPage& Map;
        THealthPage& Health;
        TNodeNavigator& Navigator;
        QLabel& Panel; // clicking it shows the map
    };

    TNetworkViews(const TZarnet& core, TNetworkSources sources, const TViews& views, QObject* parent);

    void NetworkChanged();
    // Brings every view up to date now.
    void Refresh();

    // The node's health in a line: "Last heard 3 min ago (usually every 60 s)"; empty before it was heard.
    QString HealthLine(uint8_t node) const;
    // What the map's tooltip tells of a node: its name, its health and what is wrong with its route.
    QString MapToolTip(uint8_t node) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PageShown();
    std::optional<TNodeFacts> FactsOf(uint8_t node) const;

    const TZarnet& Core;
    TNetworkSources Sources;
    TViews Views;
    QTimer RefreshTimer;
    QTimer AgeTimer;
    QElapsedTimer LastRefresh;
};
