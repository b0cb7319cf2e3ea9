/*
 * A table view that keeps up with a fast-changing model, and the delegates that paint its cells
 * and their tooltips. A model change goes through ScheduleRefresh, which either calls Refresh at
 * once or starts a timer that does; Refresh flushes the model's batch and then moves to the row
 * stored in PendingCurrentRow. Removals at the top run in two halves, one before and one after the
 * rows go, joined by KeptScrollValue. The delegates take their background from a function chosen
 * at construction, with selection ahead of any state colour.
 */
#include "ui/uStringGrid.h"

#include "model/uClock.h"
#include "ui/uGridModel.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

TStringGrid::TStringGrid(TGridModel* model, const std::vector<int>& widths, QWidget* parent,
                         QAbstractProxyModel* filter)
    : QTableView(parent), GridModel(model) {
    // Grid, model and filter share one lifetime: as children of the grid, both are deleted with
    // it, so a caller must not delete them or share them with a longer-lived view.
    GridModel->setParent(this);
    QAbstractItemModel* shown = GridModel;
    if (filter) {
        filter->setParent(this);
        filter->setSourceModel(GridModel);
        shown = filter;
    }
    // Must come before the rowsRemoved connection below. Qt calls directly connected slots in
    // connection order, so the view's own handling runs ahead of KeepRowsInPlace.
    setModel(shown);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // Fixed row heights keep appends cheap: the view never measures a row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    for (size_t column = 0; column < widths.size(); ++column)
        setColumnWidth(static_cast<int>(column), widths[column]);

    // A busy link changes the rows far more often than a screen can show: the view catches up
    // once per refresh instead of laying out and repainting for every line.
    RefreshTimer.setSingleShot(true);
    RefreshTimer.setInterval(RefreshMilliseconds);
    connect(&RefreshTimer, &QTimer::timeout, this, &TStringGrid::Refresh);
    connect(GridModel, &TGridModel::Changed, this, &TStringGrid::ScheduleRefresh);
    // The view must have taken a removal in before it is scrolled back: what it shows tells.
    connect(shown, &QAbstractItemModel::rowsRemoved, this, &TStringGrid::KeepRowsInPlace);
}

void TStringGrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    if (!parent.isValid() && start == 0) {
        // The scroll bar counts pixels or rows depending on the mode, so the removed height is put
        // in the same unit. Scrolling by rows, removing rows 0 to 9 at value 50 keeps 40; at value
        // 4 the result would be -6 and is held at 0.
        const int step = verticalScrollMode() == ScrollPerPixel ? rowHeight(0) : 1;
        KeptScrollValue = std::max(0, verticalScrollBar()->value() - (end + 1) * step);
    }
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void TStringGrid::KeepRowsInPlace() {
    // Empty unless the removal began at the first top-level row, so other removals leave the
    // scroll bar alone. The reset keeps an old value from being applied to a later removal.
    if (KeptScrollValue)
        verticalScrollBar()->setValue(*KeptScrollValue);
    KeptScrollValue.reset();
}

void TStringGrid::ScheduleRefresh() {
    // A running timer will already pick this change up, and a change signalled during Flush must
    // not start a refresh inside the refresh.
    if (RefreshTimer.isActive() || Refreshing)
        return;
    // Only a burst is held back: a grid that changes now and then shows each change at once,
    // and a picture taken of it shows what it holds.
    if (!BurstWindow.isValid() || BurstWindow.hasExpired(RefreshMilliseconds)) {
        BurstWindow.start();
        ChangesInWindow = 0;
    }
    // With changes at 0, 5 and 10 ms, the first two refresh at once; the third stops painting and
    // starts the 40 ms timer, so it shows at about 50 ms. A change after that opens a new window.
    if (++ChangesInWindow <= ImmediateChanges) {
        Refresh();
        return;
    }
    // Painting stays off until Refresh turns it on again, so this must always be paired with
    // starting the timer.
    setUpdatesEnabled(false);
    RefreshTimer.start();
}

void TStringGrid::Refresh() {
    // The row asked for may still wait in the model's batch: the view takes the batch first.
    Refreshing = true;
    GridModel->Flush();
    Refreshing = false;
    setUpdatesEnabled(true);
    // Checked after updates are back on, so a refresh with no row to go to still repaints.
    if (PendingCurrentRow < 0)
        return;
    // ShownRow may give -1, which makes an invalid index. The request is cleared before that
    // check, so a row that cannot be shown is dropped and not tried again.
    const QModelIndex target = model()->index(ShownRow(PendingCurrentRow), 0);
    PendingCurrentRow = -1;
    if (!target.isValid())
        return;
    selectionModel()->setCurrentIndex(target,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

int TStringGrid::ShownRow(int modelRow) const {
    // A row past the end becomes the last one; an empty model gives -1.
    modelRow = std::min(modelRow, GridModel->rowCount() - 1);
    const auto* filter = qobject_cast<const QAbstractProxyModel*>(model());
    if (!filter)
        return modelRow;
    // The filter keeps the model's order: the last shown row at or before it, by halving.
    int low = 0;
    int high = filter->rowCount();
    // Looks for the first shown row after modelRow, then steps back one. If the filter shows model
    // rows 2, 5 and 9, modelRow 6 ends with low at 2 and returns 1, which is model row 5; modelRow
    // 1 returns -1.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (filter->mapToSource(filter->index(middle, 0)).row() <= modelRow)
            low = middle + 1;
        else
            high = middle;
    }
    return low - 1;
}

void TStringGrid::SetCurrentRow(int row) {
    // Nothing moves yet and no refresh is started here; the next Refresh carries it out. A later
    // call replaces a waiting one.
    PendingCurrentRow = row;
}

void TStringGrid::ShowRow(int row) {
    SetCurrentRow(row);
    Refresh();
}

int TStringGrid::CurrentRow() const {
    return PendingCurrentRow >= 0 ? PendingCurrentRow : currentIndex().row();
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    // Sent after the base class has handled the release, so a slot sees the view's state as that
    // left it.
    if (event->button() == Qt::LeftButton)
        emit Click();
}

// A grid nobody sees (its tab is not shown) has no reader's place to keep.
bool TStringGrid::FollowsTheEnd() const {
    return !isVisible() || PendingCurrentRow >= 0 ||
           verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

std::vector<int> TStringGrid::ShownColumns() const {
    std::vector<int> columns;
    for (int column = 0; column < GridModel->columnCount(); ++column)
        if (!isColumnHidden(column))
            columns.push_back(column);
    return columns;
}

std::vector<int> TStringGrid::ColumnWidths() const {
    std::vector<int> widths;
    for (const int column : ShownColumns())
        widths.push_back(columnWidth(column));
    return widths;
}

void TStringGrid::SetColumnWidths(const std::vector<int>& widths) {
    constexpr int WidestColumn = 10'000;
    const QHeaderView* header = horizontalHeader();
    const std::vector<int> columns = ShownColumns();
    const auto fits = [&](int width) {
        return width >= header->minimumSectionSize() && width <= WidestColumn;
    };
    // All or nothing: a missing entry or a single width of 20,000 rejects the whole list before
    // any column is touched.
    if (widths.size() != columns.size() || !std::all_of(widths.begin(), widths.end(), fits))
        return;
    for (size_t entry = 0; entry < columns.size(); ++entry) {
        const bool takesTheRest = header->sectionResizeMode(columns[entry]) == QHeaderView::Stretch ||
                                  (header->stretchLastSection() && entry + 1 == columns.size());
        if (!takesTheRest)
            setColumnWidth(columns[entry], widths[entry]);
    }
}

int TStringGrid::TopSelectedRow() const {
    int top = -1;
    // The order of selectedRows is not promised, so the smallest row is searched for. Rows count
    // as the view shows them, after filtering.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (top < 0 || index.row() < top)
            top = index.row();
    return top;
}

namespace {

const QColor SelectedBackground(51, 153, 255);
const QColor SentBackground(166, 202, 240);
// A line that never reached the gateway: not the colour of a sent one, and a warning's hue.
const QColor NotSentBackground(245, 200, 196);

bool IsSelected(const QStyleOptionViewItem& option) {
    return option.state & QStyle::State_Selected;
}

} // namespace

bool TCellTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // TextWidth is virtual, so each delegate compares the text with the width it really draws in.
    if (option.fontMetrics.horizontalAdvance(text) > TextWidth(option))
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    else
        QToolTip::hideText();
    return true;
}

// The toolkit's cells keep a margin on either side of their text.
int TCellTipDelegate::TextWidth(const QStyleOptionViewItem& option) const {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // Mirrors the margin Qt's styles put around item text: with a metric of 2, a 100 pixel cell
    // leaves 94 for text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return option.rect.width() - 2 * margin;
}

QRect TGridCellDelegate::TextRect(const QStyleOptionViewItem& option) {
    return option.rect.adjusted(2, 2, 0, 0);
}

// Uses the same rectangle as paint, so the tooltip and the shortened text go by one width.
int TGridCellDelegate::TextWidth(const QStyleOptionViewItem& option) const {
    return TextRect(option).width();
}

void TGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The base paint is not called, so a selected row shows as such through this background alone.
    painter->fillRect(option.rect, CellBackground(option, index));
    painter->setPen(QApplication::palette().color(QPalette::WindowText));
    const QRect textRect = TextRect(option);
    const QString text =
        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
}

QColor TTrafficDelegate::Background(const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (IsSelected(option))
        return SelectedBackground;
    // A row without either role reads as false twice and gets the colour of a sent one.
    if (index.data(ReceivedRole).toBool())
        return QApplication::palette().color(QPalette::ToolTipBase);
    return index.data(NotSentRole).toBool() ? NotSentBackground : SentBackground;
}

QColor TNodesDelegate::AgeShade(double elapsedMs) {
    // Upper limits are inclusive: 1000 ms still gets the strongest yellow, 3000 the middle one,
    // 5000 the faintest. A negative age, from a time ahead of the clock, is white.
    if (elapsedMs < 0 || elapsedMs > 5000)
        return Qt::white;
    if (elapsedMs <= 1000)
        return QColor(255, 255, 192);
    if (elapsedMs <= 3000)
        return QColor(255, 255, 224);
    return QColor(255, 255, 245);
}

QColor TNodesDelegate::Background(const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (IsSelected(option))
        return SelectedBackground;
    const QVariant lastSeen = index.data(LastSeenRole);
    if (!lastSeen.isValid())
        return Qt::white;
    // Times are in days, and a day has 86,400,000 ms: a difference of 0.00002 is 1728 ms, the
    // middle shade. Adding 0.5 before floor rounds to the nearest millisecond, so 1000.4 still
    // counts as 1000.
    return AgeShade(std::floor((Now() - lastSeen.toDouble()) * 86400000.0 + 0.5));
}
