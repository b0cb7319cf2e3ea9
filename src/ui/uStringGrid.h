#pragma once

#include <QElapsedTimer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <optional>
#include <vector>

class QAbstractProxyModel;
class TGridModel;

// A string grid as the window uses it: one title row, whole-row selection, all grid lines.
class TStringGrid : public QTableView {
    Q_OBJECT
public:
    // The grid shows the model, through the filter when there is one; it takes both over.
    TStringGrid(TGridModel* model, const std::vector<int>& widths, QWidget* parent,
                QAbstractProxyModel* filter = nullptr);

    // While rows stream in, repaints and view moves happen at most this often; the first
    // batches of each period show at once. A batch is all a turn of the event loop changed.
    static constexpr int RefreshMilliseconds = 40;
    static constexpr int ImmediateChanges = 2;

    TGridModel* Model() const { return GridModel; }
    // Makes the model's row current and scrolls it into view once the model's batch has reached
    // the view. Behind a filter that hides the row, the nearest shown row before it.
    void SetCurrentRow(int row);
    // The same at once, for a grid that has just come into view.
    void ShowRow(int row);
    // The current row, counting one that waits for the next refresh (as the model's row, which is
    // the shown row while no filter hides any); -1 for none.
    int CurrentRow() const;
    // The topmost selected row, or -1.
    int TopSelectedRow() const;
    // True while the view shows the last row, or is about to move there, or is not shown at all.
    bool FollowsTheEnd() const;
    // The widths of the shown columns, left to right.
    std::vector<int> ColumnWidths() const;
    // Widths as ColumnWidths gave them; a list that does not fit the grid changes nothing, and a
    // column that takes the remaining width keeps doing so.
    void SetColumnWidths(const std::vector<int>& widths);

signals:
    // A left click in the grid, on a row or on the empty part below the rows.
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    std::vector<int> ShownColumns() const;
    void ScheduleRefresh();
    void Refresh();
    // The shown row of the model's row, or of the nearest shown one before it; -1 for none.
    int ShownRow(int modelRow) const;
    // Rows that leave at the top leave the rows below where the reader has them.
    void KeepRowsInPlace();

    TGridModel* GridModel;
    QTimer RefreshTimer;
    QElapsedTimer BurstWindow;
    int ChangesInWindow = 0;
    int PendingCurrentRow = -1;
    bool Refreshing = false;
    std::optional<int> KeptScrollValue;
};

// Cells drawn the toolkit's way; a cell too narrow for its text shows the whole text as its tooltip.
class TCellTipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    // The width the cell's text is drawn in.
    virtual int TextWidth(const QStyleOptionViewItem& option) const;
};

// Paints each cell whole: its background, then its text 2 pixels in from the top-left corner.
class TGridCellDelegate : public TCellTipDelegate {
public:
    using TBackground = QColor (*)(const QStyleOptionViewItem& option, const QModelIndex& index);
    TGridCellDelegate(TBackground background, QObject* parent)
        : TCellTipDelegate(parent), CellBackground(background) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    int TextWidth(const QStyleOptionViewItem& option) const override;

private:
    static QRect TextRect(const QStyleOptionViewItem& option);

    TBackground CellBackground;
};

// Received rows in the tooltip colour, sent rows sky blue, the selection #3399FF.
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
