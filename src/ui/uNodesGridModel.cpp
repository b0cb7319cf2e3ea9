/*
 * Keeps the last telegram of each node and sensor pair in a table of slots, while a sorted vector
 * of keys says which slots are shown and in which row. Changes are gathered first: new keys wait
 * in Added and touched keys widen one range, until Commit inserts the new rows and then reports
 * the range as changed. A slot can therefore be filled before its key has a row number.
 */
#include "ui/uNodesGridModel.h"

#include "core/uZarnetCore.h"
#include "services/uDateText.h"
#include "services/uQtText.h"
#include "ui/uNodeTexts.h"
#include "ui/uTrafficRows.h"

#include <algorithm>

namespace {

constexpr int KeyCount = 256 * 256;

QStringList NodesTitles() {
    return {"MsgID", "Timestamp", "Node", "Sensor", "Type", "Message", "SORTING"};
}

QString SensorCell(const TNodesRow& row) {
    return row.Presented ? PresentedSensorText(row.SensorID, row.SensorType, row.SensorDescription)
                         : SensorText(row.SensorID, row.SensorType, row.SensorDescription);
}

} // namespace

// All 65536 slots exist from the start, so a key, at most 255 * 256 + 255 = 65535, is a valid
// index without a check.
TNodesGridModel::TNodesGridModel(const TZarnet& core, QObject* parent)
    : TGridModel(NodesTitles(), parent), Core(core), Slots(KeyCount) {}

int TNodesGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Keys.size());
}

QVariant TNodesGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TNodesRow& row = Entry(index.row());
    // This role reads the core's present value, not the row's copy, and is empty once the node or
    // sensor is gone.
    if (role == LastSeenRole) {
        const TNode* node = Core.FindNode(row.NodeID);
        const TSensor* sensor = node ? node->FindSensor(row.SensorID) : nullptr;
        return sensor ? QVariant(sensor->LastSeen) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return QString::number(row.MsgID);
    case 1:
        return GridTimestamp(row.Heard);
    case 2:
        return NodeText(row.NodeID, row.Sketch);
    case 3:
        return SensorCell(row);
    case 4:
        return TypeText(row.Command, row.MsgType);
    case 5:
        return VisibleText(row.Payload);
    case SortColumn:
        return QString::number(Key(row.NodeID, row.SensorID));
    default:
        return {};
    }
}

void TNodesGridModel::ShowTelegram(const TZARTelegram& telegram) {
    const TNode* node = telegram.Node;
    const TSensor* sensor = telegram.Sensor;
    if (!node || !sensor)
        return;
    const int key = Key(node->ID, sensor->ID);
    std::unique_ptr<TNodesRow>& slot = Slots[static_cast<size_t>(key)];
    // Sketch, type and description are copied only when the row is created; later changes arrive
    // through RenameNode and RenameSensor. The key enters Added just once, which InsertAdded
    // relies on.
    if (!slot) {
        slot = std::make_unique<TNodesRow>();
        slot->NodeID = node->ID;
        slot->SensorID = sensor->ID;
        slot->Sketch = node->Sketch;
        slot->SensorType = sensor->Type;
        slot->SensorDescription = sensor->Description;
        Added.push_back(static_cast<uint16_t>(key));
    }
    slot->MsgID = telegram.MsgID;
    slot->Heard = sensor->LastSeen;
    slot->Command = telegram.Command;
    slot->MsgType = telegram.MsgType;
    slot->Payload = telegram.Payload;
    MarkChanged(key);
}

// A node's keys are contiguous: node 5 owns 1280 to 1535. Rows still waiting to be shown are
// renamed too.
void TNodesGridModel::RenameNode(const TNode& node) {
    const int first = Key(node.ID, 0);
    for (int key = first; key < first + 256; ++key) {
        if (TNodesRow* row = Slots[static_cast<size_t>(key)].get()) {
            row->Sketch = node.Sketch;
            MarkChanged(key);
        }
    }
}

void TNodesGridModel::RenameSensor(uint8_t nodeID, const TSensor& sensor) {
    const int key = Key(nodeID, sensor.ID);
    TNodesRow* row = Slots[static_cast<size_t>(key)].get();
    if (!row)
        return;
    row->SensorType = sensor.Type;
    row->SensorDescription = sensor.Description;
    // From here on SensorCell uses the presented form. Only a row removed and created anew starts
    // without it.
    row->Presented = true;
    MarkChanged(key);
}

void TNodesGridModel::RemoveNode(uint8_t nodeID) {
    RemoveKeys(Key(nodeID, 0), Key(nodeID, 255));
}

void TNodesGridModel::RemoveSensor(uint8_t nodeID, uint8_t sensorID) {
    const int key = Key(nodeID, sensorID);
    RemoveKeys(key, key);
}

int TNodesGridModel::CompareKeys(const QString& a, const QString& b) {
    bool ok = false;
    const int left = a.toInt(&ok);
    const int valueA = ok ? left : 0;
    const int right = b.toInt(&ok);
    return valueA - (ok ? right : 0);
}

// The result equals the number of shown rows when every key is lower, so callers must not index
// with it unchecked.
int TNodesGridModel::RowAtOrAfter(int key) const {
    return static_cast<int>(std::lower_bound(Keys.begin(), Keys.end(), key) - Keys.begin());
}

// One range covers all changes: marking keys 10 and 500 also repaints the rows between them, but
// takes a single notification.
void TNodesGridModel::MarkChanged(int key) {
    ChangedLow = std::min(ChangedLow, key);
    ChangedHigh = std::max(ChangedHigh, key);
    ScheduleFlush();
}

// Keys that follow each other with no shown row between them go in with one notification.
void TNodesGridModel::InsertAdded() {
    std::sort(Added.begin(), Added.end());
    for (auto run = Added.begin(); run != Added.end();) {
        const int row = RowAtOrAfter(*run);
        // With 5 and 20 shown and 7, 9, 30 added, the first run finds row 1 and next 20, so 7 and
        // 9 go in as rows 1 and 2. Then 30 finds row 4 with no shown key after it, and KeyCount,
        // above every key, ends that run.
        const int next = row < static_cast<int>(Keys.size()) ? Keys[static_cast<size_t>(row)] : KeyCount;
        const auto end = std::find_if(run, Added.end(), [next](uint16_t key) { return key > next; });
        beginInsertRows(QModelIndex(), row, row + static_cast<int>(end - run) - 1);
        Keys.insert(Keys.begin() + row, run, end);
        endInsertRows();
        run = end;
    }
    Added.clear();
}

bool TNodesGridModel::Commit() {
    // Insertion comes first because the changed range is turned into row numbers below, and these
    // must count the new rows.
    const bool inserted = !Added.empty();
    if (inserted)
        InsertAdded();
    const bool changed = ChangedHigh >= 0;
    if (changed) {
        const int first = RowAtOrAfter(ChangedLow);
        // The last row is the one before the first key above the range: with keys 5, 20, 30 and a
        // range of 6 to 20, both first and last are 1.
        const int last = RowAtOrAfter(ChangedHigh + 1) - 1;
        if (first <= last)
            emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
        ChangedLow = INT_MAX;
        ChangedHigh = -1;
    }
    return inserted || changed;
}

// Without the flush, a key waiting in Added would escape the removal and be shown later.
void TNodesGridModel::RemoveKeys(int first, int last) {
    // Rows of the coming batch are shown first, so every row of the range goes in one notification.
    Flush();
    const int top = RowAtOrAfter(first);
    const int bottom = RowAtOrAfter(last + 1) - 1;
    if (top > bottom)
        return;
    beginRemoveRows(QModelIndex(), top, bottom);
    // The slots are emptied while Keys still lists them. A later telegram for the same pair then
    // builds a fresh row.
    for (int row = top; row <= bottom; ++row)
        Slots[Keys[static_cast<size_t>(row)]].reset();
    Keys.erase(Keys.begin() + top, Keys.begin() + bottom + 1);
    endRemoveRows();
    emit Changed();
}
