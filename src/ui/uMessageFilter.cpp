#include "ui/uMessageFilter.h"

#include "ui/uGridModel.h"

TMessageFilter::TMessageFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void TMessageFilter::SetSearch(const QString& text, std::optional<uint8_t> node,
                               std::optional<uint8_t> sensor) {
    if (text == Text && node == Node && sensor == Sensor)
        return;
    Text = text;
    Node = node;
    Sensor = sensor;
    // One new layout for the views: row by row, a search that hides every other row of a full grid
    // would tell them of each gap apart, which costs each of them the whole grid again.
    invalidate();
}

bool TMessageFilter::Matches(int role, std::optional<uint8_t> id, const QModelIndex& cell) const {
    if (!id)
        return true;
    const QVariant value = cell.data(role);
    return value.isValid() && value.toInt() == *id;
}

bool TMessageFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QAbstractItemModel* rows = sourceModel();
    const QModelIndex first = rows->index(sourceRow, 0, sourceParent);
    if (!Matches(NodeRole, Node, first) || !Matches(SensorRole, Sensor, first))
        return false;
    if (Text.isEmpty())
        return true;
    for (int column = 0; column < rows->columnCount(sourceParent); ++column)
        if (rows->index(sourceRow, column, sourceParent)
                .data()
                .toString()
                .contains(Text, Qt::CaseInsensitive))
            return true;
    return false;
}
