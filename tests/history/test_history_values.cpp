/*
 * Checks the history's plain functions on values alone, with no store or file: reading a number
 * from a payload, converting UTC times to and from ISO text, and thinning a series for a chart.
 * Tables of named cases pin down single rules, and the case's name becomes part of the test's
 * name. Separate tests cover round trips, large random input and extreme ranges, with Envelope as
 * the independent measure of what thinning must preserve.
 */
#include "uHistoryFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

struct TNumberCase {
    const char* Name;
    const char* Payload;
    // Empty when the payload must not count as a number, which differs from a number 0.
    std::optional<double> Number;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. A failure then shows the case's name instead of raw bytes.
void PrintTo(const TNumberCase& value, std::ostream* out) {
    *out << value.Name;
}

class PayloadNumbers : public testing::TestWithParam<TNumberCase> {};

TEST_P(PayloadNumbers, ReadAsAChartWants) {
    EXPECT_EQ(PayloadNumber(GetParam().Payload), GetParam().Number);
}

// Apart from surrounding blanks and a carriage return, the whole payload has to be a finite
// decimal number. "21.5C" and "1.4.2" fail for what follows the number, "inf", "nan" and "0x1A"
// although C's strtod takes them, and "1e999" because it overflows a double.
INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadNumbers,
    testing::Values(
        TNumberCase{"Decimal", "21.5", 21.5}, TNumberCase{"Negative", "-3", -3},
        TNumberCase{"Exponent", "1e3", 1000}, TNumberCase{"BlanksAndCarriageReturn", " 7 \r", 7},
        TNumberCase{"Empty", "", std::nullopt}, TNumberCase{"Text", "Weather", std::nullopt},
        TNumberCase{"NumberAndUnit", "21.5C", std::nullopt}, TNumberCase{"Infinity", "inf", std::nullopt},
        TNumberCase{"NotANumber", "nan", std::nullopt}, TNumberCase{"Hexadecimal", "0x1A", std::nullopt},
        TNumberCase{"TooLarge", "1e999", std::nullopt}, TNumberCase{"Version", "1.4.2", std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TTimeCase {
    const char* Name;
    const char* Text;
    // Milliseconds since 1970-01-01 UTC, or empty when the text must be refused.
    std::optional<int64_t> Time;
};

void PrintTo(const TTimeCase& value, std::ostream* out) {
    *out << value.Name;
}

class IsoTimes : public testing::TestWithParam<TTimeCase> {};

TEST_P(IsoTimes, ReadInUtc) {
    EXPECT_EQ(ParseIsoUtc(GetParam().Text), GetParam().Time);
}

// A date alone means midnight: 1767225600000, and twelve hours add 43200000 to give 1767268800000.
// A day that doesn't exist is refused, not rolled over into March, and an offset such as +01:00 is
// refused, not converted.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsoTimes,
    testing::Values(TTimeCase{"Date", "2026-01-01", 1767225600000},
                    TTimeCase{"Seconds", "2026-01-01T12:00:00", 1767268800000},
                    TTimeCase{"MillisecondsAndZone", "2026-01-01T12:00:00.123Z", 1767268800123},
                    TTimeCase{"Epoch", "1970-01-01", 0}, TTimeCase{"NoDay", "2026-02-30", std::nullopt},
                    TTimeCase{"Offset", "2026-01-01T12:00:00+01:00", std::nullopt},
                    TTimeCase{"Words", "yesterday", std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(IsoTimes, WrittenWithMillisecondsAndReadBack) {
    // The third time is the last millisecond of the year 9999, the longest that fits a four-digit
    // year; -1 lies just before the epoch.
    for (const int64_t time : {int64_t{0}, int64_t{1767268800123}, int64_t{253402300799999}, int64_t{-1}}) {
        const std::string text = IsoUtcText(time);
        EXPECT_EQ(text.size(), 24u) << text;
        EXPECT_EQ(ParseIsoUtc(text), time) << text;
    }
    EXPECT_EQ(IsoUtcText(1767268800123), "2026-01-01T12:00:00.123Z");
    // Needs rounding down: -1 is second -1 plus 999 ms. Rounding toward zero would land in 1970.
    EXPECT_EQ(IsoUtcText(-1), "1969-12-31T23:59:59.999Z");
}

struct TThinCase {
    const char* Name;
    std::vector<TSeriesPoint> Points;
    // The range includes From and leaves out To.
    int64_t From, To;
    int Columns;
    std::vector<TSeriesPoint> Kept;
};

void PrintTo(const TThinCase& value, std::ostream* out) {
    *out << value.Name;
}

class Thinning : public testing::TestWithParam<TThinCase> {};

TEST_P(Thinning, KeepsTheLowestAndHighestOfEachColumnInTimeOrder) {
    EXPECT_EQ(ThinSeries(GetParam().Points, GetParam().From, GetParam().To, GetParam().Columns),
              GetParam().Kept);
}

// With 0 to 100 in 10 columns, a column is 10 wide. In HighBeforeLow all four points fall into the
// first; 9 at time 1 and 1 at time 2 stay, in time order and not lowest first. When all values are
// equal the first point is both extremes and is kept once. Time 100 is the excluded end, so its
// point is dropped.
INSTANTIATE_TEST_SUITE_P(
    Series, Thinning,
    testing::Values(
        TThinCase{"Empty", {}, 0, 100, 10, {}},
        TThinCase{
            "FewerPointsThanColumnsStay", {{0, 1}, {15, 2}, {99, 3}}, 0, 100, 10, {{0, 1}, {15, 2}, {99, 3}}},
        TThinCase{"HighBeforeLow", {{0, 5}, {1, 9}, {2, 1}, {3, 4}}, 0, 100, 10, {{1, 9}, {2, 1}}},
        TThinCase{"LowBeforeHigh", {{10, 5}, {11, 1}, {12, 9}, {19, 4}}, 0, 100, 10, {{11, 1}, {12, 9}}},
        TThinCase{"EqualValuesKeepOne", {{0, 2}, {5, 2}, {9, 2}}, 0, 100, 10, {{0, 2}}},
        TThinCase{"OutsideTheRangeLeftOut", {{-1, 50}, {0, 1}, {100, 50}}, 0, 100, 10, {{0, 1}}},
        TThinCase{"OneColumn", {{0, 3}, {50, 8}, {99, -2}}, 0, 100, 1, {{50, 8}, {99, -2}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Thinning, ManyPointsKeepEachColumnsEnvelope) {
    // A fixed seed makes the run repeatable.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(20, 5);
    std::vector<TSeriesPoint> points;
    // Point i lies within [10i, 10i + 9], so times rise strictly and stay below 2000000. A column
    // is 2500 wide and holds 250 points.
    for (int64_t i = 0; i < 200'000; ++i)
        points.push_back({i * 10 + static_cast<int64_t>(random() % 10), noise(random)});
    constexpr int columns = 800;
    constexpr int64_t to = 2'000'000;
    const std::vector<TSeriesPoint> kept = ThinSeries(points, 0, to, columns);
    EXPECT_LE(kept.size(), 2u * columns);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(),
                               [](const TSeriesPoint& a, const TSeriesPoint& b) { return a.Time < b.Time; }));
    EXPECT_EQ(Envelope(kept, 0, to, columns), Envelope(points, 0, to, columns));
}

TEST(Thinning, SpansBeyondAnyClockStillFallIntoColumns) {
    const int64_t low = std::numeric_limits<int64_t>::min(), high = std::numeric_limits<int64_t>::max();
    // The span is 2^64 - 1, more than int64_t can hold, so the column can't come from a plain
    // signed subtraction. The three points fall into columns 0, 2 and 3 of 4, each alone, and so
    // all stay. The last is high - 1 because the end is excluded.
    const std::vector<TSeriesPoint> points = {{low, 1}, {0, 2}, {high - 1, 3}};
    EXPECT_EQ(ThinSeries(points, low, high, 4), points);
}

} // namespace
