#pragma once

#include "model/uClock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TZARTelegram;

// Which way a telegram went. NotSent: meant for the gateway, but it never reached it (RX only, a
// link that was closed or down, a write that failed).
enum class THistoryDirection : uint8_t { Received, Sent, NotSent };

// One stored telegram. IDs are those of the line: a telegram without a sensor has child 0.
struct THistoryRow {
    int64_t Time = 0; // milliseconds since 1970-01-01 00:00 UTC
    THistoryDirection Direction = THistoryDirection::Received;
    uint8_t Node = 0;
    uint8_t Sensor = 0;
    uint8_t Command = 0;
    bool Ack = false;
    uint8_t Type = 0;
    std::string Payload; // the bytes as on the line

    bool operator==(const THistoryRow&) const = default;
};

THistoryRow HistoryRowOf(const TZARTelegram& telegram, THistoryDirection direction, int64_t time);

// "RX", "TX" or "!TX", as the grids say and the database stores it.
std::string_view DirectionText(THistoryDirection direction);

// The payload as a number when it is one: a decimal number, blanks and CR around it allowed.
std::optional<double> PayloadNumber(std::string_view payload);

// The readings a chart draws: a sensor's reported values and a node's battery level.
bool IsChartable(THistoryDirection direction, uint8_t command, uint8_t type);
// The same rule as an SQL condition on the database's columns.
std::string ChartableCondition();

// One series of a chart: a sensor's readings of one command and type.
struct THistorySeriesKey {
    uint8_t Node = 0;
    uint8_t Sensor = 0;
    uint8_t Command = 0;
    uint8_t Type = 0;

    auto operator<=>(const THistorySeriesKey&) const = default;
};

// Times as the database holds them: milliseconds since 1970-01-01 00:00 UTC.
int64_t UtcMilliseconds(TDateTime utc);
int64_t UtcMillisecondsNow();
constexpr int64_t MillisecondsPerDay = 86'400'000;
// The years 0 to 9999, which ISO 8601 writes with four digits.
bool HasIsoUtcText(int64_t time);
// "YYYY-MM-DDTHH:MM:SS.mmmZ"; a time outside the years 0 to 9999 as its number of milliseconds.
std::string IsoUtcText(int64_t time);
// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS[.mmm]", an optional "Z" behind; none when it is neither.
std::optional<int64_t> ParseIsoUtc(std::string_view text);
