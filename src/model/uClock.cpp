#include "model/uClock.h"

#include <cmath>
#include <QDateTime>

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr double UnixEpochDays = 25569.0; // 1970-01-01 in days since 1899-12-30

std::optional<TFixedTime>& FixedTime() {
    static std::optional<TFixedTime> fixed;
    return fixed;
}

TDateTime FromQDateTime(const QDateTime& value) {
    // Count the wall-clock fields as they stand, whatever the zone.
    const QDateTime wall(value.date(), value.time(), Qt::UTC);
    return UnixEpochDays + static_cast<double>(wall.toMSecsSinceEpoch()) / (SecondsPerDay * 1000.0);
}

} // namespace

TDateTime Now() {
    if (FixedTime())
        return FixedTime()->Local;
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime NowUTC() {
    if (FixedTime())
        return FixedTime()->UTC;
    return FromQDateTime(QDateTime::currentDateTimeUtc());
}

void FixClock(std::optional<TFixedTime> fixed) { FixedTime() = fixed; }

void AdvanceClock(double seconds) {
    if (!FixedTime())
        return;
    FixedTime()->Local += seconds / SecondsPerDay;
    FixedTime()->UTC += seconds / SecondsPerDay;
}

long long UnixSeconds(TDateTime value) {
    return static_cast<long long>(std::floor((value - UnixEpochDays) * SecondsPerDay + 1e-6));
}
