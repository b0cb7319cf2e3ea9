#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <iterator>
#include <vector>

// What a grid row tells its painter beyond the cell text.
enum TGridRole : int {
    ReceivedRole = Qt::UserRole + 1, // true for a received row, false for a sent one
    NotSentRole,                     // true for a line for the gateway that never reached it
    LastSeenRole,                    // the day count its sensor was last heard, none without one
    NodeRole,                        // the ID of the row's node, none without one
    SensorRole,                      // the ID of the row's sensor, none without one
};

// The rows of a grid, titles in the header. Changes reach the views in one batch per turn of the
// event loop, so a flood of lines costs one insert and one remove notification a turn, not one
// per line.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TGridModel(const QStringList& titles, QObject* parent);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Tells the views about every change since the last batch. Runs by itself when the event loop
    // turns; callers that must see the rows at once call it.
    void Flush();

signals:
    // A batch has reached the views.
    void Changed();

protected:
    void ScheduleFlush();
    // Tells the views what changed; true when there was anything.
    virtual bool Commit() = 0;

private:
    QStringList Titles;
    bool FlushScheduled = false;
};

// Rows appended at the end and trimmed at the front. TColumns names the row type and gives the
// titles and the text of each cell; only data() turns a row into text.
template <typename TColumns> class TAppendModel : public TGridModel {
public:
    using TRow = typename TColumns::TRow;

    explicit TAppendModel(QObject* parent) : TGridModel(TColumns::Titles(), parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : Shown;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= Shown)
            return {};
        const TRow& row = Rows[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole)
            return TColumns::Text(row, index.column());
        if constexpr (requires { TColumns::Received(row); })
            if (role == ReceivedRole)
                return TColumns::Received(row);
        if constexpr (requires { TColumns::NotSent(row); })
            if (role == NotSentRole)
                return TColumns::NotSent(row);
        if constexpr (requires { TColumns::Node(row); }) {
            if (role == NodeRole)
                return TColumns::Node(row);
            if (role == SensorRole)
                return TColumns::Sensor(row);
        }
        return {};
    }

    // The entries held, the newest last, those of the coming batch included.
    int Count() const { return static_cast<int>(Rows.size()) - Dropped; }
    const TRow& Entry(int entry) const { return Rows[static_cast<size_t>(Dropped + entry)]; }

    void Append(TRow row) {
        Rows.push_back(std::move(row));
        ScheduleFlush();
    }

    // Drops the oldest entries until at most count remain.
    void TrimTo(int count) {
        const int excess = Count() - std::max(count, 0);
        if (excess <= 0)
            return;
        Dropped += excess;
        // Without a turn of the event loop the dropped rows would pile up behind the shown ones.
        if (Dropped > Shown)
            Flush();
        else
            ScheduleFlush();
    }

    void Clear() {
        TrimTo(0);
        Flush();
    }

    // Older entries before the first one, oldest first; the views are told at once.
    void Prepend(std::vector<TRow> rows) {
        if (rows.empty())
            return;
        Flush();
        const int count = static_cast<int>(rows.size());
        beginInsertRows(QModelIndex(), 0, count - 1);
        Rows.insert(Rows.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        Shown += count;
        endInsertRows();
        emit Changed();
    }

    // Empties every entry; the rows stay.
    void BlankAll() requires requires(TRow& row) { TColumns::Blank(row); }
    {
        for (TRow& row : Rows)
            TColumns::Blank(row);
        if (Shown > 0)
            emit dataChanged(index(0, 0), index(Shown - 1, columnCount() - 1), {Qt::DisplayRole});
        emit Changed();
    }

protected:
    bool Commit() override {
        bool told = false;
        if (const int gone = std::min(Dropped, Shown); gone > 0) {
            beginRemoveRows(QModelIndex(), 0, gone - 1);
            Rows.erase(Rows.begin(), Rows.begin() + gone);
            Shown -= gone;
            Dropped -= gone;
            endRemoveRows();
            told = true;
        }
        // Entries dropped before any view saw them go without a word.
        Rows.erase(Rows.begin(), Rows.begin() + Dropped);
        Dropped = 0;
        if (const int total = static_cast<int>(Rows.size()); total > Shown) {
            beginInsertRows(QModelIndex(), Shown, total - 1);
            Shown = total;
            endInsertRows();
            told = true;
        }
        return told;
    }

private:
    std::deque<TRow> Rows;
    int Shown = 0;   // rows the views know, from the front
    int Dropped = 0; // entries at the front that are gone, but still known to the views
};
