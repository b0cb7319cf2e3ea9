#include "ui/uTrafficView.h"

#include "app/uAppSettings.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "ui/uImageList.h"
#include "ui/uNodesGridModel.h"
#include "ui/uStringGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const std::vector<int> MessagesWidths = {50, 120, 40, 60, 100, 100, 50, 120, 172};
const std::vector<int> FilterNodeWidths = {50, 120, 50, 50, 100, 100, 50, 120, 172};
const std::vector<int> NodesWidths = {50, 120, 120, 120, 120, 299, 0};
const std::vector<int> ZarnetDebugWidths = {45, 105, 40, 45, 30, 30, 30, 45, 50, 50, 50, 30, 30, 40, 209};
const std::vector<int> DebugWidths = {150, 80, 582};

template <typename TModel>
TStringGrid* NewGrid(TModel*& model, const std::vector<int>& widths, QWidget* parent) {
    model = new TModel(parent);
    return new TStringGrid(model, widths, parent);
}

} // namespace

TTrafficView::TTrafficView(const TZarnet& core, const TAppSettings& settings, const TImageList& images,
                           QWidget* parent)
    : QTabWidget(parent), Core(core), Settings(settings), Images(images) {
    setObjectName(QStringLiteral("pcMessages"));

    sgInput = NewGrid(MessagesModel, MessagesWidths, this);
    sgInput->setItemDelegate(new TTrafficDelegate(sgInput));
    tsMessages = AddPage(sgInput, "sgInput", "tsMessages", "Messages");
    CreateClearMenu(sgInput, "pumInputGrid", "MenuItem1");

    NodesModel = new TNodesGridModel(core, this);
    sgNodes = new TStringGrid(NodesModel, NodesWidths, this);
    sgNodes->setItemDelegate(new TNodesDelegate(sgNodes));
    // The sort key is hidden, so the Message column is the one that takes the remaining width.
    sgNodes->setColumnHidden(TNodesGridModel::SortColumn, true);
    sgNodes->horizontalHeader()->setStretchLastSection(false);
    sgNodes->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    sgNodes->setContextMenuPolicy(Qt::CustomContextMenu);
    // The age shades of every row catch up whenever a row changes.
    connect(NodesModel, &TGridModel::Changed, sgNodes->viewport(), qOverload<>(&QWidget::update));
    tsNodes = AddPage(sgNodes, "sgNodes", "tsNodes", "Nodes");

    sgFilterNode = NewGrid(FilterNodeModel, FilterNodeWidths, this);
    sgFilterNode->setItemDelegate(new TTrafficDelegate(sgFilterNode));
    tsFilterNode = AddPage(sgFilterNode, "sgFilterNode", "tsFilterNode", "Filter Node");
    CreateFilterPanel(tsFilterNode);
    CreateClearMenu(sgFilterNode, "pumFilterGrid", "MenuItem4");

    sgZarnetNode = NewGrid(ZarnetDebugModel, ZarnetDebugWidths, this);
    sgZarnetNode->setItemDelegate(new TTrafficDelegate(sgZarnetNode));
    tsZarnetDebug = AddPage(sgZarnetNode, "sgZarnetNode", "tsZarnetDebug", "Zarnet Debug");
    CreateClearMenu(sgZarnetNode, "pumZarnetDebug", "MenuItem11");

    sgZARControllerDebug = NewGrid(DebugModel, DebugWidths, this);
    sgZARControllerDebug->setItemDelegate(new TCellTipDelegate(sgZARControllerDebug));
    sgZARControllerDebug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tsDebug = AddPage(sgZARControllerDebug, "sgZARControllerDebug", "tsDebug", "ZARController Debug");
    CreateClearMenu(sgZARControllerDebug, "pumZARControllerDebug", "miClearDebugMemo");
    // The debug tab collects the start-up lines (version, settings file) until the settings
    // say whether it shows; the Zarnet debug tab has nothing to collect before then.
    SetZarnetDebugTabVisible(false);

    for (TStringGrid* grid : {sgNodes, sgZARControllerDebug})
        grid->verticalScrollBar()->setTracking(false);
}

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

// The shell binds the item to its handler by the item's name.
void TTrafficView::CreateClearMenu(TStringGrid* grid, const char* menuName, const char* itemName) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QLatin1String(menuName));
    QAction* clear = menu->addAction(Images.Icon(20), "Clear");
    clear->setObjectName(QLatin1String(itemName));
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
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
    connect(cbFilterNode, &QComboBox::currentIndexChanged, this,
            [this] { FilterNodeID = cbFilterNode->currentData().toInt(); });
}

void TTrafficView::TelegramReceived(const TZARTelegram& telegram, TDateTime time) {
    const bool heldBack =
        Settings.FilterLog && telegram.Command == C_INTERNAL && telegram.MsgType == I_LOG_MESSAGE;
    if (!heldBack) {
        AddTelegramRow(TTelegramGrid::Messages, Scrolling, true, telegram, time);
        UpdateNodesGridRow(telegram);
    }
    if (IsFilterNode(telegram.Node))
        AddTelegramRow(TTelegramGrid::FilterNode, Scrolling, true, telegram, time);
    if (ZarnetDebugTabVisible() && telegram.LogTelegram)
        AddGatewayDebugRow(Scrolling, telegram, time);
}

void TTrafficView::TelegramSent(const TZARTelegram& telegram, TDateTime time) {
    AddTelegramRow(TTelegramGrid::Messages, Scrolling, false, telegram, time);
    if (IsFilterNode(telegram.Node))
        AddTelegramRow(TTelegramGrid::FilterNode, Scrolling, false, telegram, time);
}

// Entries hold node IDs, and a deleted node's entry goes with it; the node must still exist.
bool TTrafficView::IsFilterNode(const TNode* node) const {
    return node && FilterNodeID >= 0 && node->ID == FilterNodeID && Core.FindNode(node->ID);
}

void TTrafficView::AddTelegramRow(TTelegramGrid grid, bool scroll, bool received,
                                  const TZARTelegram& telegram, TDateTime time) {
    TTelegramModel* model = Model(grid);
    model->Append(TTelegramRow::From(telegram, received, time));
    // A reader who has stopped the grids keeps the rows before him, up to a bound.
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
    ZarnetDebugModel->TrimTo(FollowingLimit);
    if (scroll)
        sgZarnetNode->SetCurrentRow(ZarnetDebugModel->Count() - 1);
}

void TTrafficView::AddDebugRow(const std::string& category, const std::string& text, TDateTime time) {
    if (!DebugTabVisible())
        return;
    // A user who has scrolled up to read keeps his place.
    const bool follow = sgZARControllerDebug->FollowsTheEnd();
    DebugModel->TrimTo(DebugLimit - 1);
    DebugModel->Append({time, category, text});
    if (follow)
        sgZARControllerDebug->SetCurrentRow(DebugModel->Count() - 1);
}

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
    const int row = sgNodes->TopSelectedRow();
    if (row < 0)
        return std::nullopt;
    const TNodesRow& entry = NodesModel->Entry(row);
    return TNodeSensorIDs{entry.NodeID, entry.SensorID};
}

void TTrafficView::AddFilterEntry(uint8_t nodeID, const QString& caption) {
    if (cbFilterNode->findData(nodeID) >= 0)
        return;
    int position = 1; // "(off)" stays first
    while (position < cbFilterNode->count() && cbFilterNode->itemData(position).toInt() < nodeID)
        ++position;
    cbFilterNode->insertItem(position, caption, nodeID);
}

void TTrafficView::RemoveFilterEntry(uint8_t nodeID) {
    const int entry = cbFilterNode->findData(nodeID);
    if (entry <= 0)
        return;
    if (cbFilterNode->currentIndex() == entry)
        cbFilterNode->setCurrentIndex(0);
    cbFilterNode->removeItem(entry);
}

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

void TTrafficView::MenuItem4Click() {
    FilterNodeModel->Clear();
}

void TTrafficView::MenuItem11Click() {
    ZarnetDebugModel->Clear();
}

void TTrafficView::miClearDebugMemoClick() {
    DebugModel->BlankAll();
}

bool TTrafficView::DebugTabVisible() const {
    return isTabVisible(indexOf(tsDebug));
}

void TTrafficView::SetDebugTabVisible(bool visible) {
    setTabVisible(indexOf(tsDebug), visible);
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

TStringGrid* TTrafficView::Grid(TTelegramGrid grid) const {
    return grid == TTelegramGrid::Messages ? sgInput : sgFilterNode;
}

TTelegramModel* TTrafficView::Model(TTelegramGrid grid) const {
    return grid == TTelegramGrid::Messages ? MessagesModel : FilterNodeModel;
}
