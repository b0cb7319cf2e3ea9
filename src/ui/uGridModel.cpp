/*
 * Gives the grid models their titles and the batching of changes. However often ScheduleFlush is
 * called, one Flush is queued, and Changed follows only when the subclass's Commit had something
 * to tell.
 */
#include "ui/uGridModel.h"

#include <QMetaObject>

TGridModel::TGridModel(const QStringList& titles, QObject* parent)
    : QAbstractTableModel(parent), Titles(titles) {}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Titles.size());
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= Titles.size())
        return {};
    return Titles[section];
}

void TGridModel::ScheduleFlush() {
    if (FlushScheduled)
        return;
    FlushScheduled = true;
    QMetaObject::invokeMethod(this, &TGridModel::Flush, Qt::QueuedConnection);
}

void TGridModel::Flush() {
    // Reset before Commit, so a change made while the views are being told can queue a new batch.
    FlushScheduled = false;
    if (Commit())
        emit Changed();
}
