#pragma once

#include <QString>
#include <cstdint>

class QComboBox;

// Drop-down lists of nodes: a first entry that stands for no node, then one entry per node in
// node order, each carrying its node's ID.

void AddNodeEntry(QComboBox& list, uint8_t nodeID, const QString& caption);
// A chosen entry that goes leaves the first one chosen.
void RemoveNodeEntry(QComboBox& list, uint8_t nodeID);
