#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Keeps a flood of one kind of line out of the log. Lines of one source (the same category and
// text pattern) beyond the first few of a second are counted, not written; each interval of
// such a flood ends in one summary line. The pattern is the text with its numbers left out, so
// "Dropped 70000 bytes" and "Dropped 80000 bytes" are one source; the traffic's own lines (RX,
// TX, !TX, FWD) are one source only when their text is the same, as each tells what passed.
class TLogRateLimit {
public:
    using TTime = std::chrono::milliseconds; // from any fixed start, never going back
    static constexpr int LinesPerSecond = 5;
    static constexpr TTime Interval = std::chrono::seconds(10);
    // Sources followed at once; the lines of more go to the log unchecked.
    static constexpr size_t MaxSources = 1024;

    struct TSummary {
        std::string Category;
        std::string Text; // "… 10,482 more such lines in the last 10 s"
        bool operator==(const TSummary&) const = default;
    };

    // True when the line is to be written.
    bool Admit(std::string_view category, std::string_view text, TTime now);
    // The summaries of the intervals that are over by now. A source that has calmed down is
    // forgotten, so its next line is written again.
    std::vector<TSummary> TakeSummaries(TTime now);
    // Every summary still open, for the lines counted up to now; all sources are forgotten.
    std::vector<TSummary> TakeAllSummaries(TTime now);
    // Some source is being counted: summaries are still to come.
    bool Counting() const { return CountingSources > 0; }

private:
    struct TSource {
        std::string Category;
        TTime SecondStart{};
        int InSecond = 0;
        bool Counting = false;
        TTime IntervalStart{};
        uint64_t Counted = 0;
    };

    TSource* Find(std::string_view category, std::string_view text, TTime now);
    void ForgetQuietSources(TTime now);
    static TSummary Summary(const TSource& source, TTime span);

    std::unordered_map<uint64_t, TSource> Sources; // by a hash of category and pattern
    size_t CountingSources = 0;
    TTime LastSweep{};
};
