#pragma once

#include "history/uHistoryRow.h"
#include "model/uClock.h"
#include "model/uZarnetComponents.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <string>

class TZARTelegram;

// A row of the Messages and Filter Node grids: the telegram as it was when the row was added,
// with what was known then of its node and sensor.
struct TTelegramRow {
    TDateTime Time = 0;
    int32_t MsgID = 0;
    bool Stored = false; // read back from the history, which keeps no message number
    THistoryDirection Direction = THistoryDirection::Received;
    bool HasNode = false;
    bool HasSensor = false;
    bool Ack = false;
    uint8_t NodeID = 0;
    uint8_t SensorID = 0;
    uint8_t SensorType = 0xFF;
    uint8_t Command = 0;
    uint8_t MsgType = 0;
    std::string NodeSketch;
    std::string SensorDescription;
    std::string Payload;

    static TTelegramRow From(const TZARTelegram& telegram, THistoryDirection direction, TDateTime time);
    // A telegram of the history, named as the registry's node (none when it is gone) names it now.
    static TTelegramRow From(const THistoryRow& stored, const TNode* node);
};

struct TTelegramColumns {
    using TRow = TTelegramRow;
    static QStringList Titles();
    static QString Text(const TTelegramRow& row, int column);
    static bool Received(const TTelegramRow& row) { return row.Direction == THistoryDirection::Received; }
    static bool NotSent(const TTelegramRow& row) { return row.Direction == THistoryDirection::NotSent; }
    static QVariant Node(const TTelegramRow& row) { return row.HasNode ? QVariant(row.NodeID) : QVariant(); }
    static QVariant Sensor(const TTelegramRow& row) {
        return row.HasSensor ? QVariant(row.SensorID) : QVariant();
    }
};

// A row of the Zarnet Debug grid: one decoded line of the gateway's transport trace.
struct TGatewayDebugRow {
    TDateTime Time = 0;
    int32_t MsgID = 0;
    TZARLogTelegram Log;
};

struct TGatewayDebugColumns {
    using TRow = TGatewayDebugRow;
    static QStringList Titles();
    static QString Text(const TGatewayDebugRow& row, int column);
    static bool Received(const TGatewayDebugRow& row) { return row.Log.ReadMode; }
};

// A row of the ZARController Debug grid. "Clear" blanks the rows instead of removing them.
struct TDebugRow {
    TDateTime Time = 0;
    std::string Category;
    std::string Text;
    bool Blank = false;
};

struct TDebugColumns {
    using TRow = TDebugRow;
    static QStringList Titles();
    static QString Text(const TDebugRow& row, int column);
    static void Blank(TDebugRow& row);
};

// The name of a type in the table its command selects, "N/A" for other commands.
QString TypeText(int32_t command, int32_t type);
