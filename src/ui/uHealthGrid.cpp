/*
 * Shows the health of the network's nodes in a sortable table. Show gathers the nodes into Next,
 * and a later Commit swaps them into Shown, the list the views read from. A cell has a display
 * text and a separate sort key, so columns sort by value. The page puts a sorting proxy between
 * model and grid, and turns clicks on view rows back into node IDs.
 */
#include "ui/uHealthGrid.h"

#include "services/uQtText.h"
#include "ui/uCsvExport.h"
#include "ui/uMapItems.h"
#include "ui/uStringGrid.h"

#include <QHeaderView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

const std::vector<int> HealthWidths = {45, 110, 60, 90, 105, 70, 55, 55, 60, 55, 50};

// Titles, HealthWidths and the column names used in Text and SortKey must stay in the same order;
// there are eleven titles and eleven widths.
QStringList HealthTitles() {
    return {"Node", "Name",   "State",   "Last heard", "Interval", "Received",
            "Sent", "Errors", "Battery", "Parent",     "Hops"};
}

// Healthy first, then the worse the later; nodes not heard yet last.
int Severity(THealthState state) {
    switch (state) {
    case THealthState::Alive:
        return 0;
    case THealthState::Silent:
        return 1;
    case THealthState::Dead:
        return 2;
    case THealthState::Unknown:
        break;
    }
    return 3;
}

// Routed nodes by their depth, then loops, then those without a known route.
int HopsKey(const TRoute& route) {
    // A route of 3 hops gets key 3, a loop 1000 and an unknown route 2000, which keeps the groups
    // apart as long as hop counts stay below 1000.
    if (route.Kind == TRouteKind::Routed)
        return route.Hops;
    return route.Kind == TRouteKind::Loop ? 1000 : 2000;
}

// Compares IDs position by position, so the same nodes in another order count as different. Lists
// of unequal length are never equal.
bool SameNodes(const std::vector<TNodeFacts>& a, const std::vector<TNodeFacts>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TNodeFacts& x, const TNodeFacts& y) { return x.ID == y.ID; });
}

} // namespace

THealthGridModel::THealthGridModel(QObject* parent) : TGridModel(HealthTitles(), parent) {}

int THealthGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Shown.size());
}

QVariant THealthGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TNodeFacts& node = Shown[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Text(node, index.column());
    case SortKeyRole:
        return SortKey(node, index.column());
    case Qt::BackgroundRole:
        if (index.column() == State)
            return TMapStyle::HealthColour(node.Health);
        return {};
    default:
        return {};
    }
}

QString THealthGridModel::Text(const TNodeFacts& node, int column) {
    switch (column) {
    case Node:
        return QString::number(node.ID);
    case Name:
        return VisibleText(node.Sketch);
    case State:
        return HealthText(node.Health);
    case LastHeard:
        return SinceHeardText(node);
    case Interval:
        return IntervalText(node);
    case Received:
        return QString::number(node.Counts.Received);
    case Sent:
        return QString::number(node.Counts.Sent);
    case Errors:
        return QString::number(node.Counts.Errors);
    case Battery:
        return node.BatteryKnown() ? QStringLiteral("%1%").arg(node.BatteryLevel) : QString();
    case Parent:
        return node.Parent ? QString::number(*node.Parent) : QString();
    case Hops:
        return ToQString(HopsText(node.Route));
    default:
        return {};
    }
}

// Numbers stay numbers here, since as text "10" would sort before "9". An unknown battery level or
// parent becomes -1, which puts it below a real 0.
QVariant THealthGridModel::SortKey(const TNodeFacts& node, int column) {
    switch (column) {
    case Node:
        return node.ID;
    case Name:
        return VisibleText(node.Sketch);
    case State:
        return Severity(node.Health);
    case LastHeard:
        // A node without a last-heard time counts as silent the longest and comes last in
        // ascending order.
        return node.SinceHeard.value_or(std::numeric_limits<double>::max());
    case Interval:
        return node.Interval;
    case Received:
        return qulonglong(node.Counts.Received);
    case Sent:
        return qulonglong(node.Counts.Sent);
    case Errors:
        return qulonglong(node.Counts.Errors);
    case Battery:
        return node.BatteryKnown() ? int(node.BatteryLevel) : -1;
    case Parent:
        return node.Parent ? int(*node.Parent) : -1;
    case Hops:
        return HopsKey(node.Route);
    default:
        return {};
    }
}

// Only stores the facts. A second call before the batch runs replaces the first, so the views get
// just the latest state.
void THealthGridModel::Show(const TNetworkFacts& facts) {
    Next.clear();
    for (const TNodeFacts& node : facts.Nodes)
        if (HasHealth(node.ID))
            Next.push_back(node);
    // A flag rather than a test for an empty Next, because facts without nodes must still empty
    // the table.
    NextPending = true;
    ScheduleFlush();
}

// The same nodes only change their cells, so a sorted view keeps its selection; others come anew.
bool THealthGridModel::Commit() {
    if (!NextPending)
        return false;
    // After the swap below Next holds the old rows. With the flag cleared, another Flush cannot
    // swap them back in.
    NextPending = false;
    if (!SameNodes(Shown, Next)) {
        beginResetModel();
        Shown.swap(Next);
        endResetModel();
        return true;
    }
    // The row count is unchanged here, so dataChanged is enough. It is skipped for an empty table,
    // which has no last row to name.
    Shown.swap(Next);
    if (!Shown.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    return true;
}

THealthPage::THealthPage(TDebugSink log, QWidget* parent) : QWidget(parent), Log(std::move(log)) {
    setObjectName(QStringLiteral("tsHealth"));
    Model = new THealthGridModel(this);
    auto* sorted = new QSortFilterProxyModel(this);
    // Without this the proxy would compare the display texts and the keys from SortKey would go
    // unused.
    sorted->setSortRole(SortKeyRole);
    sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    sgHealth = new TStringGrid(Model, HealthWidths, this, sorted);
    sgHealth->setObjectName(QStringLiteral("sgHealth"));
    sgHealth->setItemDelegate(new TCellTipDelegate(sgHealth));
    sgHealth->horizontalHeader()->setSectionsClickable(true);
    sgHealth->setSortingEnabled(true);
    sgHealth->sortByColumn(THealthGridModel::Node, Qt::AscendingOrder);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sgHealth);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pumHealthGrid"));
    QAction* exportCsv = menu->addAction(QStringLiteral("Export CSV…"));
    exportCsv->setObjectName(QStringLiteral("miExportHealthGrid"));
    connect(exportCsv, &QAction::triggered, this,
            [this] { ExportGridCsv(*sgHealth, QStringLiteral("health.csv"), Log); });
    sgHealth->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as this grid the position is given in viewport coordinates, so the
    // viewport has to map it to the screen.
    connect(sgHealth, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint& at) { menu->popup(sgHealth->viewport()->mapToGlobal(at)); });
    connect(sgHealth, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (const std::optional<uint8_t> node = NodeOfRow(index.row()))
            emit NodeClicked(*node);
    });
    // Qt also sends clicked for the first click of a double click, so NodeClicked comes before
    // NodeActivated.
    connect(sgHealth, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const std::optional<uint8_t> node = NodeOfRow(index.row()))
            emit NodeActivated(*node);
    });
}

void THealthPage::Show(const TNetworkFacts& facts) {
    Model->Show(facts);
}

// viewRow is a row as sorted on screen, so the lookup goes through the view's model, the proxy,
// and not through Model: sorted by name, view row 0 may be model row 4. The ID is read as the sort
// key of the Node column, which is a number. A row outside the table gives nullopt.
std::optional<uint8_t> THealthPage::NodeOfRow(int viewRow) const {
    const QModelIndex cell = sgHealth->model()->index(viewRow, THealthGridModel::Node);
    if (!cell.isValid())
        return std::nullopt;
    return uint8_t(cell.data(SortKeyRole).toInt());
}
