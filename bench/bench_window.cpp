// The real main window (offscreen) with every grid and both trees live, painted as the event loop
// paints them between link reads.
// - WindowMemoryIsFlat: peak resident size after 10,000, 200,000 and 1,000,000 lines, with
//   Scrolling down (the grids follow the newest row) and up (they stay where the reader is).
// - WindowReceivedLines: lines a second once every node and sensor is known, and the multiple of
//   a 115,200-baud link's line rate.
// - WindowSearchedLines: the same with a search above the Messages grid keeping about a quarter
//   of the rows, Scrolling down (499 rows) and up (the grid at its bound of 100,000); and how long
//   the search takes to look at every row of the grid once when it is typed.
// - WindowExportFullGrid: "Export CSV…" of the Messages grid at its bound of 100,000 rows.
// - WindowFullNetwork: 254 nodes with 254 children each present themselves, then send a value
//   each; total time and the longest turn of the event loop (how long a click would wait).
// - WindowAnswersAfterTenThousandSensors: a loopback gateway presents 250 nodes x 40 children and
//   then asks for an ID: how long the answer takes, and the longest turn meanwhile.
// - WindowStartsWithFullNetworkFile: start-up with the full network in the node file, to a shown
//   window.
// - WindowTCPBurst: 2 MB of lines through the real TCP link over loopback at once, as a gateway
//   emptying its backlog sends them: lines a second and the longest turn.
// - MapFirstPaint: the map of 254 nodes in 4 layers below the gateway, laid out and painted the
//   first time (a new map each time; target 50 ms).
// - MapTopologyChange: one node of that map moves to another parent: laid out again and painted
//   (target 20 ms).
// - WindowRelayFlood: a GW mode client floods the relay for 60 s (15 s each of random bytes, empty
//   lines, 64 KB lines and one line over and over) with Logging on at its default bounds: the
//   longest turn, what the log files grew by, and what was forwarded; with the history on (as by
//   default) and off.
#include "controller/uController.h"
#include "core/uNodeFile.h"
#include "core/uZarnetCore.h"
#include "uBenchTraffic.h"
#include "uTurnWatch.h"
#include "ui/uCsvExport.h"
#include "ui/uMain.h"
#include "ui/uMapView.h"
#include "ui/uNetworkFacts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A link hands the core what one read returned; the event loop runs between reads.
constexpr int LinesPerRead = 25;
// 115,200 baud, 10 bits a byte, about 24 bytes a line.
constexpr double LinkLinesPerSecond = 480.0;

// The window over a settings file of its own in a fresh folder. The update check would load the
// network stack halfway through a run: it stays off.
class TBenchWindow {
public:
    explicit TBenchWindow(const QByteArray& settings = "[STATUS]\nDEBUGGING=1\nSAVENODES=0\n") {
        QFile ini(Dir.filePath("ZARController.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[COMMUNICATION]\nAUTOUPDATE=0\n" + settings);
    }

    void Open() {
        Window = std::make_unique<TfrmMain>(Files());
        Window->show();
        QApplication::processEvents();
    }

    TProgramFiles Files() const { return TProgramFiles::InOneFolder(Dir.path()); }
    TZarnet& Core() const { return Window->Parts().Controller.Core(); }

    void Feed(const std::vector<std::string>& lines, long long count) {
        for (long long sent = 0; sent < count;) {
            for (int i = 0; i < LinesPerRead && sent < count; ++i, ++sent)
                Core().AppendReceived(lines[static_cast<size_t>(Next++ % lines.size())]);
            QApplication::processEvents();
        }
    }

    QTemporaryDir Dir;
    std::unique_ptr<TfrmMain> Window;
    size_t Next = 0;
};

// A window connected over loopback TCP to a gateway that the benchmark plays.
class TConnectedWindow {
public:
    // status: further keys of the section STATUS.
    explicit TConnectedWindow(const QByteArray& status = {}) : Load(ListenAndDescribe() + status) {}

    // False when the window did not connect.
    bool Connect() {
        Load.Open();
        Load.Window->findChild<QAction*>(QStringLiteral("tbConnect"))->trigger();
        if (!Server.waitForNewConnection(3000))
            return false;
        Gateway = Server.nextPendingConnection();
        return WaitUntil([this] { return Gateway->state() == QAbstractSocket::ConnectedState; });
    }

    template <typename TCondition> static bool WaitUntil(TCondition condition) {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 60'000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return condition();
    }

    QTcpServer Server;
    TBenchWindow Load;
    QTcpSocket* Gateway = nullptr;

private:
    // The gateway listens first, so that the settings can name its port.
    QByteArray ListenAndDescribe() {
        Server.listen(QHostAddress::LocalHost);
        return "TCPACTIVE=1\nIP=127.0.0.1\nPORT=" + QByteArray::number(Server.serverPort()) +
               "\n[STATUS]\nDEBUGGING=1\nSAVENODES=0\nAUTOID=1\n";
    }
};

double PeakResidentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The peak starts again from the current size.
void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// First, so that nothing else has raised the size yet. Arg: 1 with Scrolling down, 0 up.
void BM_WindowMemoryIsFlat(benchmark::State& state) {
    const bool following = state.range(0) != 0;
    for (auto _ : state) {
        ResetPeakResident();
        TBenchWindow load;
        load.Open();
        if (!following)
            load.Window->findChild<QAction*>(QStringLiteral("tbScrolling"))->trigger();
        const std::vector<std::string> mix = TrafficMix();
        const double start = PeakResidentMiB();
        load.Feed(mix, 10'000);
        const double after10k = PeakResidentMiB();
        load.Feed(mix, 200'000 - 10'000);
        const double after200k = PeakResidentMiB();
        load.Feed(mix, 1'000'000 - 200'000);
        const double after1M = PeakResidentMiB();
        state.counters["PeakRSS_Start_MiB"] = start;
        state.counters["PeakRSS_10k_MiB"] = after10k;
        state.counters["PeakRSS_200k_MiB"] = after200k;
        state.counters["PeakRSS_1M_MiB"] = after1M;
        state.counters["Growth_200k_1M_MiB"] = after1M - after200k;
    }
}
BENCHMARK(BM_WindowMemoryIsFlat)
    ->ArgName("Following")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_WindowReceivedLines(benchmark::State& state) {
    TBenchWindow load;
    load.Open();
    const std::vector<std::string> mix = TrafficMix();
    load.Feed(mix, 5'000); // every node and sensor known, every grid at its limit
    constexpr long long Batch = 1'000;
    for (auto _ : state)
        load.Feed(mix, Batch);
    state.SetItemsProcessed(state.iterations() * Batch);
    state.counters["LinkMultiple"] = benchmark::Counter(
        static_cast<double>(state.iterations() * Batch) / LinkLinesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowReceivedLines)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Arg 0: 1 with the search on, 0 without; arg 1: 1 with Scrolling down, 0 up.
void BM_WindowSearchedLines(benchmark::State& state) {
    const bool searching = state.range(0) != 0;
    const bool following = state.range(1) != 0;
    TBenchWindow load;
    load.Open();
    if (!following)
        load.Window->findChild<QAction*>(QStringLiteral("tbScrolling"))->trigger();
    const std::vector<std::string> mix = TrafficMix();
    load.Feed(mix, following ? 5'000 : 110'000); // every grid at its bound
    auto* search = load.Window->findChild<QLineEdit*>(QStringLiteral("edSearch"));
    const QAbstractItemModel* shown = load.Window->findChild<QTableView*>(QStringLiteral("sgInput"))->model();
    if (searching) {
        QElapsedTimer clock;
        clock.start();
        search->setText(QStringLiteral("21."));
        emit search->returnPressed();
        state.counters["SearchAllRows_ms"] = double(clock.nsecsElapsed()) / 1e6;
    }
    constexpr long long Batch = 1'000;
    for (auto _ : state)
        load.Feed(mix, Batch);
    state.SetItemsProcessed(state.iterations() * Batch);
    state.counters["ShownRows"] = shown->rowCount();
    state.counters["LinkMultiple"] = benchmark::Counter(
        static_cast<double>(state.iterations() * Batch) / LinkLinesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowSearchedLines)
    ->ArgNames({"Search", "Following"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// "Export CSV…" of the Messages grid at its bound of 100,000 rows, on the GUI thread.
void BM_WindowExportFullGrid(benchmark::State& state) {
    TBenchWindow load;
    load.Open();
    load.Window->findChild<QAction*>(QStringLiteral("tbScrolling"))->trigger();
    load.Feed(TrafficMix(), 110'000);
    const auto* grid = load.Window->findChild<QTableView*>(QStringLiteral("sgInput"));
    const QString file = load.Dir.filePath("messages.csv");
    for (auto _ : state)
        if (const QString error = SaveViewCsv(*grid, file); !error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    state.counters["Rows"] = grid->model()->rowCount();
    state.counters["FileMiB"] = static_cast<double>(QFileInfo(file).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WindowExportFullGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int FullNodes = 254;
constexpr int FullChildren = 254;

void BM_WindowFullNetwork(benchmark::State& state) {
    const std::vector<std::string> presentations = Presentations(FullNodes, FullChildren);
    const std::vector<std::string> values = Values(FullNodes, FullChildren);
    for (auto _ : state) {
        TBenchWindow load;
        load.Open();
        TTurnWatch watch;
        watch.Restart();
        QElapsedTimer clock;
        clock.start();
        load.Feed(presentations, static_cast<long long>(presentations.size()));
        const double presented = double(clock.elapsed()) / 1000.0;
        load.Feed(values, static_cast<long long>(values.size()));
        state.counters["Presented_s"] = presented;
        state.counters["Total_s"] = double(clock.elapsed()) / 1000.0;
        state.counters["LongestTurn_ms"] = watch.LongestMs();
        state.counters["Sensors"] = double(values.size());
    }
}
BENCHMARK(BM_WindowFullNetwork)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowAnswersAfterTenThousandSensors(benchmark::State& state) {
    const QByteArray presentations = Joined(Presentations(250, 40)) + "255;255;3;0;3;\n";
    for (auto _ : state) {
        TConnectedWindow connected;
        if (!connected.Connect()) {
            state.SkipWithError("the window did not connect");
            return;
        }
        TTurnWatch watch;
        watch.Restart();
        QElapsedTimer clock;
        clock.start();
        connected.Gateway->write(presentations);
        QByteArray answer;
        TConnectedWindow::WaitUntil([&] {
            while (connected.Gateway->canReadLine() && !answer.startsWith("255;255;3;0;4;"))
                answer = connected.Gateway->readLine();
            return answer.startsWith("255;255;3;0;4;");
        });
        state.counters["Answer_ms"] = double(clock.elapsed());
        state.counters["LongestTurn_ms"] = watch.LongestMs();
        if (!answer.startsWith("255;255;3;0;4;251"))
            state.SkipWithError("no ID answer");
    }
}
BENCHMARK(BM_WindowAnswersAfterTenThousandSensors)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WindowStartsWithFullNetworkFile(benchmark::State& state) {
    TBenchWindow load("[STATUS]\nDEBUGGING=1\nSAVENODES=1\n");
    {
        TZarnet network(nullptr, nullptr, nullptr);
        network.AddDefaultNodes();
        for (int id = 1; id <= FullNodes; ++id) {
            TNode* node = network.AddNode(static_cast<uint8_t>(id));
            node->Sketch = "Sensor node";
            node->Version = "1.0";
            for (int child = 0; child < FullChildren; ++child) {
                TSensor* sensor = node->AddSensor(static_cast<uint8_t>(child));
                sensor->Type = 6;
                sensor->Description = "Temperature " + std::to_string(child);
            }
        }
        TNodeFile(network).SaveNodes(load.Files().NodeFile.toStdString());
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        load.Open();
        state.counters["StartUp_s"] = double(clock.elapsed()) / 1000.0;
        state.counters["Nodes"] = double(load.Core().Nodes.size());
        load.Window.reset();
    }
}
BENCHMARK(BM_WindowStartsWithFullNetworkFile)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowTCPBurst(benchmark::State& state) {
    const QByteArray burst = TrafficBurst();
    TConnectedWindow connected;
    if (!connected.Connect()) {
        state.SkipWithError("the window did not connect");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        TTurnWatch watch;
        watch.Restart();
        const int32_t target = connected.Load.Core().RxCount + BurstLines;
        connected.Gateway->write(burst);
        TConnectedWindow::WaitUntil([&] { return connected.Load.Core().RxCount >= target; });
        longest = std::max(longest, watch.LongestMs());
    }
    state.SetItemsProcessed(state.iterations() * BurstLines);
    state.SetBytesProcessed(state.iterations() * burst.size());
    state.counters["LongestTurn_ms"] = longest;
}
BENCHMARK(BM_WindowTCPBurst)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// 254 nodes below the gateway: 10 in the first layer, 40 in the second, 80 in the third and the
// other 124 in the fourth, each below a node of the layer above in turn; every tenth a repeater,
// a few silent, dead, low on battery or updating.
TNetworkFacts FourLayers(uint8_t movedParentOf254 = 0) {
    const int layers[] = {10, 40, 80, 124};
    std::vector<TTopologyNode> mesh{{0, {}}};
    int first = 1, above = 0, aboveCount = 1;
    for (const int count : layers) {
        for (int i = 0; i < count; ++i)
            mesh.push_back({uint8_t(first + i), uint8_t(above + i % aboveCount)});
        above = first;
        aboveCount = count;
        first += count;
    }
    if (movedParentOf254 != 0)
        mesh.back().Parent = movedParentOf254;
    TNetworkFacts facts;
    facts.Topology = TTopology(mesh);
    for (const TTopologyNode& node : mesh) {
        TNodeFacts f;
        f.ID = node.ID;
        f.Sketch = "Sensor " + std::to_string(node.ID);
        f.Parent = node.Parent;
        f.Route = facts.Topology.Route(node.ID);
        f.Repeater = node.ID % 10 == 0;
        f.Health = node.ID % 17 == 0   ? THealthState::Dead
                   : node.ID % 13 == 0 ? THealthState::Silent
                                       : THealthState::Alive;
        f.BatteryLevel = node.ID % 11 == 0 ? 12 : 90;
        if (node.ID % 50 == 0)
            f.UpdateProgress = 40;
        facts.Nodes.push_back(f);
    }
    return facts;
}

// The view painted whole, through the paint event a turn of the event loop would send it.
void Paint(TMapView& view) {
    benchmark::DoNotOptimize(view.grab());
}

void BM_MapFirstPaint(benchmark::State& state) {
    const TNetworkFacts facts = FourLayers();
    for (auto _ : state) {
        TMapView view(nullptr);
        view.resize(900, 560);
        view.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        view.Show(facts);
        Paint(view);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["Nodes"] = double(facts.Nodes.size());
}
BENCHMARK(BM_MapFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_MapTopologyChange(benchmark::State& state) {
    const TNetworkFacts meshes[] = {FourLayers(), FourLayers(60)};
    TMapView view(nullptr);
    view.resize(900, 560);
    view.show();
    view.Show(meshes[0]);
    Paint(view);
    int next = 1;
    for (auto _ : state) {
        view.Show(meshes[next]);
        Paint(view);
        next ^= 1;
    }
    state.counters["Layouts"] = double(view.Layouts());
}
BENCHMARK(BM_MapTopologyChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A relay client on a thread of its own, sending as fast as the relay takes it.
class TRelayFlooder {
public:
    static constexpr int PhaseSeconds = 15;

    explicit TRelayFlooder(quint16 port) : Thread([this, port] { Run(port); }) {}
    ~TRelayFlooder() { Thread.join(); }
    bool Done() const { return Finished; }
    qint64 Sent() const { return Bytes; }

private:
    static QByteArray Phase(int phase, std::mt19937& random) {
        QByteArray chunk;
        while (chunk.size() < 256 * 1024) {
            switch (phase) {
            case 0: { // random bytes, a line feed wherever one falls
                QByteArray bytes(4096, '\0');
                for (char& byte : bytes)
                    byte = char(random());
                chunk += bytes;
                break;
            }
            case 1:
                chunk += QByteArray(4096, '\n');
                break;
            case 2:
                chunk += QByteArray(64 * 1024, 'x') + '\n';
                break;
            default:
                chunk += "5;1;1;0;2;1\n";
            }
        }
        return chunk;
    }
    void Run(quint16 port) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        std::mt19937 random(25);
        QElapsedTimer clock;
        if (client.waitForConnected(3000)) {
            clock.start();
            for (int phase = 0; phase < 4; ++phase) {
                const QByteArray chunk = Phase(phase, random);
                while (clock.elapsed() < (phase + 1) * PhaseSeconds * 1000 &&
                       client.state() == QAbstractSocket::ConnectedState) {
                    client.write(chunk);
                    while (client.bytesToWrite() > 0 && client.waitForBytesWritten(1000)) {
                    }
                    Bytes += chunk.size();
                }
            }
        }
        Finished = true;
    }

    std::atomic<qint64> Bytes{0};
    std::atomic<bool> Finished{false};
    std::thread Thread;
};

qint64 LogBytes(const QString& folder) {
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList({"Zarnet_*.log"}, QDir::Files))
        bytes += file.size();
    return bytes;
}

// Arg: 1 with the history on, 0 off.
void BM_WindowRelayFlood(benchmark::State& state) {
    const QByteArray history = state.range(0) != 0 ? "" : "[HISTORY]\nENABLED=0\n";
    for (auto _ : state) {
        TConnectedWindow connected("LOGGING=1\n" + history);
        if (!connected.Connect()) {
            state.SkipWithError("the window did not connect");
            return;
        }
        // A gateway takes what it is sent.
        qint64 forwarded = 0;
        QObject::connect(connected.Gateway, &QTcpSocket::readyRead,
                         [&] { forwarded += connected.Gateway->readAll().size(); });
        connected.Load.Window->findChild<QAction*>(QStringLiteral("tbGatewayMode"))->trigger();
        const qint64 logBefore = LogBytes(connected.Load.Dir.path());
        TTurnWatch watch;
        watch.Restart();
        TRelayFlooder flooder(connected.Load.Window->Parts().Controller.Settings().RelayPort);
        TConnectedWindow::WaitUntil([&] { return flooder.Done(); });
        connected.Load.Window->findChild<QAction*>(QStringLiteral("tbLogging"))->trigger();
        state.counters["LongestTurn_ms"] = watch.LongestMs();
        state.counters["ClientSent_MiB"] = double(flooder.Sent()) / (1024.0 * 1024.0);
        state.counters["LogGrowth_MiB"] =
            double(LogBytes(connected.Load.Dir.path()) - logBefore) / (1024.0 * 1024.0);
        state.counters["LogFiles"] =
            double(QDir(connected.Load.Dir.path()).entryList({"Zarnet_*.log"}).size());
        state.counters["Forwarded_MiB"] = double(forwarded) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_WindowRelayFlood)
    ->ArgName("History")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
