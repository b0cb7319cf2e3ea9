// The traffic grids: Messages, Nodes, Filter Node and Zarnet Debug.
#include "app/uDateText.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "ui/uMain.h"
#include "ui/uQtText.h"
#include "ui/uStringGrid.h"

#include <QAction>
#include <QComboBox>
#include <QTabWidget>

namespace {

// Applies to the Messages and Filter Node grids only while scrolling is on, and to Zarnet Debug at
// any time.
constexpr int TrafficGridLimit = 499; // entries while scrolling

// Null gives an empty text, and a node without a sketch name shows its ID alone.
QString NodeText(const TNode* node) {
    if (!node)
        return {};
    QString text = QString::number(node->ID);
    if (!node->Sketch.empty())
        text += QStringLiteral(" - ") + ToQString(node->Sketch);
    return text;
}

QString SensorText(const TSensor& sensor) {
    QString text = QString::number(sensor.ID);
    // Type 0xFF leaves just the ID. Otherwise the sensor's own description is preferred and the
    // type's name stands in when it is empty.
    if (sensor.Type != 0xFF)
        text += QStringLiteral(" - ") +
                ToQString(sensor.Description.empty() ? PresentationName(sensor.Type) : sensor.Description);
    return text;
}

QString TelegramNodeText(const TNode* node) {
    // ID 255 is tested first, as NodeText would show it as a plain number.
    return node && node->ID == 255 ? QStringLiteral("BROADCAST") : NodeText(node);
}

QString TelegramSensorText(const TSensor* sensor) {
    // Null must be ruled out before the ID is read.
    if (!sensor)
        return QStringLiteral("N/A");
    if (sensor->ID == 255)
        return QStringLiteral("INTERNAL");
    return SensorText(*sensor);
}

QString SignText(uint8_t sign) {
    switch (sign) {
    // 255 leaves the cell empty; values other than 0, 1 and 255 appear as their number.
    case 255:
        return {};
    case 0:
        return QStringLiteral("NO");
    case 1:
        return QStringLiteral("YES");
    default:
        return QString::number(sign);
    }
}

QString LogTypeName(const TZARLogTelegram& log) {
    // A negative command is not looked up in the type tables.
    if (log.Command < 0)
        return QStringLiteral("N/A");
    return ToQString(TypeName(log.Command, log.MsgType));
}

int SortKey(const TNode* node, const TSensor* sensor) {
    // Orders by node first, then by sensor: node 3 with sensor 255 gives 1023, just below node 4
    // with sensor 0 at 1024. This holds while sensor IDs stay within 0..255. Neither pointer may
    // be null.
    return node->ID * 256 + sensor->ID;
}

} // namespace

void TfrmMain::ShowReceivedTelegram(const TZARTelegram& telegram) {
    const bool scroll = tbScrolling->isChecked();
    // A held-back log message skips only the Messages and Nodes grids; it can still reach Filter
    // Node and Zarnet Debug, and the counters are refreshed.
    const bool heldBack =
        Settings.FilterLog && telegram.Command == C_INTERNAL && telegram.MsgType == I_LOG_MESSAGE;
    if (!heldBack) {
        AddTelegramRow(sgInput, scroll, true, telegram);
        UpdateNodesGridRow(telegram);
    }
    // Nodes are matched by ID, and a telegram without a node never passes the filter.
    if (const TNode* filter = FilterNode(); filter && telegram.Node && filter->ID == telegram.Node->ID)
        AddTelegramRow(sgFilterNode, scroll, true, telegram);
    if (pcMessages->isTabVisible(pcMessages->indexOf(tsZarnetDebug)) && telegram.LogTelegram)
        AddGatewayDebugRow(sgZarnetNode, scroll, telegram);
    UpdateCounters();
}

void TfrmMain::ShowSentTelegram(const TZARTelegram& telegram) {
    const bool scroll = tbScrolling->isChecked();
    AddTelegramRow(sgInput, scroll, false, telegram);
    if (const TNode* filter = FilterNode(); filter && telegram.Node && filter->ID == telegram.Node->ID)
        AddTelegramRow(sgFilterNode, scroll, false, telegram);
    UpdateCounters();
}

void TfrmMain::AddTelegramRow(TStringGrid* grid, bool scroll, bool received, const TZARTelegram& telegram) {
    TGridModel* model = grid->Model();
    // The nine cells must stay in the order of TelegramTitles.
    model->AppendRow({{
        QString::number(telegram.MsgID),
        GridTimestamp(Now()),
        received ? QStringLiteral("RX") : QStringLiteral("TX"),
        TelegramNodeText(telegram.Node),
        TelegramSensorText(telegram.Sensor),
        ToQString(CommandName(telegram.Command)),
        telegram.Ack ? QStringLiteral("YES") : QStringLiteral("NO"),
        ToQString(TypeName(telegram.Command, telegram.MsgType)),
        ToQString(telegram.Payload),
    }});
    // With scrolling off nothing is trimmed or selected, so the rows being read stay put and the
    // grid grows. The next row after scrolling is back on cuts it to the limit.
    if (!scroll)
        return;
    model->TrimTo(TrafficGridLimit);
    // The index is taken after trimming, which has changed the row numbers.
    grid->SetCurrentRow(model->RowCount() - 1);
}

void TfrmMain::UpdateNodesGridRow(const TZARTelegram& telegram) {
    if (!telegram.Node || !telegram.Sensor)
        return;
    TGridModel* model = sgNodes->Model();
    const auto findRow = [&] {
        for (int row = 0; row < model->RowCount(); ++row) {
            const TGridRow& candidate = model->Row(row);
            // The row's pointers are followed here, so no row may outlive its node or sensor.
            if (candidate.Node && candidate.Sensor && candidate.Node->ID == telegram.Node->ID &&
                candidate.Sensor->ID == telegram.Sensor->ID)
                return row;
        }
        return -1;
    };
    int row = findRow();
    if (row < 0) {
        const QString key = QString::number(SortKey(telegram.Node, telegram.Sensor));
        // Searching starts at the end: with keys 256 and 1024 present, a new 512 steps over 1024,
        // stops at 256 and goes in at position 1.
        int position = model->RowCount();
        // The rows are kept in key order, so a new one goes after every row not above it.
        while (position > 0 && sgNodesCompareCells(model->Cell(position - 1, 6), key) > 0)
            --position;
        TGridRow added{{}, telegram.Node, telegram.Sensor};
        // Columns 0, 1, 4 and 5 are left empty because the SetCell calls below fill them for new
        // and old rows alike. Column 6 is the hidden sort key.
        added.Cells = {{}, {}, NodeText(telegram.Node), SensorText(*telegram.Sensor), {}, {}, key};
        model->InsertRow(position, std::move(added));
        row = findRow();
    }
    model->SetCell(row, 0, QString::number(telegram.MsgID));
    // Shows when the sensor was last seen, not the current time as the other traffic grids do.
    model->SetCell(row, 1, GridTimestamp(telegram.Sensor->LastSeen));
    model->SetCell(row, 4, ToQString(TypeName(telegram.Command, telegram.MsgType)));
    model->SetCell(row, 5, ToQString(telegram.Payload));
    // The age shades of every row catch up at this repaint.
    sgNodes->viewport()->update();
}

int TfrmMain::sgNodesCompareCells(const QString& a, const QString& b) {
    bool ok = false;
    const int left = a.toInt(&ok);
    // Text that is not a number counts as 0. For IDs up to 255 the keys end at 65535, so the
    // subtraction cannot overflow.
    const int valueA = ok ? left : 0;
    const int right = b.toInt(&ok);
    return valueA - (ok ? right : 0);
}

void TfrmMain::AddGatewayDebugRow(TStringGrid* grid, bool scroll, const TZARTelegram& telegram) {
    const TZARLogTelegram& log = *telegram.LogTelegram;
    // A log text marked as not valid adds no row.
    if (!log.Valid)
        return;
    TGridModel* model = grid->Model();
    model->AppendRow({{
        QString::number(telegram.MsgID),
        GridTimestamp(Now()),
        log.ReadMode ? QStringLiteral("RX") : QStringLiteral("TX"),
        QString::number(log.Sender),
        QString::number(log.Last),
        log.Next == -1 ? QString() : QString::number(log.Next),
        log.Destination == 255 ? QStringLiteral("BC") : QString::number(log.Destination),
        log.ChildID == 255 ? QStringLiteral("INTERNAL") : QString::number(log.ChildID),
        ToQString(CommandName(log.Command)),
        LogTypeName(log),
        ToQString(PayloadTypeName(log.PayloadType)),
        QString::number(log.Length),
        SignText(log.Signed),
        ToQString(log.Status),
        ToQString(log.Payload),
    }});
    // Trimmed even with scrolling off, unlike AddTelegramRow; only the jump to the newest row
    // depends on the button.
    model->TrimTo(TrafficGridLimit);
    if (scroll)
        grid->SetCurrentRow(model->RowCount() - 1);
}

void TfrmMain::MenuItem1Click() {
    // Empties the Messages grid only; the Filter Node copies and the counters stay.
    sgInput->Model()->DeleteAllRows();
}

void TfrmMain::MenuItem4Click() {
    sgFilterNode->Model()->DeleteAllRows();
}

void TfrmMain::MenuItem11Click() {
    sgZarnetNode->Model()->DeleteAllRows();
}

void TfrmMain::miClearDebugMemoClick() {
    sgZARControllerDebug->Model()->BlankCells();
}

TNode* TfrmMain::FilterNode() const {
    // Entries hold node IDs, so an entry of a deleted node can never reach it.
    const int id = cbFilterNode->currentData().toInt();
    // The -1 of "(off)" must be caught before the cast, which would turn it into node 255.
    return id < 0 ? nullptr : Zarnet->FindNode(static_cast<uint8_t>(id));
}

void TfrmMain::AddFilterEntry(TNode* node, const QString& caption) {
    // A node already listed keeps its entry and caption unchanged.
    if (cbFilterNode->findData(node->ID) >= 0)
        return;
    int position = 1; // "(off)" stays first
    // Captions are compared as text without regard to case, so "10" comes before "2"; a new
    // caption goes after equal ones.
    while (position < cbFilterNode->count() &&
           QString::compare(cbFilterNode->itemText(position), caption, Qt::CaseInsensitive) <= 0)
        ++position;
    cbFilterNode->insertItem(position, caption, node->ID);
}
