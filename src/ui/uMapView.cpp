/*
 * Shows the mesh in a scene and turns mouse input into signals about nodes. Show compares
 * topologies: a changed one is laid out anew, while an equal one just passes fresh looks to the
 * existing items. Items holds one pointer per node ID, null where no node is placed, and the
 * highlight, the tooltips and the node positions all work through it or through a hit test.
 * UserMoved decides who controls the zoom: until the user pans or zooms, each layout and each
 * resize fits the map again. Saving renders the same scene to a file, independent of the current
 * zoom.
 */
#include "ui/uMapView.h"

#include "ui/uMapLayout.h"
#include "ui/uNetworkFacts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr double R = TMapNodeItem::Radius;
constexpr double GatewayHalfHeight = 16;
constexpr double Margin = 30;
constexpr double MinZoom = 0.02;
constexpr double MaxZoom = 4;
// A saved picture is drawn at twice the map's size, within these bounds.
constexpr double ImageScale = 2;
constexpr double LongestImageSide = 16384;
// In pixels; at 4 bytes each this limits the image buffer to about 192 MB.
constexpr double LargestImageArea = 48e6;

// Edges lie lowest, so the filled shapes and the pale label grounds cover the lines that run
// behind them.
enum TMapLayer { EdgeLayer = 0, ApartLayer = 1, NodeLayer = 2 };

QPointF PointOf(const TMapSpot& spot) {
    return {spot.At.X, spot.At.Y};
}

// Down from the parent, across between the layers, down into the child.
void AddElbow(QPainterPath& path, QPointF parent, double parentHalfHeight, QPointF child) {
    // For a gateway at y 0 and a child at 96 the line leaves at 16, crosses at 48 and ends at 79,
    // the top of the child's circle.
    const double across = (parent.y() + child.y()) / 2;
    path.moveTo(parent.x(), parent.y() + parentHalfHeight);
    path.lineTo(parent.x(), across);
    path.lineTo(child.x(), across);
    path.lineTo(child.x(), child.y() - R);
}

// To a node of a block of leaves: down from the parent, across above the block, down the gap left
// of the node's column and into the node from its left.
void AddStackedEdge(QPainterPath& path, QPointF parent, double parentHalfHeight, QPointF child,
                    double firstRowY) {
    // The crossing depends on the block's first row and not on the child's, so the edges to all
    // rows share it. With the parent at 0 and the first row at 96 it is at 48, even for a child at
    // 288, whose own midpoint of 144 would lie inside the block.
    const double across = parent.y() + (firstRowY - parent.y()) / 2;
    // Half a slot, 56 units, to the left of the column, midway to its neighbour; the nodes of one
    // column share this line.
    const double trunk = child.x() - TMapLayout::SlotWidth / 2;
    path.moveTo(parent.x(), parent.y() + parentHalfHeight);
    path.lineTo(parent.x(), across);
    path.lineTo(trunk, across);
    path.lineTo(trunk, child.y());
    path.lineTo(child.x() - R, child.y());
}

// Between two nodes of a circle, which stand in one row: an arc above them. A node that names
// itself gets a loop at its side.
void AddCircleEdge(QPainterPath& path, QPointF from, QPointF to) {
    // Exact comparison is enough, since a node that names itself passes the same spot twice.
    if (from == to) {
        path.moveTo(from.x() + R * 0.7, from.y() - R * 0.7);
        path.cubicTo(from.x() + R + 26, from.y() - R - 26, from.x() + R + 32, from.y() + 6, from.x() + R,
                     from.y() + 4);
        return;
    }
    // Two nodes naming each other: the arc to the left rises higher than the one to the right.
    const double lift = R + (to.x() > from.x() ? 14 : 36) + std::abs(to.x() - from.x()) * 0.15;
    path.moveTo(from.x(), from.y() - R);
    path.quadTo((from.x() + to.x()) / 2, std::min(from.y(), to.y()) - lift, to.x(), to.y() - R);
}

} // namespace

TMapView::TMapView(QWidget* parent) : QGraphicsView(parent), Scene(new QGraphicsScene(this)), Style(font()) {
    setObjectName(QStringLiteral("gvMap"));
    Scene->setBackgroundBrush(Qt::white);
    // Without an index the scene has none to maintain when items move, and lookups go through the
    // items one by one.
    Scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(Scene);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // This is what keeps the point under the cursor in place when wheelEvent calls scale().
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setFrameShape(QFrame::NoFrame);
    // These two items live as long as the scene, and DrawEdges just replaces their paths.
    TreeEdges = Scene->addPath(QPainterPath(), QPen(QColor(0x90, 0xA4, 0xAE), 1.5));
    BrokenEdges = Scene->addPath(QPainterPath(), QPen(QColor(0xEF, 0x6C, 0x00), 1.5, Qt::DashLine));
    for (QGraphicsPathItem* edges : {TreeEdges, BrokenEdges})
        edges->setZValue(EdgeLayer);
}

TMapView::~TMapView() {
    // The items refer to the style: they go first.
    Scene->clear();
}

void TMapView::Show(const TNetworkFacts& facts) {
    // LaidOut covers the first call, when the topology could equal the still default Shown.
    if (!LaidOut || !(facts.Topology == Shown))
        LayOut(facts.Topology);
    // Comes after the layout, because items made there start with a default look. A node without
    // an item is passed over.
    for (const TNodeFacts& node : facts.Nodes)
        if (TMapNodeItem* item = Items[node.ID])
            item->SetLook(TMapNodeLook::Of(node));
}

void TMapView::LayOut(const TTopology& topology) {
    const TMapLayout layout(topology);
    PlaceNodes(layout);
    PlaceApart(layout);
    DrawEdges(layout);
    // Needs all the items in place. An explicit rectangle also lets the scrollable area shrink,
    // whereas a scene left to itself just grows it.
    Scene->setSceneRect(MapArea());
    Shown = topology;
    LaidOut = true;
    ++LayoutCount;
    if (!UserMoved)
        FitAll();
}

// Items stay with their node across layouts; only their places change.
void TMapView::PlaceNodes(const TMapLayout& layout) {
    std::array<bool, 256> placed{};
    for (const TMapSpot& spot : layout.Spots()) {
        placed[spot.ID] = true;
        // A reference to the table's entry, so the assignment below stores the new item in Items.
        TMapNodeItem*& item = Items[spot.ID];
        if (!item) {
            item = new TMapNodeItem(spot.ID, Style);
            item->setZValue(NodeLayer);
            // A node can be highlighted before it is on the map or while it is gone; its new item
            // takes the mark up here.
            item->SetHighlighted(Highlighted == spot.ID);
            Scene->addItem(item);
        }
        item->setPos(PointOf(spot));
    }
    for (size_t id = 0; id < Items.size(); ++id) {
        if (Items[id] && !placed[id]) {
            // Deleting an item also takes it out of the scene. The entry must be cleared, as a
            // null pointer is how the other methods know that the node is absent.
            delete Items[id];
            Items[id] = nullptr;
        }
    }
}

void TMapView::PlaceApart(const TMapLayout& layout) {
    // Ghosts and captions keep no state worth saving, so they are rebuilt on each layout. The list
    // is cleared at once so that no deleted item stays in it.
    qDeleteAll(ApartItems);
    ApartItems.clear();
    for (const TMapSpot& ghost : layout.Ghosts()) {
        auto* item = new TMapGhostItem(ghost.ID, Style);
        item->setPos(PointOf(ghost));
        ApartItems.push_back(item);
    }
    for (const TMapCaption& caption : layout.Captions()) {
        auto* item = new QGraphicsSimpleTextItem(QString::fromStdString(caption.Text));
        item->setFont(Style.CaptionFont);
        item->setBrush(QColor(0x60, 0x7D, 0x8B));
        item->setPos(caption.At.X, caption.At.Y);
        ApartItems.push_back(item);
    }
    for (QGraphicsItem* item : ApartItems) {
        item->setZValue(ApartLayer);
        Scene->addItem(item);
    }
}

void TMapView::DrawEdges(const TMapLayout& layout) {
    QPainterPath tree, broken;
    for (const TMapEdge& edge : layout.Edges()) {
        const TMapSpot* from = layout.SpotOf(edge.From);
        // A ghost's place is kept apart from the node spots, so the edge kind decides where the
        // parent is looked up.
        const TMapSpot* to =
            edge.Kind == TMapEdgeKind::Ghost ? layout.GhostOf(edge.To) : layout.SpotOf(edge.To);
        if (!from || !to)
            continue;
        // A missing gateway appears as a ghost, drawn as a circle, and so its edges start at R and
        // not at the gateway box's half height.
        const double parentHalfHeight =
            edge.Kind != TMapEdgeKind::Ghost && edge.To == TTopology::Gateway ? GatewayHalfHeight : R;
        QPainterPath& path = edge.Kind == TMapEdgeKind::Tree ? tree : broken;
        // Tested before the kind, because children of a ghost can stand in a block too; their
        // edges take the stacked route and still go to the dashed path.
        if (edge.Stacked) {
            AddStackedEdge(path, PointOf(*to), parentHalfHeight, PointOf(*from),
                           to->At.Y + TMapLayout::LayerHeight);
            continue;
        }
        switch (edge.Kind) {
        case TMapEdgeKind::Tree:
        case TMapEdgeKind::Ghost:
            AddElbow(path, PointOf(*to), parentHalfHeight, PointOf(*from));
            break;
        case TMapEdgeKind::Circle:
            AddCircleEdge(path, PointOf(*from), PointOf(*to));
            break;
        }
    }
    TreeEdges->setPath(tree);
    BrokenEdges->setPath(broken);
}

// Measured from the items and not read from the scene rectangle, so fitting and saving see the map
// as it is now.
QRectF TMapView::MapArea() const {
    return Scene->itemsBoundingRect().adjusted(-Margin, -Margin, Margin, Margin);
}

void TMapView::SetHighlightedNode(std::optional<uint8_t> id) {
    if (Highlighted == id)
        return;
    if (Highlighted && Items[*Highlighted])
        Items[*Highlighted]->SetHighlighted(false);
    // Kept even if the node has no item yet, for PlaceNodes to apply later.
    Highlighted = id;
    if (id && Items[*id])
        Items[*id]->SetHighlighted(true);
}

void TMapView::FitAll() {
    const QRectF area = MapArea();
    fitInView(area, Qt::KeepAspectRatio);
    // A small map is shown at its natural size instead of being blown up to fill the view. m11 can
    // be read as the zoom because the view is scaled evenly and not rotated.
    if (transform().m11() > 1) {
        resetTransform();
        centerOn(area.center());
    }
    // Fitting hands control back, so later layouts and resizes fit the map again.
    UserMoved = false;
}

// The result is in viewport coordinates, and the point can lie outside the visible part.
std::optional<QPoint> TMapView::NodePosition(uint8_t id) const {
    if (!Items[id])
        return std::nullopt;
    return mapFromScene(Items[id]->pos());
}

TMapNodeItem* TMapView::NodeAt(const QPoint& position) const {
    // Qt lists the topmost item first. The items do not override shape(), so the whole bounding
    // rectangle counts as a hit, the label included.
    for (QGraphicsItem* item : items(position))
        if (auto* node = dynamic_cast<TMapNodeItem*>(item))
            return node;
    return nullptr;
}

void TMapView::mousePressEvent(QMouseEvent* event) {
    PressedAt = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

// A press and release in one place is a click; anything longer was a drag that panned the map.
void TMapView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first so that it ends its hand drag before any receiver of NodeClicked
    // runs.
    QGraphicsView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Small jitters below the platform's drag distance still count as a click and leave UserMoved
    // alone.
    if ((at - PressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        UserMoved = true;
        return;
    }
    if (const TMapNodeItem* node = NodeAt(at))
        emit NodeClicked(node->ID());
}

// The release that follows a double click goes through mouseReleaseEvent as well, so a receiver of
// NodeActivated must expect NodeClicked both before and after it.
void TMapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (const TMapNodeItem* node = NodeAt(event->position().toPoint()))
        emit NodeActivated(node->ID());
}

void TMapView::contextMenuEvent(QContextMenuEvent* event) {
    if (const TMapNodeItem* node = NodeAt(event->pos()))
        emit NodeMenuRequested(node->ID(), event->globalPos());
    else
        emit BackgroundMenuRequested(event->globalPos());
}

void TMapView::wheelEvent(QWheelEvent* event) {
    const double current = transform().m11();
    // A usual wheel notch of 120 multiplies the zoom by about 1.2, and -120 divides it by the
    // same. The power makes many small steps add up to the same zoom as one large one. At a limit
    // the ratio passed to scale() becomes 1.
    const double wanted = std::clamp(current * std::pow(1.0015, event->angleDelta().y()), MinZoom, MaxZoom);
    scale(wanted / current, wanted / current);
    UserMoved = true;
    event->accept();
}

// A map the user has not moved keeps fitting the view.
void TMapView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (!UserMoved)
        FitAll();
}

bool TMapView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QGraphicsView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const TMapNodeItem* node = NodeAt(help->pos());
    // ToolTipSource may be unset; then, as over empty ground, the text is empty and a tooltip
    // still showing is hidden.
    const QString text = node && ToolTipSource ? ToolTipSource(node->ID()) : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, viewport());
    return true;
}

// Written to a file of its own first, so a failed save leaves an earlier picture as it was.
QString TMapView::SaveImage(const QString& fileName) {
    const QRectF area = MapArea();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A suffix other than svg, in upper or lower case, gives a PNG.
    const bool svg = QFileInfo(fileName).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
    bool drawn = false;
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(area.size().toSize());
        // The drawing starts at (0, 0), while the map area can start at negative coordinates;
        // render() maps the one onto the other.
        generator.setViewBox(QRectF(QPointF(0, 0), area.size()));
        generator.setTitle(QStringLiteral("Zarnet mesh"));
        QPainter painter;
        drawn = painter.begin(&generator);
        if (drawn)
            Scene->render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    } else {
        // The smallest bound wins. A map of 10000 by 2000 allows 2, 1.638 by its longer side and
        // about 1.549 by its area, so it is drawn at 1.549.
        const double scale = std::min({ImageScale, LongestImageSide / std::max(area.width(), area.height()),
                                       std::sqrt(LargestImageArea / (area.width() * area.height()))});
        QImage image((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            // The painter has a block of its own because it must be finished with the image before
            // the image is saved.
            QPainter painter(&image);
            Scene->render(&painter, QRectF(image.rect()), area);
        }
        drawn = image.save(&file, "PNG");
    }
    if (!drawn) {
        // Drops what was written, so that the target file is not replaced.
        file.cancelWriting();
        return file.error() != QFileDevice::NoError ? file.errorString()
                                                    : QStringLiteral("could not write the picture");
    }
    // The target is replaced here, and a write error from earlier on also makes commit() fail,
    // which matters for SVG, where drawn just tells that painting could begin.
    return file.commit() ? QString() : file.errorString();
}
