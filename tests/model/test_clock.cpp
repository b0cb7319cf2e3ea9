/*
 * Checks the clock, which runs or stands at a fixed pair of local and UTC times, and the parser
 * for date-time text. Times are days since 30 December 1899, with the time of day as the fraction.
 */
#include "model/uClock.h"

#include <QDateTime>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

constexpr double OneSecond = 1.0 / 86400.0;

// Labels the given date and time as UTC, so no zone shift enters the count. 25569 is the day
// number of 1 January 1970.
TDateTime WallClock(const QDateTime& value) {
    const QDateTime wall(value.date(), value.time(), Qt::UTC);
    return 25569.0 + static_cast<double>(wall.toMSecsSinceEpoch()) / 86400000.0;
}

TEST(Clock, RunningClockGivesLocalWallTimeAndUtc) {
    // A zone with a half-hour offset catches an offset taken in whole hours.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    FixClock(std::nullopt);
    EXPECT_NEAR(Now(), WallClock(QDateTime::currentDateTime()), 2 * OneSecond);
    EXPECT_NEAR(NowUTC(), WallClock(QDateTime::currentDateTimeUtc()), 2 * OneSecond);
    EXPECT_NEAR(Now() - NowUTC(), 5.5 / 24, 2 * OneSecond);
}

TEST(Clock, FixedClockMovesOnlyWhenAdvanced) {
    FixClock(TFixedTime{46023.5, 46023.25});
    EXPECT_TRUE(ClockFixed());
    EXPECT_EQ(Now(), 46023.5);
    EXPECT_EQ(NowUTC(), 46023.25);
    AdvanceClock(90);
    EXPECT_DOUBLE_EQ(Now(), 46023.5 + 90 * OneSecond);
    EXPECT_DOUBLE_EQ(NowUTC(), 46023.25 + 90 * OneSecond);
    // 46023.5 is 20454.5 days after the start of 1970, or 1767268800 seconds, and the clock has
    // moved 90.
    EXPECT_EQ(UnixSeconds(Now()), 1767268890);
    // The fixed time is not tied to this test, so it is released for the next one.
    FixClock(std::nullopt);
    EXPECT_FALSE(ClockFixed());
}

TEST(Clock, ParseDateTimeTakesOnlyTheOneShape) {
    EXPECT_EQ(ParseDateTime("1899-12-30T00:00:00"), 0.0);
    EXPECT_EQ(ParseDateTime("2026-01-01T12:00:00"), 46023.5);
    EXPECT_DOUBLE_EQ(*ParseDateTime("2026-01-01T12:00:00.500"), 46023.5 + 0.5 * OneSecond);
    for (const char* bad : {"2026-01-01 12:00:00", "2026-02-30T12:00:00", "2026-01-01T24:00:00",
                            "2026-1-01T12:00:00", "2026-01-01T12:00:00.5", "2026-01-01T12:00:00Z",
                            "2026-01-01T12:00:0x", "abcd-01-01T12:00:00", "-001-01-01T12:00:00", ""})
        EXPECT_EQ(ParseDateTime(bad), std::nullopt) << bad;
}

} // namespace
