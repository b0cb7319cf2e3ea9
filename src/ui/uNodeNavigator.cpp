/*
 * Shows the network in two trees and finds their items again by ID key instead of keeping pointers
 * to them. ShowRoot has to come before AddNode, which places nodes below the root, and AddNode
 * before the calls that add sensors, move routes or show health, since these do nothing for a node
 * without an item. A node has one item in each tree, so adding and removing it touches both, while
 * sensors and images concern the node tree only.
 */
#include "ui/uNodeNavigator.h"

#include "ui/uImageList.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int CaptionHeight = 23;
// Keeps the health state last shown on the item itself, so it goes away together with the item.
constexpr int HealthRole = Qt::UserRole + 1;
constexpr int DefaultTopologyHeight = 210;
// Only a proportion: the splitter is laid out when the window is shown.
constexpr int NodeTreeHeight = 400;

QLabel* CaptionPanel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setFixedHeight(CaptionHeight);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    // A label does not paint its background by default, so without this the button colour set next
    // would not show.
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    return label;
}

} // namespace

TNodeNavigator::TNodeNavigator(const TImageList& images, QWidget* parent) : QWidget(parent), Images(images) {
    setObjectName(QStringLiteral("pnlNavigator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    layout->addWidget(CaptionPanel("Nodes", this));

    splNavigator = new QSplitter(Qt::Vertical, this);
    splNavigator->setHandleWidth(5);
    // Keeps a drag of the handle from shrinking either panel to nothing.
    splNavigator->setChildrenCollapsible(false);
    tvNodes = new TNodeTree(splNavigator);
    tvNodes->setObjectName(QStringLiteral("tvNodes"));
    // A double click opens the information window; the expand buttons fold.
    tvNodes->setExpandsOnDoubleClick(false);

    pnlTopology = new QWidget(splNavigator);
    pnlTopology->setObjectName(QStringLiteral("pnlTopology"));
    auto* topology = new QVBoxLayout(pnlTopology);
    topology->setContentsMargins(0, 0, 0, 0);
    topology->setSpacing(0);
    lbTopology = CaptionPanel("Routing / Topology", pnlTopology);
    lbTopology->setToolTip("Reboot nodes to update routing information");
    topology->addWidget(lbTopology);
    tvRouting = new TNodeTree(pnlTopology);
    tvRouting->setObjectName(QStringLiteral("tvRouting"));
    // AddNode gives routing items no image, so no room is set aside for one.
    tvRouting->setIconSize(QSize(0, 0));
    topology->addWidget(tvRouting);

    // The order matters: TopologyHeight and SetTopologyHeight address the panels by index, the
    // node tree as 0 and the routing panel as 1.
    splNavigator->addWidget(tvNodes);
    splNavigator->addWidget(pnlTopology);
    splNavigator->setStretchFactor(0, 1);
    splNavigator->setStretchFactor(1, 0);
    // Comes after both panels are in the splitter, because the sizes apply to the widgets it holds
    // at that moment.
    SetTopologyHeight(DefaultTopologyHeight);
    layout->addWidget(splNavigator);
}

void TNodeNavigator::ShowRoot(const QString& caption, int image) {
    tvNodes->clear();
    SetImage(tvNodes->AddItem(nullptr, TTreeKey::ForCore(), caption), image);
}

void TNodeNavigator::ExpandNodeTree() {
    tvNodes->expandAll();
}

// The routing item starts at the top level, as no parent is known here; MoveRoute puts it below
// its parent later.
void TNodeNavigator::AddNode(uint8_t node, const QString& caption, int image) {
    SetImage(tvNodes->AddItem(RootItem(), TTreeKey::ForNode(node), caption), image);
    tvRouting->AddItem(nullptr, TTreeKey::ForNode(node), caption);
}

QTreeWidgetItem* TNodeNavigator::AddSensor(uint8_t node, uint8_t sensor, const QString& caption, int image) {
    QTreeWidgetItem* nodeItem = NodeItem(node);
    if (!nodeItem)
        return nullptr;
    QTreeWidgetItem* item = tvNodes->AddItem(nodeItem, TTreeKey::ForSensor(node, sensor), caption);
    SetImage(item, image);
    return item;
}

void TNodeNavigator::SetImage(QTreeWidgetItem* item, int image) const {
    TNodeTree::SetItemImage(item, Images, image);
}

// Acts only when the state differs from the one stored on the item. A new item has no stored
// state, so the first call goes through.
void TNodeNavigator::ShowNodeHealth(uint8_t node, THealthState state) {
    QTreeWidgetItem* item = NodeItem(node);
    if (!item || item->data(0, HealthRole) == QVariant(int(state)))
        return;
    item->setData(0, HealthRole, int(state));
    // Left empty for the other states, which returns the item to the tree's own colour and font. A
    // node that was dead thus loses its grey and its strike-out when it is heard again.
    QVariant colour, font;
    if (state == THealthState::Silent)
        colour = QColor(0x8A, 0x7A, 0x55);
    if (state == THealthState::Dead) {
        colour = QColor(0xA0, 0xA0, 0xA0);
        // Copied from the tree, so that only the strike-out differs from the other captions.
        QFont struck = tvNodes->font();
        struck.setStrikeOut(true);
        font = struck;
    }
    item->setData(0, Qt::ForegroundRole, colour);
    item->setData(0, Qt::FontRole, font);
}

// A missing parent leaves the item in its present place and does not lift it to the top level. If
// node 9 hangs below node 5 and 5 then reports 9 as its parent, nothing moves until 9 has another
// place.
void TNodeNavigator::MoveRoute(uint8_t node, std::optional<uint8_t> parent) {
    QTreeWidgetItem* item = RoutingItem(node);
    if (!item)
        return;
    QTreeWidgetItem* parentItem = parent ? RoutingItem(*parent) : nullptr;
    // Without the parent's item the node stays where it is; below itself it would build a loop.
    if (parentItem && !TNodeTree::IsWithin(parentItem, item) && item->parent() != parentItem)
        tvRouting->MoveItem(item, parentItem);
    tvRouting->expandAll();
}

void TNodeNavigator::ClearNodeChildren(uint8_t node) {
    QTreeWidgetItem* item = NodeItem(node);
    if (!item)
        return;
    item->setExpanded(false);
    tvNodes->RemoveChildren(item);
}

// An item belongs to one tree, so the node is looked up in each tree separately.
void TNodeNavigator::RemoveNode(uint8_t node) {
    tvNodes->RemoveItem(NodeItem(node), nullptr);
    tvRouting->RemoveItem(RoutingItem(node), nullptr);
}

void TNodeNavigator::RemoveSensor(uint8_t node, uint8_t sensor) {
    tvNodes->RemoveItem(SensorItem(node, sensor), NodeItem(node));
}

// Gives 0 if the splitter has no second size. SetTopologyHeight ignores that value, so storing and
// restoring it does no damage.
int TNodeNavigator::TopologyHeight() const {
    return splNavigator->sizes().value(1);
}

// The node tree takes what the window gains or loses; the routing panel keeps its height.
void TNodeNavigator::SetTopologyHeight(int height) {
    if (height > 0)
        splNavigator->setSizes({NodeTreeHeight, height});
}

QTreeWidgetItem* TNodeNavigator::RootItem() const {
    return tvNodes->Find(TTreeKey::ForCore());
}

// Like the other lookups, gives null when the tree has no such item. The result should be used at
// once, since a later removal deletes the item.
QTreeWidgetItem* TNodeNavigator::NodeItem(uint8_t node) const {
    return tvNodes->Find(TTreeKey::ForNode(node));
}

QTreeWidgetItem* TNodeNavigator::SensorItem(uint8_t node, uint8_t sensor) const {
    return tvNodes->Find(TTreeKey::ForSensor(node, sensor));
}

QTreeWidgetItem* TNodeNavigator::RoutingItem(uint8_t node) const {
    return tvRouting->Find(TTreeKey::ForNode(node));
}
