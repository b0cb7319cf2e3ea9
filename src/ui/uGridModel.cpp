#include "ui/uGridModel.h"

#include <QMetaObject>

QString VisibleText(const QString& text) {
    const auto isControl = [](QChar c) { return c.unicode() < 0x20; };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString shown;
    for (const QChar c : text) {
        if (isControl(c))
            shown +=
                QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, '0').toUpper();
        else
            shown += c;
    }
    return shown;
}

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
    FlushScheduled = false;
    if (Commit())
        emit Changed();
}
