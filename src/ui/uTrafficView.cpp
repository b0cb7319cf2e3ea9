/*
 * Builds the tab pages with the traffic grids and routes telegrams, trace lines and debug lines to
 * the models behind them. TelegramReceived and TelegramSent decide which grids take a telegram;
 * AddTelegramRow then appends the row and KeepBound trims the model and follows the newest row.
 * Picking a filter node asks the history store for older rows, which arrive through a callback and
 * go in front of the live ones. These paths share Scrolling, FilterNodeID and the counter
 * EarlierTrafficAsked, which tells a current answer from an outdated one.
 */
#include "ui/uTrafficView.h"

#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "history/uHistoryStore.h"
#include "services/uAppSettings.h"
#include "services/uQtText.h"
#include "ui/uCsvExport.h"
#include "ui/uImageList.h"
#include "ui/uMessageFilter.h"
#include "ui/uNodeLists.h"
#include "ui/uNodesGridModel.h"
#include "ui/uSearchBar.h"
#include "ui/uStringGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// One width per column in the order of the titles: nine here for the nine of TTelegramColumns,
// fifteen for Zarnet Debug, three for the debug list. Nothing ties the lists to the titles, so
// they have to be kept in step by hand.
const std::vector<int> MessagesWidths = {50, 120, 40, 60, 100, 100, 50, 120, 172};
const std::vector<int> FilterNodeWidths = {50, 120, 50, 50, 100, 100, 50, 120, 172};
const std::vector<int> NodesWidths = {50, 120, 120, 120, 120, 299, 0};
const std::vector<int> ZarnetDebugWidths = {45, 105, 40, 45, 30, 30, 30, 45, 50, 50, 50, 30, 30, 40, 209};
const std::vector<int> DebugWidths = {150, 80, 582};

// The model is handed back through the reference because the caller keeps it for appending rows,
// while the grid only displays it. Both get the same parent, which owns them. A filter, when
// given, is the proxy between the two.
template <typename TModel>
TStringGrid* NewGrid(TModel*& model, const std::vector<int>& widths, QWidget* parent,
                     QAbstractProxyModel* filter = nullptr) {
    model = new TModel(parent);
    return new TStringGrid(model, widths, parent, filter);
}

} // namespace

// Core, Settings and Images are kept as references, so they must outlive the view. Settings are
// therefore read afresh for each telegram.
TTrafficView::TTrafficView(const TZarnet& core, const TAppSettings& settings, const TImageList& images,
                           TDebugSink log, QWidget* parent)
    : QTabWidget(parent), Core(core), Settings(settings), Images(images), Log(std::move(log)) {
    setObjectName(QStringLiteral("pcMessages"));

    // Created first because both the grid and the search bar take it: the bar sets what the grid
    // shows.
    MessagesFilter = new TMessageFilter(this);
    sgInput = NewGrid(MessagesModel, MessagesWidths, this, MessagesFilter);
    sgInput->setItemDelegate(new TTrafficDelegate(sgInput));
    tsMessages = AddPage(sgInput, "sgInput", "tsMessages", "Messages");
    SearchBar = new TSearchBar(core, *MessagesFilter, tsMessages);
    // The cast relies on AddPage giving every sheet a QVBoxLayout. Index 0 puts the bar above the
    // grid that is already there.
    static_cast<QVBoxLayout*>(tsMessages->layout())->insertWidget(0, SearchBar);
    CreateGridMenu(sgInput, "pumInputGrid", "MenuItem1", "miExportInputGrid", "messages.csv");
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // With the window context the shortcut works wherever the focus is in the window, not just
    // inside this tab widget.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &TTrafficView::FocusSearch);

    NodesModel = new TNodesGridModel(core, this);
    sgNodes = new TStringGrid(NodesModel, NodesWidths, this);
    sgNodes->setItemDelegate(new TNodesDelegate(sgNodes));
    // The sort key is hidden, so the Message column is the one that takes the remaining width.
    sgNodes->setColumnHidden(TNodesGridModel::SortColumn, true);
    sgNodes->horizontalHeader()->setStretchLastSection(false);
    sgNodes->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    // The other grids get a menu from CreateGridMenu. Here only the policy is set: a right click
    // emits customContextMenuRequested, and this class does not answer it itself.
    sgNodes->setContextMenuPolicy(Qt::CustomContextMenu);
    // The age shades of every row catch up whenever a row changes.
    connect(NodesModel, &TGridModel::Changed, sgNodes->viewport(), qOverload<>(&QWidget::update));
    tsNodes = AddPage(sgNodes, "sgNodes", "tsNodes", "Nodes");

    sgFilterNode = NewGrid(FilterNodeModel, FilterNodeWidths, this);
    sgFilterNode->setItemDelegate(new TTrafficDelegate(sgFilterNode));
    tsFilterNode = AddPage(sgFilterNode, "sgFilterNode", "tsFilterNode", "Filter Node");
    CreateFilterPanel(tsFilterNode);
    CreateGridMenu(sgFilterNode, "pumFilterGrid", "MenuItem4", "miExportFilterGrid", "filter-node.csv");

    sgZarnetNode = NewGrid(ZarnetDebugModel, ZarnetDebugWidths, this);
    sgZarnetNode->setItemDelegate(new TTrafficDelegate(sgZarnetNode));
    tsZarnetDebug = AddPage(sgZarnetNode, "sgZarnetNode", "tsZarnetDebug", "Zarnet Debug");
    CreateGridMenu(sgZarnetNode, "pumZarnetDebug", "MenuItem11", "miExportZarnetDebug", "zarnet-debug.csv");

    sgZARControllerDebug = NewGrid(DebugModel, DebugWidths, this);
    sgZARControllerDebug->setItemDelegate(new TCellTipDelegate(sgZARControllerDebug));
    sgZARControllerDebug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tsDebug = AddPage(sgZARControllerDebug, "sgZARControllerDebug", "tsDebug", "ZARController Debug");
    CreateGridMenu(sgZARControllerDebug, "pumZARControllerDebug", "miClearDebugMemo", "miExportDebug",
                   "zarcontroller-debug.csv");
    // Hidden until the settings say otherwise: an error of the start-up is then one the user has
    // not seen.
    SetDebugTabVisible(false);
    SetZarnetDebugTabVisible(false);
    // Connected only after the pages exist: the first addTab already makes its page current and
    // emits currentChanged, at a time when tsDebug is not yet set.
    connect(this, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == indexOf(tsDebug))
            emit DebugListOpened();
    });

    // Without tracking, these two grids move when the slider is released and not at every step of
    // the drag.
    for (TStringGrid* grid : {sgNodes, sgZARControllerDebug})
        grid->verticalScrollBar()->setTracking(false);
}

// Pages appear in the order of these calls. The returned sheet is what indexOf and
// setCurrentWidget need later, since the tab holds the sheet and not the grid.
QWidget* TTrafficView::AddPage(TStringGrid* grid, const char* gridName, const char* pageName,
                               const QString& caption) {
    grid->setObjectName(QLatin1String(gridName));
    auto* sheet = new QWidget(this);
    sheet->setObjectName(QLatin1String(pageName));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    addTab(sheet, caption);
    return sheet;
}

// The shell binds "Clear" to its handler by the item's name.
void TTrafficView::CreateGridMenu(TStringGrid* grid, const char* menuName, const char* clearName,
                                  const char* exportName, const QString& csvName) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QLatin1String(menuName));
    QAction* clear = menu->addAction(Images.Icon(20), "Clear");
    clear->setObjectName(QLatin1String(clearName));
    QAction* exportCsv = menu->addAction(QStringLiteral("Export CSV…"));
    exportCsv->setObjectName(QLatin1String(exportName));
    // The name is captured by value: the parameter is a reference and may be gone when the action
    // is triggered.
    connect(exportCsv, &QAction::triggered, this, [this, grid, csvName] { ExportCsv(grid, csvName); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in viewport coordinates, so the viewport has to map it;
    // mapping through the grid would shift the menu by the size of the headers.
    connect(grid, &QWidget::customContextMenuRequested, menu,
            [grid, menu](const QPoint& position) { menu->popup(grid->viewport()->mapToGlobal(position)); });
}

void TTrafficView::CreateFilterPanel(QWidget* page) {
    auto* filterPanel = new QWidget(page);
    filterPanel->setFixedHeight(56);
    auto* filterLayout = new QHBoxLayout(filterPanel);
    filterLayout->setContentsMargins(8, 0, 8, 0);
    filterLayout->addWidget(new QLabel("Node", filterPanel));
    cbFilterNode = new QComboBox(filterPanel);
    cbFilterNode->setObjectName(QStringLiteral("cbFilterNode"));
    cbFilterNode->setFixedWidth(232);
    cbFilterNode->addItem("(off)", -1);
    filterLayout->addWidget(cbFilterNode);
    filterLayout->addStretch();
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, filterPanel);
    // Connected after "(off)" is added, because the first item of an empty combo box becomes
    // current and would already call FilterNodeChosen.
    connect(cbFilterNode, &QComboBox::currentIndexChanged, this, &TTrafficView::FilterNodeChosen);
}

// With a history the grid shows the node's traffic from before it was picked as well.
void TTrafficView::FilterNodeChosen() {
    FilterNodeID = cbFilterNode->currentData().toInt();
    // Counted for every pick, "(off)" included, so that an answer still on its way for the
    // previous node is dropped. Without an active history the grid is not cleared and keeps its
    // rows.
    ++EarlierTrafficAsked;
    if (FilterNodeID >= 0 && History && History->Active())
        ShowEarlierTraffic(static_cast<uint8_t>(FilterNodeID));
}

// The store answers with every row it was handed before the question; what comes meanwhile
// joins the grid as usual, after them.
void TTrafficView::ShowEarlierTraffic(uint8_t nodeID) {
    // Cleared before the question goes out, so that when the answer comes the grid holds just the
    // rows added since.
    FilterNodeModel->Clear();
    // The callback compares this copy with the member. If one node is picked at count 1 and
    // another at count 2 before the first answer arrives, that answer finds 1 against 2 and is
    // ignored.
    const int asked = EarlierTrafficAsked;
    History->ReadNewestRows(nodeID, Scrolling ? FollowingLimit : ReadingLimit, this,
                            [this, asked, nodeID](std::vector<THistoryRow> rows, const std::string& error) {
                                if (asked == EarlierTrafficAsked)
                                    EarlierTrafficRead(nodeID, std::move(rows), error);
                            });
}

void TTrafficView::EarlierTrafficRead(uint8_t nodeID, std::vector<THistoryRow> rows,
                                      const std::string& error) {
    // After a failed read the grid keeps the live rows that have come since it was cleared.
    if (!error.empty()) {
        Log("ERROR", "Could not read the earlier traffic of node " + std::to_string(nodeID) + ": " + error);
        return;
    }
    // Looked up when the answer arrives, as the node may have been deleted meanwhile. From accepts
    // null and then leaves the names empty.
    const TNode* node = Core.FindNode(nodeID);
    std::vector<TTelegramRow> earlier;
    earlier.reserve(rows.size());
    for (const THistoryRow& row : rows)
        earlier.push_back(TTelegramRow::From(row, node));
    // The answer may fill the limit by itself: 499 stored rows and 3 live ones make 502, so the
    // bound is applied again and brings them back to 499.
    FilterNodeModel->Prepend(std::move(earlier));
    KeepBound(TTelegramGrid::FilterNode, Scrolling);
}

void TTrafficView::TelegramReceived(const TZARTelegram& telegram, TDateTime time) {
    // FilterLog keeps log messages out of the Messages and Nodes grids only. The Filter Node and
    // Zarnet Debug grids are decided separately below and still take them.
    const bool heldBack =
        Settings.FilterLog && telegram.Command == C_INTERNAL && telegram.MsgType == I_LOG_MESSAGE;
    if (!heldBack) {
        AddTelegramRow(TTelegramGrid::Messages, Scrolling, THistoryDirection::Received, telegram, time);
        UpdateNodesGridRow(telegram);
    }
    if (IsFilterNode(telegram.Node))
        AddTelegramRow(TTelegramGrid::FilterNode, Scrolling, THistoryDirection::Received, telegram, time);
    // Trace lines are not collected while their tab is hidden. The test of LogTelegram is needed
    // here because AddGatewayDebugRow dereferences it unchecked.
    if (ZarnetDebugTabVisible() && telegram.LogTelegram)
        AddGatewayDebugRow(Scrolling, telegram, time);
}

// A line that never reached the gateway is not shown as sent.
void TTrafficView::TelegramSent(const TZARTelegram& telegram, TDateTime time, bool written) {
    // Sent telegrams bypass the FilterLog setting and do not touch the Nodes grid, which is
    // updated from received ones.
    const THistoryDirection direction = written ? THistoryDirection::Sent : THistoryDirection::NotSent;
    AddTelegramRow(TTelegramGrid::Messages, Scrolling, direction, telegram, time);
    if (IsFilterNode(telegram.Node))
        AddTelegramRow(TTelegramGrid::FilterNode, Scrolling, direction, telegram, time);
}

// Entries hold node IDs, and a deleted node's entry goes with it; the node must still exist.
bool TTrafficView::IsFilterNode(const TNode* node) const {
    return node && FilterNodeID >= 0 && node->ID == FilterNodeID && Core.FindNode(node->ID);
}

void TTrafficView::AddTelegramRow(TTelegramGrid grid, bool scroll, THistoryDirection direction,
                                  const TZARTelegram& telegram, TDateTime time) {
    // Appended before the bound is applied, because KeepBound makes the last row current and that
    // has to be the new one.
    Model(grid)->Append(TTelegramRow::From(telegram, direction, time));
    KeepBound(grid, scroll);
}

// A reader who has stopped the grids keeps the rows before him, up to a bound.
void TTrafficView::KeepBound(TTelegramGrid grid, bool scroll) {
    // When not following, nothing is removed up to 100,000 rows. Row 100,001 cuts the model to
    // 99,000, and the next cut comes 1,001 rows later. The trim precedes SetCurrentRow because it
    // changes the row numbers.
    TTelegramModel* model = Model(grid);
    if (scroll)
        model->TrimTo(FollowingLimit);
    else if (model->Count() > ReadingLimit)
        model->TrimTo(ReadingLimit - ReadingTrim);
    if (scroll)
        Grid(grid)->SetCurrentRow(model->Count() - 1);
}

void TTrafficView::UpdateNodesGridRow(const TZARTelegram& telegram) {
    NodesModel->ShowTelegram(telegram);
}

void TTrafficView::AddGatewayDebugRow(bool scroll, const TZARTelegram& telegram, TDateTime time) {
    const TZARLogTelegram& log = *telegram.LogTelegram;
    if (!log.Valid)
        return;
    ZarnetDebugModel->Append({time, telegram.MsgID, log});
    // Bounded to 499 rows even when scrolling is off, unlike the telegram grids, which then keep
    // far more.
    ZarnetDebugModel->TrimTo(FollowingLimit);
    if (scroll)
        sgZarnetNode->SetCurrentRow(ZarnetDebugModel->Count() - 1);
}

void TTrafficView::AddDebugRow(const std::string& category, const std::string& text, TDateTime time) {
    const bool hidden = !DebugTabVisible();
    if (hidden && category == "ERROR")
        emit UnseenError(VisibleText(text));
    // A user who has scrolled up to read keeps his place.
    const bool follow = sgZARControllerDebug->FollowsTheEnd();
    // Trimming to 499 first makes room, so the list holds at most 500 with the new line. The
    // follow flag is read before both calls because they change where the end is.
    DebugModel->TrimTo(DebugLimit - 1);
    DebugModel->Append({time, category, text});
    if (follow)
        sgZARControllerDebug->SetCurrentRow(DebugModel->Count() - 1);
}

// Only the Nodes grid is renamed. Telegram rows hold a copy of the sketch from when they were made
// and keep it.
void TTrafficView::RenameNodeRows(const TNode& node) {
    NodesModel->RenameNode(node);
}

void TTrafficView::RenameSensorRows(uint8_t nodeID, const TSensor& sensor) {
    NodesModel->RenameSensor(nodeID, sensor);
}

void TTrafficView::RemoveNodeRows(uint8_t nodeID) {
    NodesModel->RemoveNode(nodeID);
}

void TTrafficView::RemoveSensorRows(uint8_t nodeID, uint8_t sensorID) {
    NodesModel->RemoveSensor(nodeID, sensorID);
}

std::optional<TNodeSensorIDs> TTrafficView::SelectedNodesRow() const {
    return NodesRowAt(sgNodes->TopSelectedRow());
}

// The range check protects Entry: with 4 rows, both -1 and 4 give nullopt. The result holds IDs
// and no reference to the row, so it stays usable after the row is gone.
std::optional<TNodeSensorIDs> TTrafficView::NodesRowAt(int row) const {
    if (row < 0 || row >= NodesModel->rowCount())
        return std::nullopt;
    const TNodesRow& entry = NodesModel->Entry(row);
    return TNodeSensorIDs{entry.NodeID, entry.SensorID};
}

// The filter box and the search bar keep separate node lists; adding and removing through this
// pair of methods keeps them in step.
void TTrafficView::AddFilterEntry(uint8_t nodeID, const QString& caption) {
    AddNodeEntry(*cbFilterNode, nodeID, caption);
    SearchBar->AddNode(nodeID, caption);
}

void TTrafficView::RemoveFilterEntry(uint8_t nodeID) {
    RemoveNodeEntry(*cbFilterNode, nodeID);
    SearchBar->RemoveNode(nodeID);
}

void TTrafficView::FocusSearch() {
    // The page comes to the front first, so that the search field is visible when it gets the
    // focus.
    setCurrentWidget(tsMessages);
    SearchBar->FocusSearch();
}

void TTrafficView::ExportCsv(TStringGrid* grid, const QString& suggestedName) {
    ExportGridCsv(*grid, suggestedName, Log);
}

void TTrafficView::ExportNodesCsv() {
    ExportCsv(sgNodes, QStringLiteral("nodes.csv"));
}

// The one table that ties a grid to its member of TGridColumnWidths. Reading and setting the
// widths both loop over it, so a grid added here takes part in both.
std::vector<std::pair<TStringGrid*, std::vector<int> TGridColumnWidths::*>>
TTrafficView::ColumnGrids() const {
    return {{sgInput, &TGridColumnWidths::Messages},
            {sgNodes, &TGridColumnWidths::Nodes},
            {sgFilterNode, &TGridColumnWidths::FilterNode},
            {sgZarnetNode, &TGridColumnWidths::ZarnetDebug},
            {sgZARControllerDebug, &TGridColumnWidths::Debug}};
}

TGridColumnWidths TTrafficView::ColumnWidths() const {
    TGridColumnWidths widths;
    for (const auto& [grid, entry] : ColumnGrids())
        widths.*entry = grid->ColumnWidths();
    return widths;
}

void TTrafficView::SetColumnWidths(const TGridColumnWidths& widths) {
    for (const auto& [grid, entry] : ColumnGrids())
        grid->SetColumnWidths(widths.*entry);
}

void TTrafficView::MenuItem1Click() {
    MessagesModel->Clear();
}

// FilterNodeID is left as it is, so new telegrams of the chosen node go on filling the emptied
// grid.
void TTrafficView::MenuItem4Click() {
    FilterNodeModel->Clear();
}

void TTrafficView::MenuItem11Click() {
    ZarnetDebugModel->Clear();
}

// The blanked rows still count toward DebugLimit and go as newer lines push them out.
void TTrafficView::miClearDebugMemoClick() {
    DebugModel->BlankAll();
}

// The index is looked up each time, because AddViewPage inserts pages before this one and shifts
// it.
bool TTrafficView::DebugTabVisible() const {
    return isTabVisible(indexOf(tsDebug));
}

void TTrafficView::SetDebugTabVisible(bool visible) {
    setTabVisible(indexOf(tsDebug), visible);
}

// DebugTabSetting starts empty, which differs from both true and false, so the first call is
// always applied. After that a repeated value changes nothing, even if the tab was shown by other
// means.
void TTrafficView::FollowDebugTabSetting(bool shown) {
    if (std::exchange(DebugTabSetting, shown) != shown)
        SetDebugTabVisible(shown);
}

// The user asked to see the newest error.
void TTrafficView::ShowDebugList() {
    SetDebugTabVisible(true);
    setCurrentWidget(tsDebug);
    // Walks back from the newest line: with INFO, ERROR, INFO it goes from row 2 to row 1 and
    // stops. Without any ERROR it ends at row 0, and for an empty list the entry is -1.
    int entry = DebugModel->Count() - 1;
    while (entry > 0 && DebugModel->Entry(entry).Category != "ERROR")
        --entry;
    sgZARControllerDebug->ShowRow(entry);
}

bool TTrafficView::ZarnetDebugTabVisible() const {
    return isTabVisible(indexOf(tsZarnetDebug));
}

void TTrafficView::SetZarnetDebugTabVisible(bool visible) {
    setTabVisible(indexOf(tsZarnetDebug), visible);
}

void TTrafficView::ShowMessagesPage() {
    setCurrentWidget(tsMessages);
}

// Inserting at the position of the Zarnet Debug page pushes that page along, so several added
// pages stand in the order of their calls: the first at index 3, the second at 4.
void TTrafficView::AddViewPage(QWidget* page, const QString& caption) {
    insertTab(indexOf(tsZarnetDebug), page, caption);
}

// Has to pair up with Model below: KeepBound trims the one and moves the current row of the other.
TStringGrid* TTrafficView::Grid(TTelegramGrid grid) const {
    return grid == TTelegramGrid::Messages ? sgInput : sgFilterNode;
}

TTelegramModel* TTrafficView::Model(TTelegramGrid grid) const {
    return grid == TTelegramGrid::Messages ? MessagesModel : FilterNodeModel;
}
