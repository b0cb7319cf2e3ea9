/*
 * Holds the rows of a text grid, shows them in a table view and paints their cells in colours that
 * depend on the row. Changes go through the model's methods, whose signals reach the view and also
 * ScheduleRefresh, which decides whether to show them at once or to hold painting back until a
 * timer fires. A requested current row waits in PendingCurrentRow and is applied by Refresh. The
 * delegates read the model directly to choose a background, so they work only on a view whose
 * model is a TGridModel.
 */
#include "ui/uStringGrid.h"

#include "model/uZarnetComponents.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

// The number of titles fixes the number of columns for the model's whole life.
TGridModel::TGridModel(const QStringList& titles, QObject* parent)
    : QAbstractTableModel(parent), Titles(titles) {}

// A valid parent means a cell, and cells have no children in a flat table.
int TGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Titles.size());
}

namespace {

// Payloads may carry control bytes, which no font draws: they show as \xNN.
QString Visible(const QString& text) {
    // Line feed, code 10, becomes \x0A: the hex digit is padded to two places and put in upper
    // case, while the x stays lower case because toUpper applies to the number alone.
    const auto isControl = [](QChar c) { return c.unicode() < 0x20; };
    // Text without control characters, the usual case for a caption or number, is returned without
    // building a new string.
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

} // namespace

// Escaping happens only here, on the way to the screen; Cell returns the stored text, which is
// what comparisons should use. Other roles give an empty value, which leaves the view to its
// defaults.
QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return Visible(Cell(index.row(), index.column()));
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= Titles.size())
        return {};
    return Titles[section];
}

// A column past the row's cells reads as empty, but the row itself must exist.
QString TGridModel::Cell(int row, int column) const {
    const std::vector<QString>& cells = Row(row).Cells;
    return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : QString();
}

// Row and column must both exist. Writing the same text again emits nothing, so it costs no
// repaint and does not count towards a burst.
void TGridModel::SetCell(int row, int column, const QString& text) {
    std::vector<QString>& cells = Rows[static_cast<size_t>(row)].Cells;
    if (cells[static_cast<size_t>(column)] == text)
        return;
    cells[static_cast<size_t>(column)] = text;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

int TGridModel::AppendRow(TGridRow row) {
    return InsertRow(RowCount(), std::move(row));
}

int TGridModel::InsertRow(int position, TGridRow row) {
    // Gives every row exactly one cell per title, which SetCell relies on: missing cells become
    // empty and surplus ones are dropped.
    row.Cells.resize(static_cast<size_t>(Titles.size()));
    // The view must be told before and after the change, with the rows altered in between;
    // position may run from 0 to RowCount, the latter meaning append.
    beginInsertRows(QModelIndex(), position, position);
    Rows.insert(Rows.begin() + position, std::move(row));
    endInsertRows();
    return position;
}

void TGridModel::DeleteRow(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    Rows.erase(Rows.begin() + row);
    endRemoveRows();
}

void TGridModel::TrimTo(int count) {
    const int excess = RowCount() - count;
    if (excess <= 0)
        return;
    // The last row is inclusive: with 1005 rows and a count of 1000, rows 0 to 4 go. The early
    // return above keeps an empty range from reaching this call.
    beginRemoveRows(QModelIndex(), 0, excess - 1);
    // Erasing at the front of a deque does not shift the rows that stay.
    Rows.erase(Rows.begin(), Rows.begin() + excess);
    endRemoveRows();
}

void TGridModel::DeleteAllRows() {
    TrimTo(0);
}

void TGridModel::BlankCells() {
    if (Rows.empty())
        return;
    for (TGridRow& row : Rows)
        for (QString& cell : row.Cells)
            cell.clear();
    // One signal covers the whole area, where SetCell would send one for each cell. It needs a
    // last row, hence the check for an empty grid.
    emit dataChanged(index(0, 0), index(RowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

TStringGrid::TStringGrid(const QStringList& titles, const std::vector<int>& widths, QWidget* parent)
    : QTableView(parent), GridModel(new TGridModel(titles, this)) {
    setModel(GridModel);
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
    // The last column fills the remaining width, whatever its entry in widths says.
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
    connect(GridModel, &QAbstractItemModel::rowsInserted, this, &TStringGrid::ScheduleRefresh);
    connect(GridModel, &QAbstractItemModel::rowsRemoved, this, &TStringGrid::ScheduleRefresh);
    connect(GridModel, &QAbstractItemModel::dataChanged, this, &TStringGrid::ScheduleRefresh);
}

// With 40 ms and 8 changes, the first eight changes of a window refresh at once. The ninth
// switches painting off and starts the timer, and further changes return at the first check until
// the timer calls Refresh.
void TStringGrid::ScheduleRefresh() {
    if (RefreshTimer.isActive())
        return;
    // Only a burst is held back: a grid that changes now and then shows each change at once,
    // and a picture taken of it shows what it holds.
    if (!BurstWindow.isValid() || BurstWindow.hasExpired(RefreshMilliseconds)) {
        BurstWindow.start();
        ChangesInWindow = 0;
    }
    if (++ChangesInWindow <= ImmediateChanges) {
        Refresh();
        return;
    }
    setUpdatesEnabled(false);
    RefreshTimer.start();
}

// Painting has to come back on before anything else, since the early returns below would otherwise
// leave the grid frozen.
void TStringGrid::Refresh() {
    setUpdatesEnabled(true);
    if (PendingCurrentRow < 0)
        return;
    // Rows may have been removed since the request: row 120 in a grid of 100 becomes row 99. In an
    // empty grid the result is -1, which gives an invalid index and no selection.
    const QModelIndex target = GridModel->index(std::min(PendingCurrentRow, GridModel->RowCount() - 1), 0);
    // Cleared before the selection changes, so a new request made in response to that change is
    // not lost.
    PendingCurrentRow = -1;
    if (!target.isValid())
        return;
    selectionModel()->setCurrentIndex(target,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

// A later request replaces one still waiting, so a burst of appended rows scrolls once, to the
// last row asked for.
void TStringGrid::SetCurrentRow(int row) {
    PendingCurrentRow = row;
    ScheduleRefresh();
}

int TStringGrid::CurrentRow() const {
    return PendingCurrentRow >= 0 ? PendingCurrentRow : currentIndex().row();
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    // The base class finishes its own handling first, so a receiver of Click sees the grid after
    // it.
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit Click();
}

// The selected rows come in no promised order, so the smallest is searched for: 7, 3, 5 gives 3.
int TStringGrid::TopSelectedRow() const {
    int top = -1;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (top < 0 || index.row() < top)
            top = index.row();
    return top;
}

namespace {

const QColor SelectedBackground(51, 153, 255);
const QColor SentBackground(166, 202, 240);

bool IsSelected(const QStyleOptionViewItem& option) {
    return option.state & QStyle::State_Selected;
}

} // namespace

// The base class is not called, so no style decoration or focus frame is drawn. The text comes
// through data and so has its control characters escaped; it is cut with an ellipsis to the cell's
// width less the 2 pixel inset.
void TGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->fillRect(option.rect, CellBackground(option, index));
    painter->setPen(QApplication::palette().color(QPalette::WindowText));
    const QRect textRect = option.rect.adjusted(2, 2, 0, 0);
    const QString text =
        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
}

// Selection wins over direction. Any text in column 2 other than exactly RX counts as sent.
QColor TTrafficDelegate::Background(const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (IsSelected(option))
        return SelectedBackground;
    const auto* model = static_cast<const TGridModel*>(index.model());
    if (model->Cell(index.row(), 2) == QLatin1String("RX"))
        return QApplication::palette().color(QPalette::ToolTipBase);
    return SentBackground;
}

// The limits belong to the stronger shade: 1000 ms still gets the deepest yellow, 1001 to 3000 the
// middle one, up to 5000 the faintest. A negative age, from a time ahead of the clock, is white.
QColor TNodesDelegate::AgeShade(double elapsedMs) {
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
    const TSensor* sensor = static_cast<const TGridModel*>(index.model())->Row(index.row()).Sensor;
    if (!sensor)
        return Qt::white;
    // Times are in days, so the difference is scaled by the milliseconds in a day and rounded:
    // 0.00002 days is 1728 ms, the middle shade. The age is taken while painting, so a shade fades
    // only when the cell is painted again.
    return AgeShade(std::floor((Now() - sensor->LastSeen) * 86400000.0 + 0.5));
}
