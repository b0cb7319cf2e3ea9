/*
 * Keeps times as day counts since 1899-12-30 and turns the system clock's Unix milliseconds into
 * them, so a time is days plus a fraction of a day. The current time, in UTC or local, comes from
 * the system clock unless a fixed time is set, which then answers instead and moves only when it
 * is advanced or set anew. Local time is UTC plus a zone offset that is cached per thread. Parsing
 * and the conversion to Unix seconds work on the number alone and ask neither clock nor zone.
 */
#include "model/uClock.h"

#include <QDateTime>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr double UnixEpochDays = 25569.0; // 1970-01-01 in days since 1899-12-30

// A static inside a function exists from its first use, so even another file's static initialiser
// may ask for the time.
std::optional<TFixedTime>& FixedTime() {
    static std::optional<TFixedTime> fixed;
    return fixed;
}

TDateTime FromQDateTime(const QDateTime& value) {
    // Count the wall-clock fields as they stand, whatever the zone.
    const QDateTime wall(value.date(), value.time(), Qt::UTC);
    // 1970-01-02 12:00 is 129,600,000 ms, which gives 25569 + 1.5 = 25570.5.
    return UnixEpochDays + static_cast<double>(wall.toMSecsSinceEpoch()) / (SecondsPerDay * 1000.0);
}

constexpr long long MillisecondsPerMinute = 60 * 1000;

long long UnixMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TDateTime FromUnixMilliseconds(long long milliseconds) {
    return UnixEpochDays + static_cast<double>(milliseconds) / (SecondsPerDay * 1000.0);
}

// Asking the zone for every line costs a file check each time; zone offsets only ever change
// on a minute boundary, so the offset is looked up once a minute.
long long LocalOffsetMilliseconds(long long unixMilliseconds) {
    // No minute can equal LLONG_MIN, so the first call in each thread does the lookup.
    thread_local long long cachedMinute = LLONG_MIN;
    thread_local long long cachedOffset = 0;
    // Rounds down for times before 1970 too, where plain division would round towards zero: -1 ms
    // and -60000 ms both belong to minute -1, -60001 ms to minute -2.
    const long long minute = unixMilliseconds >= 0 ? unixMilliseconds / MillisecondsPerMinute
                                                   : (unixMilliseconds + 1) / MillisecondsPerMinute - 1;
    if (minute != cachedMinute) {
        const std::time_t start = static_cast<std::time_t>(minute * 60);
        std::tm local{};
        localtime_r(&start, &local);
        cachedOffset = static_cast<long long>(local.tm_gmtoff) * 1000;
        cachedMinute = minute;
    }
    return cachedOffset;
}

} // namespace

TDateTime Now() {
    if (FixedTime())
        return FixedTime()->Local;
    const long long utc = UnixMilliseconds();
    return FromUnixMilliseconds(utc + LocalOffsetMilliseconds(utc));
}

TDateTime NowUTC() {
    if (FixedTime())
        return FixedTime()->UTC;
    return FromUnixMilliseconds(UnixMilliseconds());
}

TDateTime LocalDateTime(long long unixMilliseconds) {
    if (FixedTime())
        return FromUnixMilliseconds(unixMilliseconds) + (FixedTime()->Local - FixedTime()->UTC);
    return FromUnixMilliseconds(unixMilliseconds + LocalOffsetMilliseconds(unixMilliseconds));
}

void FixClock(std::optional<TFixedTime> fixed) {
    FixedTime() = fixed;
}

void AdvanceClock(double seconds) {
    if (!FixedTime())
        return;
    // Both times move by the same amount, so the zone offset LocalDateTime takes from their
    // difference stays as it was.
    FixedTime()->Local += seconds / SecondsPerDay;
    FixedTime()->UTC += seconds / SecondsPerDay;
}

bool ClockFixed() {
    return FixedTime().has_value();
}

namespace {

// The digits at text[pos..pos+count), or -1 when any is not a digit.
int Digits(std::string_view text, size_t pos, size_t count) {
    // The caller makes sure that pos + count lies within text; nothing here checks it.
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::optional<TDateTime> ParseDateTime(std::string_view text) {
    constexpr std::string_view shape = "0000-00-00T00:00:00";
    if (text.size() != shape.size() && text.size() != shape.size() + 4)
        return std::nullopt;
    // Only the separators are compared here; the places marked 0 are left to Digits.
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] != '0' && text[i] != shape[i])
            return std::nullopt;
    int milliseconds = 0;
    if (text.size() > shape.size()) {
        if (text[shape.size()] != '.')
            return std::nullopt;
        milliseconds = Digits(text, shape.size() + 1, 3);
    }
    // Checked before QDate sees it: a year of -1 would be a valid date there.
    const int year = Digits(text, 0, 4);
    const QDate date(year, Digits(text, 5, 2), Digits(text, 8, 2));
    const QTime time(Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2), milliseconds);
    if (year < 0 || milliseconds < 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    return FromQDateTime(QDateTime(date, time, Qt::UTC));
}

long long UnixSeconds(TDateTime value) {
    // Near day 45000 neighbouring doubles lie about 0.6 microseconds apart, so a whole second can
    // come out a little low; the added microsecond keeps floor from giving the second before.
    return static_cast<long long>(std::floor((value - UnixEpochDays) * SecondsPerDay + 1e-6));
}
