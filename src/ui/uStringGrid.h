#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

class TNode;
class TSensor;

// One data row of a grid; the Nodes grid's rows also carry their node and sensor.
struct TGridRow {
    std::vector<QString> Cells;
    TNode* Node = nullptr;
    TSensor* Sensor = nullptr;
};

// The rows of a string grid: titles in the header, data rows below, appended and trimmed cheaply.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TGridModel(const QStringList& titles, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int RowCount() const { return static_cast<int>(Rows.size()); }
    const TGridRow& Row(int row) const { return Rows[static_cast<size_t>(row)]; }
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);

    // Returns the new row's index. An empty cell list gives a row of empty cells.
    int AppendRow(TGridRow row);
    int InsertRow(int position, TGridRow row);
    void DeleteRow(int row);
    // Deletes the oldest rows until at most count remain.
    void TrimTo(int count);
    void DeleteAllRows();
    // Empties every cell; the rows stay.
    void BlankCells();

private:
    QStringList Titles;
    std::deque<TGridRow> Rows;
};

// A string grid as the window uses it: one title row, whole-row selection, all grid lines.
class TStringGrid : public QTableView {
    Q_OBJECT
public:
    TStringGrid(const QStringList& titles, const std::vector<int>& widths, QWidget* parent);

    // While rows stream in, repaints and view moves happen at most this often; the first few
    // changes of each period show at once.
    static constexpr int RefreshMilliseconds = 40;
    static constexpr int ImmediateChanges = 8;

    TGridModel* Model() const { return GridModel; }
    // Makes the row current and scrolls it into view, at the next refresh.
    void SetCurrentRow(int row);
    // The current row, counting one that waits for the next refresh; -1 for none.
    int CurrentRow() const;
    // The topmost selected row, or -1.
    int TopSelectedRow() const;

signals:
    // A left click in the grid, on a row or on the empty part below the rows.
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ScheduleRefresh();
    void Refresh();

    TGridModel* GridModel;
    QTimer RefreshTimer;
    QElapsedTimer BurstWindow;
    int ChangesInWindow = 0;
    int PendingCurrentRow = -1;
};

// Paints each cell whole: its background, then its text 2 pixels in from the top-left corner.
class TGridCellDelegate : public QStyledItemDelegate {
public:
    using TBackground = QColor (*)(const QStyleOptionViewItem& option, const QModelIndex& index);
    TGridCellDelegate(TBackground background, QObject* parent)
        : QStyledItemDelegate(parent), CellBackground(background) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    TBackground CellBackground;
};

// Received rows in the tooltip colour, sent rows sky blue, the selection #3399FF; the Mode
// column (2) tells them apart.
class TTrafficDelegate : public TGridCellDelegate {
public:
    explicit TTrafficDelegate(QObject* parent) : TGridCellDelegate(&Background, parent) {}
    static QColor Background(const QStyleOptionViewItem& option, const QModelIndex& index);
};

// The Nodes grid: a data row's background shows how recently its sensor was heard.
class TNodesDelegate : public TGridCellDelegate {
public:
    explicit TNodesDelegate(QObject* parent) : TGridCellDelegate(&Background, parent) {}
    static QColor Background(const QStyleOptionViewItem& option, const QModelIndex& index);
    // The shade for a sensor heard that many milliseconds ago.
    static QColor AgeShade(double elapsedMs);
};
