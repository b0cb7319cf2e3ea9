#pragma once

#include <QObject>

class QWidget;
class THealthPage;
class TInfoStatistics;
class TMapPage;
class TNetworkViews;
struct TMainParts;

// The views of the network (the Map and Health tabs, the node count in the status bar, the health
// looks of the node tree, the statistics of the information window) over the controller's node
// health and statistics. A node chosen on the map or in the Health grid is chosen as in the node
// tree.
class TMainNetwork : public QObject {
    Q_OBJECT
public:
    // Made once the controller is open: its health and statistics are there from then on.
    TMainNetwork(const TMainParts& parts, QWidget* window);

    TInfoStatistics& Statistics() const { return *InfoStatistics; }

private:
    void CreateViews(const TMainParts& parts);
    void WatchNetwork(const TMainParts& parts);
    void BindSelection(const TMainParts& parts);

    TMapPage* MapPage = nullptr;
    THealthPage* HealthPage = nullptr;
    TNetworkViews* NetworkViews = nullptr;
    TInfoStatistics* InfoStatistics = nullptr;
};
