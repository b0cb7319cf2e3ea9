/*
 * Makes history rows from telegrams and holds the conversions of direction, payload and time that
 * storing, charting and exporting share. Times are whole UTC milliseconds here; TDateTime, which
 * counts days, is converted on the way in.
 */
#include "history/uHistoryRow.h"

#include "core/uTelegram.h"
#include "core/uTypeTables.h"
#include "model/uTextFormat.h"
#include "model/uZarnetComponents.h"

#include <charconv>
#include <chrono>
#include <cmath>

// A telegram may lack its node or its sensor; the ID is then 0.
THistoryRow HistoryRowOf(const TZARTelegram& telegram, THistoryDirection direction, int64_t time) {
    return {time,
            direction,
            telegram.Node ? telegram.Node->ID : uint8_t{0},
            telegram.Sensor ? telegram.Sensor->ID : uint8_t{0},
            telegram.Command,
            telegram.Ack,
            telegram.MsgType,
            telegram.Payload};
}

std::string_view DirectionText(THistoryDirection direction) {
    switch (direction) {
    case THistoryDirection::Received:
        return "RX";
    case THistoryDirection::NotSent:
        return "!TX";
    case THistoryDirection::Sent:
        break;
    }
    return "TX";
}

// "21.5\r" gives 21.5, while "12 V" and a payload of blanks alone give none.
std::optional<double> PayloadNumber(std::string_view payload) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!payload.empty() && blank(payload.front()))
        payload.remove_prefix(1);
    while (!payload.empty() && blank(payload.back()))
        payload.remove_suffix(1);
    // from_chars also reads "inf", "nan" and hexadecimal digits; a reading is none of these.
    if (payload.empty() || payload.find_first_not_of("0123456789.-+eE") != std::string_view::npos)
        return std::nullopt;
    double value = 0;
    const char* last = payload.data() + payload.size();
    const auto [end, error] = std::from_chars(payload.data(), last, value);
    // The end check refuses text that only starts with a number: in "1-2" the conversion stops
    // after the 1. A number too large for a double, such as 1e999, is reported as an error.
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Has to stay in step with ChartableCondition, which applies the same rule inside the database.
bool IsChartable(THistoryDirection direction, uint8_t command, uint8_t type) {
    return direction == THistoryDirection::Received &&
           (command == C_SET || (command == C_INTERNAL && type == I_BATTERY_LEVEL));
}

std::string ChartableCondition() {
    return FormatPattern("direction = 'RX' AND (command = %d OR (command = %d AND type = %d))", C_SET,
                         C_INTERNAL, I_BATTERY_LEVEL);
}

namespace {

constexpr double UnixEpochDays = 25569.0; // 1970-01-01 in days since 1899-12-30

} // namespace

// Rounds to the nearest millisecond, because a fraction of a day is seldom exact as a double and
// cutting it off could lose one. 25569.5 gives 0.5 * 86,400,000 = 43,200,000, noon on 1970-01-01.
int64_t UtcMilliseconds(TDateTime utc) {
    return static_cast<int64_t>(
        std::llround((utc - UnixEpochDays) * static_cast<double>(MillisecondsPerDay)));
}

int64_t UtcMillisecondsNow() {
    return UtcMilliseconds(NowUTC());
}

namespace {

// value as width digits, zeros in front; listings write millions of these.
void PutDigits(char* out, unsigned value, int width) {
    // Fills from the right and writes no terminator, so the separators around the digits stay: 7
    // in width 3 gives "007".
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
}

} // namespace

bool HasIsoUtcText(int64_t time) {
    constexpr int64_t First = -62'167'219'200'000; // 0000-01-01T00:00:00.000Z
    constexpr int64_t Last = 253'402'300'799'999;  // 9999-12-31T23:59:59.999Z
    return time >= First && time <= Last;
}

std::string IsoUtcText(int64_t time) {
    if (!HasIsoUtcText(time))
        return std::to_string(time);
    using namespace std::chrono;
    const sys_time<milliseconds> point{milliseconds(time)};
    // Rounds down, not toward zero, so that times before 1970 work: -1 falls on 1969-12-31 with a
    // clock of 23:59:59.999, not on 1970-01-01 with a negative one.
    const sys_days day = floor<days>(point);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{point - day};
    std::string text = "0000-00-00T00:00:00.000Z";
    // The offsets are those of the digit groups in the template. The range check above ensures a
    // year that is not negative and fits four digits.
    PutDigits(&text[0], static_cast<unsigned>(static_cast<int>(date.year())), 4);
    PutDigits(&text[5], static_cast<unsigned>(date.month()), 2);
    PutDigits(&text[8], static_cast<unsigned>(date.day()), 2);
    PutDigits(&text[11], static_cast<unsigned>(clock.hours().count()), 2);
    PutDigits(&text[14], static_cast<unsigned>(clock.minutes().count()), 2);
    PutDigits(&text[17], static_cast<unsigned>(clock.seconds().count()), 2);
    PutDigits(&text[20], static_cast<unsigned>(clock.subseconds().count()), 3);
    return text;
}

// A text of ten characters is taken as a bare date and gets midnight, so "2024-05-01Z" means the
// start of that day. Everything else is left to ParseDateTime to accept or refuse.
std::optional<int64_t> ParseIsoUtc(std::string_view text) {
    if (text.ends_with('Z'))
        text.remove_suffix(1);
    const std::string full = text.size() == 10 ? std::string(text) + "T00:00:00" : std::string(text);
    const std::optional<TDateTime> value = ParseDateTime(full);
    if (!value)
        return std::nullopt;
    return UtcMilliseconds(*value);
}
