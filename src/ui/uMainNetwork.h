#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

class QWidget;
class THealthMonitor;
class THealthPage;
class TInfoStatistics;
class TMapPage;
class TNetworkViews;
class TNodeStatistics;
struct TMainParts;

// The views of the network (the Map and Health tabs, the node count in the status bar, the health
// looks of the node tree, the statistics of the information window) and, until the controller
// owns them, the node health and statistics they show. A node chosen on the map or in the Health
// grid is chosen as in the node tree.
class TMainNetwork : public QObject {
    Q_OBJECT
public:
    // Health is judged by the settings the controller has read by then.
    TMainNetwork(const TMainParts& parts, QWidget* window);
    ~TMainNetwork() override;

    // A node is about to be deleted: what is kept of its health and traffic goes with it.
    void ForgetNodeActivity(uint8_t node);
    TInfoStatistics& Statistics() const { return *InfoStatistics; }

private:
    void CreateViews(const TMainParts& parts);
    // Health and statistics follow the controller's events.
    void WatchNetwork(const TMainParts& parts);
    void BindSelection(const TMainParts& parts);

    // ---- The controller's part, held here until it owns it.
    std::unique_ptr<THealthMonitor> HealthMonitor;
    std::unique_ptr<TNodeStatistics> NodeStatistics;
    // ----
    TMapPage* MapPage = nullptr;
    THealthPage* HealthPage = nullptr;
    TNetworkViews* NetworkViews = nullptr;
    TInfoStatistics* InfoStatistics = nullptr;
};
