/*
 * Checks the limiter that keeps a flood of similar log lines from filling the log. A case is a
 * list of timed steps which LogOf plays against a fresh TLogRateLimit: lines are offered to Admit,
 * and the held-back ones come out later as summaries, either at a tick or at the end of logging.
 * The outcome is folded into a short list of texts. Time is passed in with each call, so the tests
 * need no waiting and the steps must be listed in time order.
 */
#include "services/uLogRateLimit.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TTime = TLogRateLimit::TTime;

// One step of a run: lines of one source at a steady pace, the once-a-second look for
// summaries, or the end of logging.
struct TStep {
    // Decides which other fields count: Tick and End use From alone, as the time of the call.
    enum { Lines, Tick, End } What;
    TTime From;
    int Count = 1;
    TTime Apart = 0ms;
    const char* Category = "ERROR";
    std::string Text = "The gateway link is not keeping up: lines are dropped";
};

TStep Lines(TTime from, int count, TTime apart, const char* category, std::string text) {
    return {TStep::Lines, from, count, apart, category, std::move(text)};
}
// Leaves the category and text at their defaults, so all floods in a case belong to the same
// source.
TStep Flood(TTime from, int count, TTime apart) {
    return {TStep::Lines, from, count, apart};
}
TStep Tick(TTime at) {
    return {TStep::Tick, at};
}
TStep End(TTime at) {
    return {TStep::End, at};
}

struct TRateCase {
    const char* Name;
    std::vector<TStep> Steps;
    // What reaches the log: "written N" for N lines in a row, else a summary's category and text.
    std::vector<std::string> Log;
};

void PrintTo(const TRateCase& c, std::ostream* out) {
    *out << c.Name;
}

// Runs the steps, folding runs of written lines into "written N".
std::vector<std::string> LogOf(const std::vector<TStep>& steps) {
    TLogRateLimit limit;
    std::vector<std::string> log;
    int written = 0;
    // Must run before a summary is added and once more after the last step; otherwise lines would
    // be counted on the wrong side of a summary or be missing from the result.
    const auto endRun = [&] {
        if (written > 0)
            log.push_back("written " + std::to_string(written));
        written = 0;
    };
    const auto take = [&](std::vector<TLogRateLimit::TSummary> summaries) {
        for (const auto& summary : summaries) {
            endRun();
            log.push_back(summary.Category + " " + summary.Text);
        }
    };
    for (const TStep& step : steps) {
        switch (step.What) {
        case TStep::Lines:
            for (int i = 0; i < step.Count; ++i) {
                // A number that changes from line to line, as counts and sizes do.
                const std::string text = step.Text + (step.Category[0] == 'E' ? " " + std::to_string(i) : "");
                // Lines whose category begins with E get a running number, so a flood is held back
                // only if texts that differ just in a number count as the same.
                written += limit.Admit(step.Category, text, step.From + i * step.Apart) ? 1 : 0;
            }
            break;
        case TStep::Tick:
            take(limit.TakeSummaries(step.From));
            break;
        case TStep::End:
            take(limit.TakeAllSummaries(step.From));
            break;
        }
    }
    endRun();
    return log;
}

class RateRule : public testing::TestWithParam<TRateCase> {};

TEST_P(RateRule, WritesTheFirstFewOfASecondThenOneSummaryPerInterval) {
    EXPECT_EQ(LogOf(GetParam().Steps), GetParam().Log);
}

const std::string Ellipsis = "\u2026 ";

// Five lines of a source pass in a second, so 10,000 at once give 5 written and 9,995 counted. The
// summary is due ten seconds after the first line held back: not at 9999 ms but at 10 s, and at
// 11.5 s for a line held at 1.5 s. An early end at 3.2 s is reported as 4 s, rounded up. For RX
// the numbers do matter: 21.5 and 21.6 are two sources of three lines, so all six pass, and with
// five of the eight FWD lines that makes 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateRule,
    testing::Values(
        TRateCase{"AFewASecondAreAllWritten", {Flood(0ms, 50, 200ms), Tick(20s)}, {"written 50"}},
        TRateCase{"AFloodIsSummarisedOncePerIntervalWhileItLasts",
                  {Flood(0ms, 10'000, 0ms), Tick(9999ms), Tick(10s), Flood(10s, 1000, 9ms), Tick(20s),
                   Tick(30s), Flood(31s, 1, 0ms)},
                  {"written 5", "ERROR " + Ellipsis + "9,995 more such lines in the last 10 s",
                   "ERROR " + Ellipsis + "1,000 more such lines in the last 10 s", "written 1"}},
        TRateCase{"AFloodThatCalmsDownIsWrittenAgainAfterItsSummary",
                  {Flood(0ms, 6, 0ms), Tick(10s), Flood(10500ms, 5, 0ms)},
                  {"written 5", "ERROR " + Ellipsis + "1 more such line in the last 10 s", "written 5"}},
        TRateCase{"TheSecondStartsAgainAtTheFirstLineAfterIt",
                  {Flood(0ms, 5, 0ms), Flood(1000ms, 5, 0ms), Flood(1500ms, 1, 0ms), Tick(11500ms)},
                  {"written 10", "ERROR " + Ellipsis + "1 more such line in the last 10 s"}},
        TRateCase{"TheEndSummarisesWhatIsStillCounted",
                  {Flood(0ms, 8, 0ms), End(3200ms), Flood(3300ms, 5, 0ms)},
                  {"written 5", "ERROR " + Ellipsis + "3 more such lines in the last 4 s", "written 5"}},
        TRateCase{"EachCategoryIsASourceOfItsOwn",
                  {Lines(0ms, 5, 0ms, "INFO", "x"), Lines(0ms, 5, 0ms, "DEBUG", "x")},
                  {"written 10"}},
        TRateCase{"TrafficLinesAreOneSourceOnlyWhenTheyAreTheSame",
                  {Lines(0ms, 3, 0ms, "RX", "1;0;1;0;0;21.5"), Lines(0ms, 3, 0ms, "RX", "1;0;1;0;0;21.6"),
                   Lines(0ms, 8, 0ms, "FWD", ""), Tick(10s)},
                  {"written 11", "FWD " + Ellipsis + "3 more such lines in the last 10 s"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Offers 5000 lines within half a second, far above the limit for one source, to show that the
// limit applies to each pattern and not to the log as a whole.
TEST(RateRule, LinesThatAllDifferAreNeverHeldBack) {
    TLogRateLimit limit;
    int written = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text = "node ";
        // Spells i in base 26 with the lowest digit first, so 27 gives "bb". No two values of i
        // give the same letters.
        for (int n = i; n > 0; n /= 26)
            text += char('a' + n % 26); // letters, as numbers would be one pattern
        written += limit.Admit("INFO", text, TTime(i / 10)) ? 1 : 0;
    }
    EXPECT_EQ(written, 5000);
    EXPECT_FALSE(limit.Counting());
}

} // namespace
