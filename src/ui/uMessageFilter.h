#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <cstdint>
#include <optional>

// The rows of a traffic grid that a search keeps: those of the node and sensor asked for whose
// cells, as shown, contain the text in any case. A new row is looked at once, as it comes; only a
// change of the search looks at every row again.
class TMessageFilter : public QSortFilterProxyModel {
public:
    explicit TMessageFilter(QObject* parent = nullptr);

    // None keeps the rows of every node or sensor; empty text keeps every row.
    void SetSearch(const QString& text, std::optional<uint8_t> node, std::optional<uint8_t> sensor);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool Matches(int role, std::optional<uint8_t> id, const QModelIndex& cell) const;

    QString Text;
    std::optional<uint8_t> Node;
    std::optional<uint8_t> Sensor;
};
