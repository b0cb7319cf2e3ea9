#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct TSeriesPoint {
    int64_t Time = 0; // milliseconds since 1970-01-01 00:00 UTC
    double Value = 0;

    bool operator==(const TSeriesPoint&) const = default;
};

// Thins a series to what a chart can show: [From, To) is cut into Columns equal slices, a pixel
// column each, and of the points in one slice only the lowest and the highest stay, in their
// time order. A line through what is left has the same envelope as one through every point.
class TColumnThinner {
public:
    TColumnThinner(int64_t from, int64_t to, int columns);

    // Points come in time order; those outside [From, To) are left out.
    void Add(TSeriesPoint point);
    // What stays; the thinner is empty afterwards.
    std::vector<TSeriesPoint> Take();
    // How many points came in range.
    int64_t Count() const { return Added; }

private:
    int64_t ColumnOf(int64_t time) const;
    void CloseColumn();

    int64_t From;
    uint64_t Span;
    int64_t Columns;
    int64_t Column = -1;
    TSeriesPoint Low, High;
    int64_t Added = 0;
    std::vector<TSeriesPoint> Kept;
};

// The same for a whole series at once.
std::vector<TSeriesPoint> ThinSeries(std::span<const TSeriesPoint> points, int64_t from, int64_t to,
                                     int columns);
