#pragma once

#include "controller/uTopology.h"
#include "ui/uMapItems.h"

#include <QGraphicsView>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QGraphicsPathItem;
class TMapLayout;
struct TNetworkFacts;

// The mesh as a picture: the gateway at the root, each node below the parent it reported. Drag
// pans, the wheel zooms, Ctrl+0 fits the whole map; a click, a double click and a right click on a
// node are told by its ID.
class TMapView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TMapView(QWidget* parent);
    ~TMapView() override;

    // Lays the map out again only when the routing tree changed; otherwise the nodes only take
    // their new looks.
    void Show(const TNetworkFacts& facts);
    void SetHighlightedNode(std::optional<uint8_t> id);
    // Fits the whole map into the view, never larger than life.
    void FitAll();
    // The whole map as a PNG or SVG file, by the name's suffix. Empty when the file is in place,
    // else why not.
    QString SaveImage(const QString& fileName);
    // The text a node's tooltip shows, asked when it is about to show.
    void SetToolTipSource(std::function<QString(uint8_t)> source) { ToolTipSource = std::move(source); }

    // How many times the map was laid out.
    int Layouts() const { return LayoutCount; }
    const TMapNodeItem* NodeItem(uint8_t id) const { return Items[id]; }
    // Where a node's item is, in view coordinates; none for a node that is not on the map.
    std::optional<QPoint> NodePosition(uint8_t id) const;

signals:
    void NodeClicked(uint8_t id);
    void NodeActivated(uint8_t id);
    void NodeMenuRequested(uint8_t id, const QPoint& globalPosition);
    void BackgroundMenuRequested(const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void LayOut(const TTopology& topology);
    void PlaceNodes(const TMapLayout& layout);
    void PlaceApart(const TMapLayout& layout);
    void DrawEdges(const TMapLayout& layout);
    TMapNodeItem* NodeAt(const QPoint& position) const;
    QRectF MapArea() const;

    QGraphicsScene* Scene;
    TMapStyle Style;
    TTopology Shown;
    bool LaidOut = false;
    int LayoutCount = 0;
    std::array<TMapNodeItem*, 256> Items{};
    std::vector<QGraphicsItem*> ApartItems; // ghosts and captions
    QGraphicsPathItem* TreeEdges;
    QGraphicsPathItem* BrokenEdges; // circles and parents outside the mesh
    std::optional<uint8_t> Highlighted;
    std::function<QString(uint8_t)> ToolTipSource;
    bool UserMoved = false; // zoomed or panned since the last fit
    QPoint PressedAt;
};
