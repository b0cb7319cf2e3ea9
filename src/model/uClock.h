#pragma once

#include <optional>
#include <string_view>

// Date-times are days since 30 December 1899, the time of day as the fraction; 0 means never.
using TDateTime = double;

// The one clock of the program. Tests and the console tool fix it; everything else reads it.
struct TFixedTime {
    TDateTime Local = 0;
    TDateTime UTC = 0;
};

TDateTime Now();
TDateTime NowUTC();
// The local date-time of an instant given in milliseconds since 1970-01-01 00:00 UTC; a fixed
// clock keeps the distance between its two times.
TDateTime LocalDateTime(long long unixMilliseconds);
void FixClock(std::optional<TFixedTime> fixed);
void AdvanceClock(double seconds);
bool ClockFixed();

// Whole seconds since 1970-01-01 00:00:00 of a date-time, counted as though it were UTC.
long long UnixSeconds(TDateTime value);

// "YYYY-MM-DDTHH:MM:SS" with optional ".mmm", as a date-time; none when it is not such a valid time.
std::optional<TDateTime> ParseDateTime(std::string_view text);
