// Received lines through the core and the real main window (offscreen), with the Messages,
// Nodes and ZARController Debug grids live and following the newest row, painted as the event
// loop would between link reads. Reports lines a second, the multiple of a 115,200-baud link's
// line rate, and the peak resident size after 10,000 and after 1,000,000 lines.
#include "core/uZarnetCore.h"
#include "ui/uMain.h"
#include "ui/uStringGrid.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A busy network: sensor values from twenty nodes, housekeeping and the gateway's trace.
std::vector<std::string> TrafficMix() {
    std::vector<std::string> lines;
    for (int node = 1; node <= 20; ++node) {
        const std::string id = std::to_string(node);
        lines.push_back(id + ";0;1;0;0;21." + std::to_string(node % 10) + "\n");
        lines.push_back(id + ";1;1;0;1;6" + std::to_string(node % 10) + ".5\n");
        lines.push_back(id + ";2;1;0;2;1\n");
        lines.push_back(id + ";255;3;0;0;8" + std::to_string(node % 10) + "\n");
    }
    lines.push_back("0;255;3;0;9;read: 1-1-0 s=0,c=1,t=0,pt=7,l=5,sg=0:21.5\n");
    lines.push_back("0;255;3;0;14;Gateway startup complete.\n");
    return lines;
}

// A link hands the core what one read returned; the event loop runs between reads.
constexpr int LinesPerRead = 25;
// 115,200 baud, 10 bits a byte, about 24 bytes a line.
constexpr double LinkLinesPerSecond = 480.0;

class TWindowUnderLoad {
public:
    TWindowUnderLoad() {
        QFile ini(Dir.filePath("ZARController.ini"));
        ini.open(QIODevice::WriteOnly);
        // The update check would load the network stack halfway through the run: it stays off.
        ini.write("[COMMUNICATION]\nAUTOUPDATE=0\n[STATUS]\nDEBUGGING=1\nSAVENODES=0\n");
        ini.close();
        Window = std::make_unique<TfrmMain>(
            TProgramFiles{Dir.path(), Dir.filePath("ZARController.ini"), Dir.filePath("Zarnet.xml")});
        Window->show();
        QApplication::processEvents();
    }

    void Feed(long long lines) {
        for (long long sent = 0; sent < lines;) {
            for (int i = 0; i < LinesPerRead && sent < lines; ++i, ++sent)
                Window->Core().AppendReceived(Mix[static_cast<size_t>(Next++ % Mix.size())]);
            QApplication::processEvents();
        }
    }

    QTemporaryDir Dir;
    std::unique_ptr<TfrmMain> Window;
    const std::vector<std::string> Mix = TrafficMix();
    size_t Next = 0;
};

double PeakResidentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// First, so that nothing else has raised the peak yet.
void BM_WindowMemoryIsFlat(benchmark::State& state) {
    for (auto _ : state) {
        TWindowUnderLoad load;
        load.Feed(10'000);
        const double after10k = PeakResidentMiB();
        load.Feed(1'000'000 - 10'000);
        const double after1M = PeakResidentMiB();
        state.counters["PeakRSS_10k_MiB"] = after10k;
        state.counters["PeakRSS_1M_MiB"] = after1M;
        state.counters["Growth_MiB"] = after1M - after10k;
        state.counters["Rows_Messages"] =
            load.Window->findChild<TStringGrid*>(QStringLiteral("sgInput"))->model()->rowCount();
    }
}
BENCHMARK(BM_WindowMemoryIsFlat)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowReceivedLines(benchmark::State& state) {
    TWindowUnderLoad load;
    load.Feed(5'000); // every node and sensor known, every grid at its limit
    constexpr long long Batch = 1'000;
    for (auto _ : state)
        load.Feed(Batch);
    state.SetItemsProcessed(state.iterations() * Batch);
    state.counters["LinkMultiple"] = benchmark::Counter(
        static_cast<double>(state.iterations() * Batch) / LinkLinesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowReceivedLines)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
