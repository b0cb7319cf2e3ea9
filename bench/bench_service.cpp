// zarnet serve, the controller without a window, its history on and every log line written to
// standard output a line at a time (here /dev/null).
// - ServiceTCPBurst: 2 MB of lines through the real TCP link over loopback at once, as a gateway
//   emptying its backlog sends them, into the service as `zarnet serve` runs it: lines a second and
//   the longest turn of its event loop.
// - ServiceAtRest: `zarnet serve` as a process of its own after 254 nodes of 10 sensors each have
//   presented themselves and reported a value, and it has saved them: its resident size (now and
//   at its peak), and the CPU time it takes in the seconds the gateway then says nothing.
#include "controller/uController.h"
#include "core/uZarnetCore.h"
#include "uBenchTraffic.h"
#include "uServe.h"
#include "uTurnWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr int Nodes = 254;
constexpr int SensorsPerNode = 10;
constexpr int QuietSeconds = 3;

// The event loop runs until the condition holds; a timer of its own wakes it to see the time.
template <typename TCondition> bool WaitUntil(TCondition condition, int timeoutMs = 60'000) {
    QTimer tick;
    tick.start(50);
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
}

// A gateway the benchmark plays over loopback TCP, and the settings file of a service that uses it,
// with the history on and the update check off.
class TBenchGateway {
public:
    TBenchGateway() {
        Server.listen(QHostAddress::LocalHost);
        QFile ini(Settings());
        ini.open(QIODevice::WriteOnly);
        ini.write("[COMMUNICATION]\nTCPACTIVE=1\nIP=127.0.0.1\nPORT=" +
                  QByteArray::number(Server.serverPort()) + "\nAUTOUPDATE=0\n[STATUS]\nAUTOID=1\n");
    }

    QString Settings() const { return Dir.filePath("ZARController.ini"); }
    QString State() const { return Dir.filePath("state"); }

    // The service's connection, once it is made.
    bool Accept() {
        if (!WaitUntil([this] { return Server.hasPendingConnections(); }))
            return false;
        Link = Server.nextPendingConnection();
        return Link->state() == QAbstractSocket::ConnectedState;
    }

    // Sends the lines, then asks for the time: the answer comes once every line before it is handled.
    bool SendAndWaitForTheService(const QByteArray& lines) {
        Link->write(lines + "1;255;3;0;1;\n");
        QByteArray answer;
        return WaitUntil([&] {
            while (Link->canReadLine() && !answer.startsWith("1;255;3;0;1;"))
                answer = Link->readLine();
            return answer.startsWith("1;255;3;0;1;");
        });
    }

    QTemporaryDir Dir;
    QTcpServer Server;
    QTcpSocket* Link = nullptr;
};

void BM_ServiceTCPBurst(benchmark::State& state) {
    const QByteArray burst = TrafficBurst();
    TBenchGateway gateway;
    std::ofstream console("/dev/null");
    TProgramFiles files = TProgramFiles::InOneFolder(gateway.State());
    files.IniFile = gateway.Settings();
    TService service(files, console);
    if (!service.Start(false) || !gateway.Accept()) {
        state.SkipWithError("the service did not connect");
        return;
    }
    const TZarnet& core = service.Controller().Core();
    double longest = 0;
    for (auto _ : state) {
        TTurnWatch watch;
        watch.Restart();
        const int32_t target = core.RxCount + BurstLines;
        gateway.Link->write(burst);
        WaitUntil([&] { return core.RxCount >= target; });
        longest = std::max(longest, watch.LongestMs());
    }
    state.SetItemsProcessed(state.iterations() * BurstLines);
    state.SetBytesProcessed(state.iterations() * burst.size());
    state.counters["LongestTurn_ms"] = longest;
    service.Stop();
}
BENCHMARK(BM_ServiceTCPBurst)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// From /proc/PID/status, in MiB.
double StatusMiB(qint64 pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

// User and system time so far, in ms.
double CpuMs(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which is in parentheses: utime and stime are the 12th and 13th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12)
            ticks += std::stoll(field);
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_ServiceAtRest(benchmark::State& state) {
    const QByteArray network =
        Joined(Presentations(Nodes, SensorsPerNode)) + Joined(Values(Nodes, SensorsPerNode));
    for (auto _ : state) {
        TBenchGateway gateway;
        QProcess service;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STATE_DIRECTORY", gateway.State());
        service.setProcessEnvironment(environment);
        service.setStandardOutputFile(QProcess::nullDevice());
        service.start(QStringLiteral(ZARNET_BINARY_DIR "/tools/zarnet/zarnet"),
                      {"serve", "--ini", gateway.Settings()});
        if (!gateway.Accept() || !gateway.SendAndWaitForTheService(network)) {
            state.SkipWithError("the service did not answer");
            return;
        }
        // Done once the nodes it learnt are saved, a few seconds after the last change.
        WaitUntil([&] { return QFile::exists(gateway.State() + "/Zarnet.xml"); });
        const qint64 pid = service.processId();
        const double before = CpuMs(pid);
        QElapsedTimer quiet;
        quiet.start();
        WaitUntil([&] { return quiet.elapsed() >= QuietSeconds * 1000; });
        state.counters["IdleCPU_ms"] = CpuMs(pid) - before;
        state.counters["RSS_MiB"] = StatusMiB(pid, "VmRSS");
        state.counters["PeakRSS_MiB"] = StatusMiB(pid, "VmHWM");
        // The program's own memory, and the libraries' pages it touched.
        state.counters["RSSAnon_MiB"] = StatusMiB(pid, "RssAnon");
        state.counters["RSSFile_MiB"] = StatusMiB(pid, "RssFile");
        service.terminate();
        service.waitForFinished(30'000);
    }
}
BENCHMARK(BM_ServiceAtRest)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
