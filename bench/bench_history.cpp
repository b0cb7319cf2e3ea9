// The history database: rows stored a second through the store's own thread, what handing
// rows over costs the caller's thread, a chart of a million readings from opening to its first
// painted picture, and `zarnet history` over a million rows.
#include "history/uHistoryStore.h"
#include "uZarnetTool.h"
#include "ui/ufrmChart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sstream>
#include <streambuf>

namespace {

// Rows as a busy network leaves them: readings of twenty nodes, battery levels, the answers sent.
std::vector<THistoryRow> RowMix(size_t count, int64_t start) {
    std::vector<THistoryRow> rows;
    rows.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto node = static_cast<uint8_t>(1 + i % 20);
        const int64_t time = start + static_cast<int64_t>(i) * 10;
        switch (i % 4) {
        case 0:
            rows.push_back(
                {time, THistoryDirection::Received, node, 0, 1, false, 0, "21." + std::to_string(i % 10)});
            break;
        case 1:
            rows.push_back(
                {time, THistoryDirection::Received, node, 1, 1, false, 1, "6" + std::to_string(i % 10)});
            break;
        case 2:
            rows.push_back({time, THistoryDirection::Received, node, 255, 3, false, 0, "87"});
            break;
        default:
            rows.push_back({time, THistoryDirection::Sent, node, 255, 3, false, 1, "1767268800"});
        }
    }
    return rows;
}

void BM_HistoryRowsStored(benchmark::State& state) {
    const std::vector<THistoryRow> rows = RowMix(200'000, UtcMillisecondsNow());
    for (auto _ : state) {
        QTemporaryDir dir;
        THistoryStore store;
        store.Open(dir.filePath("h.db").toStdString(), 0);
        store.WaitUntilIdle();
        for (const THistoryRow& row : rows)
            store.Append(row);
        store.WaitUntilIdle();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_HistoryRowsStored)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// What one turn of the event loop pays to hand a second's worth of a full link's lines over.
void BM_HistoryAppendCostPerBatch(benchmark::State& state) {
    constexpr size_t Batch = 500;
    const std::vector<THistoryRow> rows = RowMix(Batch, UtcMillisecondsNow());
    QTemporaryDir dir;
    THistoryStore store;
    store.Open(dir.filePath("h.db").toStdString(), 0);
    store.WaitUntilIdle();
    for (auto _ : state) {
        for (const THistoryRow& row : rows)
            store.Append(row);
        state.PauseTiming();
        store.WaitUntilIdle();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Batch));
}
// Waiting for the writes between batches takes far longer than the batches: a fixed count.
BENCHMARK(BM_HistoryAppendCostPerBatch)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// A history of a million readings of one sensor within the last day, each beside another
// sensor's row, as in a file shared by a busy network.
class TMillionReadings {
public:
    TMillionReadings() {
        const int64_t start = UtcMillisecondsNow() - 86'000'000;
        THistoryStore store;
        store.Open(File.toStdString(), 0);
        const std::vector<THistoryRow> others = RowMix(Readings, start);
        for (size_t i = 0; i < Readings; ++i) {
            const auto step = static_cast<int64_t>(i);
            store.Append({start + step * 86, THistoryDirection::Received, 30, 0, 1, false, 0,
                          std::to_string(15 + static_cast<double>(step % 997) / 100.0)});
            store.Append(others[i]);
        }
    }
    static constexpr size_t Readings = 1'000'000;
    QTemporaryDir Dir;
    const QString File = Dir.filePath("million.db");
};

const TMillionReadings& MillionReadings() {
    static const TMillionReadings readings;
    return readings;
}

void BM_ChartOfAMillionReadingsToItsFirstPaint(benchmark::State& state) {
    THistoryStore store;
    store.Open(MillionReadings().File.toStdString(), 0);
    store.WaitUntilIdle();
    double windowMs = 0, points = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TfrmChart chart(&store);
        QEventLoop loop;
        QObject::connect(&chart, &TfrmChart::Loaded, &loop, &QEventLoop::quit);
        chart.AddSensor(30, 0, QStringLiteral("Busy sensor"));
        chart.show();
        benchmark::DoNotOptimize(chart.grab());
        windowMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        loop.exec();
        benchmark::DoNotOptimize(chart.grab());
        points = static_cast<double>(chart.ShownSeries().at(0).Points);
    }
    state.counters["WindowPaintedMs"] = windowMs / static_cast<double>(state.iterations());
    state.counters["PointsDrawn"] = points;
}
BENCHMARK(BM_ChartOfAMillionReadingsToItsFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// Output that only counts what it is given.
class TCountingBuffer : public std::streambuf {
public:
    long long Bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize count) override {
        Bytes += count;
        return count;
    }
    int overflow(int c) override {
        ++Bytes;
        return c;
    }
};

void BM_HistoryToolOverAMillionRows(benchmark::State& state) {
    const std::string format = state.range(0) ? "--json" : "--csv";
    const std::string file = MillionReadings().File.toStdString();
    long long bytes = 0;
    for (auto _ : state) {
        TCountingBuffer counter;
        std::ostream out(&counter);
        std::istringstream in;
        std::ostringstream err;
        if (RunZarnet({"history", file, "--node", "30", "--sensor", "0", format}, in, out, err) != 0)
            state.SkipWithError(err.str().c_str());
        bytes = counter.Bytes;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(TMillionReadings::Readings));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetLabel(format);
}
BENCHMARK(BM_HistoryToolOverAMillionRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
