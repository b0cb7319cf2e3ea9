/*
 * Keeps a combo box of nodes free of duplicates and in rising ID order behind its first entry,
 * finding each node by the ID stored as item data.
 */
#include "ui/uNodeLists.h"

#include <QComboBox>

void AddNodeEntry(QComboBox& list, uint8_t nodeID, const QString& caption) {
    if (list.findData(nodeID) >= 0)
        return;
    int position = 1; // the entry for no node stays first
    while (position < list.count() && list.itemData(position).toInt() < nodeID)
        ++position;
    list.insertItem(position, caption, nodeID);
}

void RemoveNodeEntry(QComboBox& list, uint8_t nodeID) {
    const int entry = list.findData(nodeID);
    // Covers both an unknown node (-1) and the first entry (0), which must stay.
    if (entry <= 0)
        return;
    if (list.currentIndex() == entry)
        list.setCurrentIndex(0);
    list.removeItem(entry);
}
