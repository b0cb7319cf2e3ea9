#pragma once

#include "ui/uDebugSink.h"
#include "ui/uGridModel.h"
#include "ui/uNetworkFacts.h"

#include <QWidget>
#include <cstdint>
#include <vector>

class TStringGrid;

// The value a column sorts by, where its text would sort wrongly ("9" after "10", "loop" among numbers).
constexpr int SortKeyRole = Qt::UserRole + 32;

// The Health grid: one row per node with a health (not the gateway, not the broadcast address),
// in ID order until the user sorts by a column.
class THealthGridModel : public TGridModel {
public:
    enum TColumn { Node, Name, State, LastHeard, Interval, Received, Sent, Errors, Battery, Parent, Hops };

    explicit THealthGridModel(QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The rows the facts give; the views learn of them with the next batch.
    void Show(const TNetworkFacts& facts);
    const TNodeFacts& Entry(int row) const { return Shown[size_t(row)]; }

protected:
    bool Commit() override;

private:
    static QString Text(const TNodeFacts& node, int column);
    static QVariant SortKey(const TNodeFacts& node, int column);

    std::vector<TNodeFacts> Shown;
    std::vector<TNodeFacts> Next;
    bool NextPending = false;
};

// The Health tab: the grid, sortable by any column, with "Export CSV…" on its right-click menu.
// A click on a row tells its node, a double click asks for its information.
class THealthPage : public QWidget {
    Q_OBJECT
public:
    THealthPage(TDebugSink log, QWidget* parent);

    void Show(const TNetworkFacts& facts);
    TStringGrid* Grid() const { return sgHealth; }

signals:
    void NodeClicked(uint8_t id);
    void NodeActivated(uint8_t id);

private:
    std::optional<uint8_t> NodeOfRow(int viewRow) const;

    TDebugSink Log;
    THealthGridModel* Model;
    TStringGrid* sgHealth;
};
