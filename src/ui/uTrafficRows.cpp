/*
 * Turns telegrams, gateway trace lines and debug lines into the cell texts of the traffic grids.
 * The two From functions copy a live telegram or a stored history row into a flat TTelegramRow, so
 * later rendering needs neither the telegram nor its node. Each column set pairs Titles with a
 * Text function that switches on the same column index, so a column that is added, moved or
 * removed must change in both. A column past the last one gives an empty text.
 */
#include "ui/uTrafficRows.h"

#include "core/uTypeTables.h"
#include "history/uHistoryRow.h"
#include "services/uDateText.h"
#include "services/uQtText.h"
#include "ui/uNodeTexts.h"

namespace {

QString YesNo(bool value) {
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

// The columns every traffic row begins with: its telegram's number, when it came, which way.
constexpr int StampColumns = 3;

// The default branch stands for column 2: both callers come here only for a column below
// StampColumns.
QString StampCell(int32_t msgID, TDateTime time, THistoryDirection direction, int column) {
    switch (column) {
    case 0:
        return QString::number(msgID);
    case 1:
        return GridTimestamp(time);
    default:
        return QString::fromLatin1(DirectionText(direction));
    }
}

QString TelegramNodeText(const TTelegramRow& row) {
    if (!row.HasNode)
        return {};
    return row.NodeID == 255 ? QStringLiteral("BROADCAST") : NodeText(row.NodeID, row.NodeSketch);
}

// HasSensor is asked first because SensorID starts as 0, which would pass for a real ID. 255 is
// taken out next, before SensorText could treat it as an ordinary sensor.
QString TelegramSensorText(const TTelegramRow& row) {
    if (!row.HasSensor)
        return QStringLiteral("N/A");
    if (row.SensorID == 255)
        return QStringLiteral("INTERNAL");
    return SensorText(row.SensorID, row.SensorType, row.SensorDescription);
}

// 255 leaves the cell empty. A value without a word of its own, such as 7, is printed as the
// number, so it stays visible in the grid.
QString SignText(uint8_t sign) {
    switch (sign) {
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

QString LogTypeText(const TZARLogTelegram& log) {
    return log.Command < 0 ? QStringLiteral("N/A") : TypeText(log.Command, log.MsgType);
}

} // namespace

QString TypeText(int32_t command, int32_t type) {
    return ToQString(TypeName(command, type));
}

TTelegramRow TTelegramRow::From(const TZARTelegram& telegram, THistoryDirection direction, TDateTime time) {
    TTelegramRow row;
    row.Time = time;
    row.MsgID = telegram.MsgID;
    row.Direction = direction;
    row.Ack = telegram.Ack;
    row.Command = telegram.Command;
    row.MsgType = telegram.MsgType;
    row.Payload = telegram.Payload;
    // Without a node the row keeps its defaults, so HasNode and not NodeID 0 tells that the node
    // is missing. The same holds for the sensor.
    if (const TNode* node = telegram.Node) {
        row.HasNode = true;
        row.NodeID = node->ID;
        row.NodeSketch = node->Sketch;
    }
    if (const TSensor* sensor = telegram.Sensor) {
        row.HasSensor = true;
        row.SensorID = sensor->ID;
        row.SensorType = sensor->Type;
        row.SensorDescription = sensor->Description;
    }
    return row;
}

TTelegramRow TTelegramRow::From(const THistoryRow& stored, const TNode* node) {
    TTelegramRow row;
    // The live overload takes its time as given; a history time is converted here, once, so that
    // Text can format both kinds of row alike.
    row.Time = LocalDateTime(stored.Time);
    row.Stored = true;
    row.Direction = stored.Direction;
    row.Ack = stored.Ack;
    row.Command = stored.Command;
    row.MsgType = stored.Type;
    row.Payload = stored.Payload;
    // The IDs come from the stored row itself and show even when the node is gone. Only the
    // sketch, the sensor type (0xFF) and the description then keep their defaults.
    row.HasNode = true;
    row.NodeID = stored.Node;
    row.HasSensor = true;
    row.SensorID = stored.Sensor;
    if (node) {
        row.NodeSketch = node->Sketch;
        if (const TSensor* sensor = node->FindSensor(stored.Sensor)) {
            row.SensorType = sensor->Type;
            row.SensorDescription = sensor->Description;
        }
    }
    return row;
}

QStringList TTelegramColumns::Titles() {
    return {"MsgID", "Timestamp", "Mode", "Node", "Sensor", "Type", "ACK", "Subtype", "Message"};
}

QString TTelegramColumns::Text(const TTelegramRow& row, int column) {
    // Has to come before StampCell: a stored row's MsgID is still 0 and would be printed as "0".
    if (column == 0 && row.Stored)
        return {};
    if (column < StampColumns)
        return StampCell(row.MsgID, row.Time, row.Direction, column);
    switch (column) {
    case 3:
        return TelegramNodeText(row);
    case 4:
        return TelegramSensorText(row);
    case 5:
        return ToQString(CommandName(row.Command));
    case 6:
        return YesNo(row.Ack);
    case 7:
        return TypeText(row.Command, row.MsgType);
    case 8:
        return VisibleText(row.Payload);
    default:
        return {};
    }
}

QStringList TGatewayDebugColumns::Titles() {
    return {"MsgID", "Timestamp", "Mode",   "Sender", "Last",
            "Next",  "Dest",      "Sensor", "CMD",    "CType",
            "PType", "Len",       "Sign",   "Status", "Payload [trunc.]"};
}

QString TGatewayDebugColumns::Text(const TGatewayDebugRow& row, int column) {
    const TZARLogTelegram& log = row.Log;
    // The trace line carries a read flag instead of a direction, so this grid's Mode column never
    // shows NotSent.
    if (column < StampColumns)
        return StampCell(row.MsgID, row.Time,
                         log.ReadMode ? THistoryDirection::Received : THistoryDirection::Sent, column);
    switch (column) {
    case 3:
        return QString::number(log.Sender);
    case 4:
        return QString::number(log.Last);
    case 5:
        return log.Next == -1 ? QString() : QString::number(log.Next);
    case 6:
        return log.Destination == 255 ? QStringLiteral("BC") : QString::number(log.Destination);
    case 7:
        return log.ChildID == 255 ? QStringLiteral("INTERNAL") : QString::number(log.ChildID);
    case 8:
        return ToQString(CommandName(log.Command));
    case 9:
        return LogTypeText(log);
    case 10:
        return ToQString(PayloadTypeName(log.PayloadType));
    case 11:
        return QString::number(log.Length);
    case 12:
        return SignText(log.Signed);
    case 13:
        return VisibleText(log.Status);
    case 14:
        return VisibleText(log.Payload);
    default:
        return {};
    }
}

QStringList TDebugColumns::Titles() {
    return {"Timestamp", "Type", "Message"};
}

QString TDebugColumns::Text(const TDebugRow& row, int column) {
    if (row.Blank)
        return {};
    switch (column) {
    case 0:
        return GridTimestamp(row.Time);
    case 1:
        return VisibleText(row.Category);
    case 2:
        return VisibleText(row.Text);
    default:
        return {};
    }
}

// Time is kept, but Text returns early for a blank row, so its timestamp disappears too. With
// Category empty, a search for "ERROR" rows no longer finds it.
void TDebugColumns::Blank(TDebugRow& row) {
    row.Blank = true;
    row.Category.clear();
    row.Text.clear();
}
