#pragma once

#include "model/uClock.h"
#include "ui/uGridModel.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TNode;
class TSensor;
class TZARTelegram;
class TZarnet;

// One row of the Nodes grid: a sensor of a node, named as the row was told, with the last
// telegram it sent.
struct TNodesRow {
    uint8_t NodeID = 0;
    uint8_t SensorID = 0;
    uint8_t SensorType = 0xFF;
    bool Presented = false; // named as a presentation names it, not as its discovery did
    std::string Sketch;
    std::string SensorDescription;
    int32_t MsgID = 0;
    TDateTime Heard = 0; // the sensor's LastSeen at that telegram
    uint8_t Command = 0;
    uint8_t MsgType = 0;
    std::string Payload;
};

// The Nodes grid: one row per node and sensor in the order of node ID × 256 + sensor ID, found by
// that key at once. Rows name nodes and sensors by ID; the painter looks the sensor up in the core.
class TNodesGridModel : public TGridModel {
public:
    static constexpr int SortColumn = 6;

    TNodesGridModel(const TZarnet& core, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Finds or adds the row of the telegram's node and sensor and shows the telegram in it.
    void ShowTelegram(const TZARTelegram& telegram);
    // The rows of the node show its sketch.
    void RenameNode(const TNode& node);
    // The sensor's row names it as its presentation does.
    void RenameSensor(uint8_t nodeID, const TSensor& sensor);
    void RemoveNode(uint8_t nodeID);
    void RemoveSensor(uint8_t nodeID, uint8_t sensorID);

    // A shown row.
    const TNodesRow& Entry(int row) const { return *Slots[Keys[static_cast<size_t>(row)]]; }

    // The order of the key texts: by integer value, a text that is no number counting as 0. The
    // rows stand in this order; they are kept in it by their numeric keys.
    static int sgNodesCompareCells(const QString& a, const QString& b);

protected:
    bool Commit() override;

private:
    static int Key(uint8_t nodeID, uint8_t sensorID) { return nodeID * 256 + sensorID; }
    // The first shown row whose key is not below the given one.
    int RowAtOrAfter(int key) const;
    void MarkChanged(int key);
    void InsertAdded();
    void RemoveKeys(int first, int last);

    const TZarnet& Core;
    std::vector<std::unique_ptr<TNodesRow>> Slots; // by key
    std::vector<uint16_t> Keys;                    // of the shown rows, ascending
    std::vector<uint16_t> Added;                   // of rows the views have not seen yet
    int ChangedLow = INT_MAX;
    int ChangedHigh = -1;
};
