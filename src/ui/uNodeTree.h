#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <unordered_map>

class TImageList;

// What a tree item stands for.
enum class TTreeObject { None, Core, Node, Sensor };

// A tree item's object by ID: the core, a node, or a sensor of a node. The object itself is
// looked up in the core when it is needed, so a deletion can leave no item pointing at it.
struct TTreeKey {
    TTreeObject Kind = TTreeObject::None;
    uint8_t Node = 0;
    uint8_t Sensor = 0;

    static TTreeKey ForCore() { return {TTreeObject::Core, 0, 0}; }
    static TTreeKey ForNode(uint8_t node) { return {TTreeObject::Node, node, 0}; }
    static TTreeKey ForSensor(uint8_t node, uint8_t sensor) { return {TTreeObject::Sensor, node, sensor}; }
    int Code() const { return static_cast<int>(Kind) << 16 | Node << 8 | Sensor; }
    bool operator==(const TTreeKey&) const = default;
};

// A tree whose items are found by their key at once and stand among their siblings in the order
// of the IDs they carry: each new or moved item goes straight to its sorted place.
class TNodeTree : public QTreeWidget {
public:
    explicit TNodeTree(QWidget* parent);
    ~TNodeTree() override;

    // A new item below parent (none: at the top level), at its sorted place.
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, TTreeKey key, const QString& caption);
    // Moves the item with everything below it to its sorted place below parent.
    void MoveItem(QTreeWidgetItem* item, QTreeWidgetItem* parent);
    QTreeWidgetItem* Find(TTreeKey key) const;
    // Deletes the item with everything below it. When that held the highlight, the highlight goes
    // to successor, or nowhere: the tree never highlights an item the user did not choose.
    void RemoveItem(QTreeWidgetItem* item, QTreeWidgetItem* successor);
    // Deletes the items below item; a highlight among them goes to item.
    void RemoveChildren(QTreeWidgetItem* item);

    static TTreeKey KeyOf(const QTreeWidgetItem* item);
    // The sibling order: the ID of a node or sensor, -1 for anything else; a minus b.
    static int Compare(const QTreeWidgetItem* a, const QTreeWidgetItem* b);
    // The picture index an item shows, -1 for none.
    static int ItemImage(const QTreeWidgetItem* item);
    static void SetItemImage(QTreeWidgetItem* item, const TImageList& images, int image);
    // True when the item is the ancestor itself or lies below it.
    static bool IsWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor);

    // A further line of an item's tooltip, below its caption, asked when the tooltip is about to
    // show; empty for none.
    using TToolTipSource = std::function<QString(const TTreeKey& key)>;
    void SetToolTipSource(TToolTipSource source) { ToolTipSource = std::move(source); }

private:
    friend class TKeyedItem;
    int SortedPosition(const QTreeWidgetItem* parent, const QTreeWidgetItem* item) const;
    bool HighlightWithin(const QTreeWidgetItem* item) const;
    void Highlight(QTreeWidgetItem* item);

    std::unordered_map<int, QTreeWidgetItem*> Index;
    TToolTipSource ToolTipSource;
};
