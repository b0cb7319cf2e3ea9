/*
 * Splits a time range into equal columns and keeps the lowest and highest point of each. Add
 * tracks one open column and closes it when a point falls in another, so points must come in time
 * order. Take closes the last and hands over the result.
 */
#include "history/uSeriesThinning.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The distance from a to b >= a, which may exceed the signed range for rows written by others.
uint64_t Distance(int64_t a, int64_t b) {
    return static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

} // namespace

// An empty or reversed range gets span 1, so ColumnOf never divides by zero.
TColumnThinner::TColumnThinner(int64_t from, int64_t to, int columns)
    : From(from), Span(std::max<uint64_t>(to > from ? Distance(from, to) : 0, 1)),
      Columns(std::max(columns, 1)) {}

int64_t TColumnThinner::ColumnOf(int64_t time) const {
    const uint64_t distance = Distance(From, time);
    const auto columns = static_cast<uint64_t>(Columns);
    // As distance is below Span, the product fits: distance 99 of Span 100 in 4 columns gives 396
    // / 100 = 3.
    if (Span <= std::numeric_limits<uint64_t>::max() / columns)
        return static_cast<int64_t>(distance * columns / Span);
    // Spans beyond some thousand years: wide enough, if not exact to the millisecond.
    const long double share = static_cast<long double>(distance) / static_cast<long double>(Span);
    // Rounding can lift the share to 1, one column too far.
    return std::min(static_cast<int64_t>(share * Columns), Columns - 1);
}

void TColumnThinner::Add(TSeriesPoint point) {
    if (point.Time < From || Distance(From, point.Time) >= Span)
        return;
    ++Added;
    const int64_t column = ColumnOf(point.Time);
    if (column != Column) {
        CloseColumn();
        Column = column;
        Low = High = point;
        return;
    }
    // Strict comparisons keep the earliest of equal values.
    if (point.Value < Low.Value)
        Low = point;
    if (point.Value > High.Value)
        High = point;
}

void TColumnThinner::CloseColumn() {
    if (Column < 0)
        return;
    const bool lowFirst = Low.Time <= High.Time;
    Kept.push_back(lowFirst ? Low : High);
    // A flat column yields its first point once.
    if (!(Low == High))
        Kept.push_back(lowFirst ? High : Low);
    Column = -1;
}

std::vector<TSeriesPoint> TColumnThinner::Take() {
    CloseColumn();
    return std::exchange(Kept, {});
}

std::vector<TSeriesPoint> ThinSeries(std::span<const TSeriesPoint> points, int64_t from, int64_t to,
                                     int columns) {
    TColumnThinner thinner(from, to, columns);
    for (const TSeriesPoint& point : points)
        thinner.Add(point);
    return thinner.Take();
}
