/*
 * Runs a tree whose items enter a hash index when they are built and leave it when they are
 * destroyed, so a lookup needs no walk through the tree. Adding and moving both place an item by
 * binary search, which relies on the siblings already being in order; Qt's own sorting stays off.
 * Removal finds out whether the highlight lies in the part to be deleted before it deletes, and
 * moves the highlight afterwards.
 */
#include "ui/uNodeTree.h"

#include "ui/uImageList.h"

#include <QStyledItemDelegate>

namespace {

constexpr int ImageRole = Qt::UserRole;
constexpr int ItemHeight = 18; // the pictures are 16

// Keeps every row 18 pixels high.
class TTreeRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), ItemHeight};
    }
};

// The core and items without a key get -1, which puts them ahead of node or sensor 0.
int SortKey(const QTreeWidgetItem* item) {
    const TTreeKey key = TNodeTree::KeyOf(item);
    switch (key.Kind) {
    case TTreeObject::Node:
        return key.Node;
    case TTreeObject::Sensor:
        return key.Sensor;
    default:
        return -1;
    }
}

} // namespace

// An item that is in its tree's index for as long as it lives, however it is deleted.
class TKeyedItem : public QTreeWidgetItem {
public:
    // The code packs kind, node and sensor into separate bits: sensor 3 of node 5 gives 3 << 16 |
    // 5 << 8 | 3 = 197891. A second item with the same key takes over the index entry.
    TKeyedItem(TNodeTree& tree, TTreeKey key, const QString& caption) : Tree(tree), Key(key) {
        setText(0, caption);
        Tree.Index[Key.Code()] = this;
    }
    // The pointer is compared because a newer item may have taken over the key; its entry must
    // outlive this item.
    ~TKeyedItem() override {
        if (const auto entry = Tree.Index.find(Key.Code());
            entry != Tree.Index.end() && entry->second == this)
            Tree.Index.erase(entry);
    }
    TKeyedItem(const TKeyedItem&) = delete;
    TKeyedItem& operator=(const TKeyedItem&) = delete;

    // A caption cut by a narrow navigator shows whole as the tooltip.
    QVariant data(int column, int role) const override {
        if (role != Qt::ToolTipRole)
            return QTreeWidgetItem::data(column, role);
        const QString caption = text(column);
        const QString more = Tree.ToolTipSource ? Tree.ToolTipSource(Key) : QString();
        return more.isEmpty() ? caption : caption + QLatin1Char('\n') + more;
    }

    TNodeTree& Tree;
    const TTreeKey Key;
};

TNodeTree::TNodeTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setRootIsDecorated(true);
    // Qt then measures one row and uses its height for the rest, which holds because the delegate
    // gives every row the same height.
    setUniformRowHeights(true);
    setItemDelegate(new TTreeRowDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSortingEnabled(false);
    // The selection shows only while the tree has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Text));
    setPalette(colours);
}

// Members are destroyed before the base class, so items left to the base destructor would reach
// for an index that is gone.
TNodeTree::~TNodeTree() {
    // The items leave the index while it still exists.
    clear();
}

QTreeWidgetItem* TNodeTree::AddItem(QTreeWidgetItem* parent, TTreeKey key, const QString& caption) {
    auto* item = new TKeyedItem(*this, key, caption);
    const int position = SortedPosition(parent, item);
    if (parent)
        parent->insertChild(position, item);
    else
        insertTopLevelItem(position, item);
    return item;
}

// The item is taken out first, so the search sees only its future siblings. Parent must not be
// null or lie below the item.
void TNodeTree::MoveItem(QTreeWidgetItem* item, QTreeWidgetItem* parent) {
    if (QTreeWidgetItem* former = item->parent())
        former->removeChild(item);
    else
        takeTopLevelItem(indexOfTopLevelItem(item));
    parent->insertChild(SortedPosition(parent, item), item);
}

// After every sibling that does not sort behind the item: the place a stable full sort gives it.
int TNodeTree::SortedPosition(const QTreeWidgetItem* parent, const QTreeWidgetItem* item) const {
    const auto sibling = [&](int position) {
        return parent ? parent->child(position) : topLevelItem(position);
    };
    int low = 0;
    int high = parent ? parent->childCount() : topLevelItemCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        // Equal keys move the search to the right. With siblings 1, 4, 9 and a new 4, position 1
        // compares equal, so low becomes 2; position 2 holds 9, so high becomes 2 and the item
        // goes between 4 and 9.
        if (Compare(sibling(middle), item) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

QTreeWidgetItem* TNodeTree::Find(TTreeKey key) const {
    const auto found = Index.find(key.Code());
    return found == Index.end() ? nullptr : found->second;
}

// The highlight is checked before the delete, since Qt picks another current item when the current
// one goes. The successor is used after the delete, so it must not lie within the item.
void TNodeTree::RemoveItem(QTreeWidgetItem* item, QTreeWidgetItem* successor) {
    if (!item)
        return;
    const bool highlighted = HighlightWithin(item);
    delete item;
    if (highlighted)
        Highlight(successor);
}

// IsWithin counts the item itself, so a highlight on the item is excluded first: it survives and
// needs no move.
void TNodeTree::RemoveChildren(QTreeWidgetItem* item) {
    const bool highlighted = currentItem() != item && HighlightWithin(item);
    qDeleteAll(item->takeChildren());
    if (highlighted)
        Highlight(item);
}

bool TNodeTree::HighlightWithin(const QTreeWidgetItem* item) const {
    return currentItem() && IsWithin(currentItem(), item);
}

void TNodeTree::Highlight(QTreeWidgetItem* item) {
    if (item) {
        setCurrentItem(item);
        return;
    }
    // Qt keeps the current item and the selection as separate states, so both are emptied.
    setCurrentItem(nullptr);
    clearSelection();
}

// Null or an item of another class yields the default key, whose Kind is None.
TTreeKey TNodeTree::KeyOf(const QTreeWidgetItem* item) {
    const auto* keyed = dynamic_cast<const TKeyedItem*>(item);
    return keyed ? keyed->Key : TTreeKey{};
}

int TNodeTree::Compare(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return SortKey(a) - SortKey(b);
}

int TNodeTree::ItemImage(const QTreeWidgetItem* item) {
    const QVariant image = item->data(0, ImageRole);
    return image.isValid() ? image.toInt() : -1;
}

// An icon cannot be asked for its index, so the index is stored beside it for ItemImage to read.
void TNodeTree::SetItemImage(QTreeWidgetItem* item, const TImageList& images, int image) {
    item->setIcon(0, images.Icon(image));
    item->setData(0, ImageRole, image);
}

bool TNodeTree::IsWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* step = item; step; step = step->parent())
        if (step == ancestor)
            return true;
    return false;
}
