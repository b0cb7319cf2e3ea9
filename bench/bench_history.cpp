// The history database: rows stored a second through the store's own thread, the rate beyond
// which the window's bounded queue drops rows, what handing rows over costs the caller's thread, a
// chart of a million readings from opening to its first painted picture, a node's newest rows
// among a million, the nodes Auto ID must skip, and `zarnet history` over a million rows; each in
// an SQLite file and, where the benchmark's name says so, on a local PostgreSQL server.
#include "core/uFakeLinks.h"
#include "core/uZarnetCore.h"
#include "history/uHistoryStore.h"
#include "uPostgresServer.h"
#include "uTrafficMix.h"
#include "uZarnetTool.h"
#include "ui/ufrmChart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>

namespace {

// A bulk of rows handed over at once must all wait for the writer.
constexpr size_t Unbounded = std::numeric_limits<size_t>::max();

// The rows a replay of the realistic mix stores (tests/support/uTrafficMix.h): some two hundred
// series, values, levels, switches and the gateway's trace.
std::vector<THistoryRow> TrafficRows(size_t count, int64_t start) {
    TFakeLink serial, tcp;
    TFakeRelay relay;
    TZARMessage event;
    TZarnet core(&serial, &tcp, &relay);
    std::vector<THistoryRow> rows;
    rows.reserve(count);
    core.Event = &event;
    core.OnEvent = [&] {
        if (event.Kind == ZM_RECEIVED && event.Telegram && rows.size() < count)
            rows.push_back(HistoryRowOf(*event.Telegram, THistoryDirection::Received,
                                        start + static_cast<int64_t>(rows.size())));
        event.Clear();
    };
    core.AddDefaultNodes();
    for (TTrafficMix mix; rows.size() < count;)
        serial.Deliver(mix.Lines(10'000));
    return rows;
}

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

// A PostgreSQL server on loopback for the whole run (without fsync: its disk is no part of what
// is measured), and a fresh database on it for each history.
class TBenchServer {
public:
    TBenchServer() {
        Missing = TPostgresServer::Missing().toStdString();
        if (Missing.empty() && !Server.Start())
            Missing = "the server did not start: " + Server.Log().toStdString();
        if (Missing.empty() && !Server.Sql("CREATE ROLE bench LOGIN PASSWORD 'bench'"))
            Missing = Server.LastSqlError().toStdString();
    }
    // The target of a new, empty database; none when no server runs here.
    std::optional<THistoryTarget> NewDatabase() {
        const std::string name = "bench" + std::to_string(++Databases);
        if (!Missing.empty() ||
            !Server.Sql(QString::fromStdString("CREATE DATABASE " + name + " OWNER bench")))
            return std::nullopt;
        THistoryTarget target;
        target.Driver = THistoryDriver::PostgreSQL;
        target.Server = {"127.0.0.1", Server.Port(), name, "bench", "disable", ""};
        target.Password = "bench";
        return target;
    }
    std::string Missing;

private:
    TPostgresServer Server;
    int Databases = 0;
};

TBenchServer& BenchServer() {
    static TBenchServer server;
    return server;
}

// A new history: a file in dir, or a database on the server.
std::optional<THistoryTarget> NewHistory(bool onServer, const QTemporaryDir& dir) {
    return onServer ? BenchServer().NewDatabase() : SQLiteHistory(dir.filePath("h.db").toStdString());
}

void BM_HistoryRowsStored(benchmark::State& state) {
    const std::vector<THistoryRow> rows = RowMix(200'000, UtcMillisecondsNow());
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const std::optional<THistoryTarget> target = NewHistory(state.range(0) != 0, dir);
        if (!target) {
            state.SkipWithError(BenchServer().Missing.c_str());
            return;
        }
        THistoryStore store(nullptr, Unbounded);
        store.Open(*target, 0);
        store.WaitUntilIdle();
        state.ResumeTiming();
        for (const THistoryRow& row : rows)
            store.Append(row);
        store.WaitUntilIdle();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_HistoryRowsStored)
    ->ArgName("OnServer")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// The window's store (a queue of 100,000 rows that drops the oldest) fed with the realistic mix's
// rows at a steady rate for two seconds: up to the writer's pace nothing is lost; beyond it the
// queue fills and the oldest rows go, told in one ERROR line. A full 115,200-baud link brings
// about 480 rows a second.
void BM_HistoryDropsBeyondTheWritersPace(benchmark::State& state) {
    const auto rowsPerSecond = static_cast<size_t>(state.range(0));
    const std::vector<THistoryRow> rows = TrafficRows(2 * rowsPerSecond, UtcMillisecondsNow());
    const size_t rowsPerMillisecond = rowsPerSecond / 1000;
    uint64_t dropped = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        THistoryStore store;
        store.OnLog = [&dropped](TBaseClass*, const std::string&, const std::string& text) {
            constexpr std::string_view Told = "the oldest ";
            if (const size_t count = text.find(Told); count != std::string::npos)
                dropped += std::stoull(text.substr(count + Told.size()));
        };
        store.Open(dir.filePath("h.db").toStdString(), 0);
        store.WaitUntilIdle();
        const auto start = std::chrono::steady_clock::now();
        for (size_t sent = 0; sent < rows.size();) {
            for (const size_t end = std::min(sent + rowsPerMillisecond, rows.size()); sent < end; ++sent)
                store.Append(rows[sent]);
            const auto due = start + std::chrono::milliseconds(sent / rowsPerMillisecond);
            while (std::chrono::steady_clock::now() < due) {
            }
        }
        store.WaitUntilIdle();
    }
    state.counters["Rows"] = static_cast<double>(rows.size());
    state.counters["Dropped"] = static_cast<double>(dropped);
    state.counters["DroppedShare"] = static_cast<double>(dropped) / static_cast<double>(rows.size());
}
BENCHMARK(BM_HistoryDropsBeyondTheWritersPace)
    ->ArgName("RowsPerSecond")
    ->Arg(100'000)
    ->Arg(200'000)
    ->Arg(400'000)
    ->Arg(800'000)
    ->Arg(1'600'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
    explicit TMillionReadings(std::optional<THistoryTarget> target) : Target(std::move(target)) {
        if (!Target)
            return;
        const int64_t start = UtcMillisecondsNow() - 86'000'000;
        THistoryStore store(nullptr, Unbounded);
        store.Open(*Target, 0);
        const std::vector<THistoryRow> others = RowMix(Readings, start);
        for (size_t i = 0; i < Readings; ++i) {
            const auto step = static_cast<int64_t>(i);
            store.Append({start + step * 86, THistoryDirection::Received, 30, 0, 1, false, 0,
                          std::to_string(15 + static_cast<double>(step % 997) / 100.0)});
            store.Append(others[i]);
        }
    }
    static constexpr size_t Readings = 1'000'000;
    static inline QTemporaryDir Dir;
    std::optional<THistoryTarget> Target;
};

// In the file, or on the server.
const TMillionReadings& MillionReadings(bool onServer = false) {
    static const TMillionReadings file(
        SQLiteHistory(TMillionReadings::Dir.filePath("million.db").toStdString()));
    if (!onServer)
        return file;
    static const TMillionReadings server(BenchServer().NewDatabase());
    return server;
}

// A store open on the million readings, in the file or on the server; none, and the benchmark
// skipped, when no server runs here.
std::unique_ptr<THistoryStore> OpenMillionReadings(benchmark::State& state, bool onServer) {
    const TMillionReadings& readings = MillionReadings(onServer);
    if (!readings.Target) {
        state.SkipWithError(BenchServer().Missing.c_str());
        return nullptr;
    }
    auto store = std::make_unique<THistoryStore>();
    store->Open(*readings.Target, 0);
    store->WaitUntilIdle();
    return store;
}

void BM_ChartOfAMillionReadingsToItsFirstPaint(benchmark::State& state) {
    const std::unique_ptr<THistoryStore> store = OpenMillionReadings(state, state.range(0) != 0);
    if (!store)
        return;
    double windowMs = 0, points = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TfrmChart chart(store.get());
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
    ->ArgName("OnServer")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// The Filter Node tab asks for a node's newest rows when the node is picked: a node with a
// million rows, and as many rows as the grid holds following the newest (499) or not (100,000).
void BM_NewestRowsOfANodeWithAMillion(benchmark::State& state) {
    const std::unique_ptr<THistoryStore> store = OpenMillionReadings(state, state.range(1) != 0);
    if (!store)
        return;
    size_t read = 0;
    for (auto _ : state) {
        QObject receiver;
        store->ReadNewestRows(30, static_cast<int>(state.range(0)), &receiver,
                              [&read](std::vector<THistoryRow> rows, std::string) { read = rows.size(); });
        store->WaitUntilIdle();
    }
    state.counters["Rows"] = static_cast<double>(read);
}
BENCHMARK(BM_NewestRowsOfANodeWithAMillion)
    ->ArgNames({"Limit", "OnServer"})
    ->ArgsProduct({{499, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// At start-up Auto ID asks which nodes the history holds within its retention: twenty-one nodes
// among two million rows.
void BM_NodeIDsAmongTwoMillionRows(benchmark::State& state) {
    const std::unique_ptr<THistoryStore> store = OpenMillionReadings(state, state.range(0) != 0);
    if (!store)
        return;
    size_t found = 0;
    for (auto _ : state) {
        QObject receiver;
        store->ReadNodeIDs(UtcMillisecondsNow() - 30 * MillisecondsPerDay, &receiver,
                           [&found](std::vector<uint8_t> ids, std::string) { found = ids.size(); });
        store->WaitUntilIdle();
    }
    state.counters["Nodes"] = static_cast<double>(found);
}
BENCHMARK(BM_NodeIDsAmongTwoMillionRows)
    ->ArgName("OnServer")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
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
    const std::string file = MillionReadings().Target->File;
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
