// The real links in front of the core: gateway lines over loopback TCP, over a pseudo-terminal
// and through a local Mosquitto broker, and the copy to a relay client. LinkTimeRatio is elapsed time over
// what a 115,200-baud link needs for the same bytes: 1m means the links and core take 0.1 % of it. The burst
// runs hand the links 2 MB at once, as a gateway emptying its backlog does, and report the longest turn of
// the event loop meanwhile: how long a click would wait. The bridge's runs measure decoded values published
// to a local broker, what the bridge adds to the receive path, and how long a value takes from the
// gateway's line through the controller to the hub.
#include "PtyPair.h"
#include "bridge/uBridge.h"
#include "controller/uController.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "transport/uGatewayConnection.h"
#include "transport/uMQTTClient.h"
#include "transport/uRelayServer.h"
#include "transport/uSerialLink.h"
#include "transport/uTCPLink.h"
#include "uBenchCore.h"
#include "uMosquittoBroker.h"
#include "uTurnWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <span>
#include <unistd.h>

namespace {

// A byte takes ten bits on the wire: a start bit, eight data bits and a stop bit.
constexpr double LinkBitsPerByte = 10.0;
constexpr double LinkBaud = 115200.0;
constexpr int LinesPerRound = 2000;

// A round of gateway traffic: sensor values, housekeeping and the gateway's trace.
QByteArray Traffic(int lines = LinesPerRound) {
    const char* mix[] = {"1;0;1;0;0;21.5",
                         "1;1;1;0;1;64.2",
                         "2;3;1;0;16;1",
                         "1;255;3;0;0;87",
                         "0;0;3;0;9;TSF:MSG:READ,1-1-0,s=0,c=1,t=0,pt=7,l=5,sg=0:21.5",
                         "4;0;1;0;38;3.29"};
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += QByteArray(mix[i % std::size(mix)]) + '\n';
    return bytes;
}

// About 2 MB of the same traffic.
constexpr int BurstLines = 70'000;

// A consumer of the core's events that spends this long on every received line; 10 us is the
// window's pace at 100,000 lines a second.
using TLineCost = std::chrono::microseconds;

void Spend(TLineCost cost) {
    const auto until = std::chrono::steady_clock::now() + cost;
    while (std::chrono::steady_clock::now() < until) {
    }
}

class TLinkedCore {
public:
    explicit TLinkedCore(TLineCost lineCost = {}) : Core(&Serial, &TCP, &Relay) {
        Core.Event = &Event;
        Core.OnEvent = [this, lineCost] {
            if (Event.Kind == ZM_RECEIVED)
                Spend(lineCost);
            Event.Clear();
        };
        Core.AddDefaultNodes();
    }
    void WaitForLines(int32_t count) {
        while (Core.RxCount < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    TSerialLink Serial;
    TTCPLink TCP;
    TRelayServer Relay;
    TZARMessage Event;
    TZarnet Core;
};

void Report(benchmark::State& state, qsizetype bytesPerRound, int linesPerRound = LinesPerRound) {
    const double bytes = double(bytesPerRound) * double(state.iterations());
    state.SetItemsProcessed(int64_t(linesPerRound) * state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["LinkTimeRatio"] = benchmark::Counter(
        bytes * LinkBitsPerByte / LinkBaud, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The gateway on loopback TCP; optionally a relay client that gets a copy of every line.
void RunOverTCP(benchmark::State& state, bool withRelayClient) {
    QTcpServer gateway;
    // With no port given the system picks a free one, which serverPort() then hands to the link.
    // Listening has to come before Connect.
    gateway.listen(QHostAddress::LocalHost);
    TLinkedCore linked;
    linked.TCP.SetHost("127.0.0.1");
    linked.TCP.SetPort(gateway.serverPort());
    linked.TCP.Connect();
    gateway.waitForNewConnection(3000);
    // The socket is a child of the server, which deletes it.
    QTcpSocket* peer = gateway.nextPendingConnection();
    QTcpSocket relayClient;
    if (withRelayClient) {
        linked.Relay.Listen(0);
        relayClient.connectToHost(QHostAddress::LocalHost, linked.Relay.ListeningPort());
        // Both ends of the relay connection live in this thread, so the loop has to run until the
        // server has taken the client. Without this wait the first lines could pass before there
        // is anyone to copy them to.
        while (!linked.Relay.HasClient())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const QByteArray traffic = Traffic();
    for (auto _ : state) {
        // The write only queues the bytes, and the event loop inside WaitForLines sends them.
        // RxCount is therefore still the count before this round when the target is worked out.
        peer->write(traffic);
        linked.WaitForLines(linked.Core.RxCount + LinesPerRound);
        // Drops the copies that have arrived, so the client's buffer does not grow from round to
        // round.
        if (withRelayClient)
            relayClient.readAll();
    }
    Report(state, traffic.size());
}

void BM_TCPLinkIntoCore(benchmark::State& state) {
    RunOverTCP(state, false);
}
// Rates use wall-clock time, because time spent asleep in the event loop would not show up as CPU
// time.
BENCHMARK(BM_TCPLinkIntoCore)->UseRealTime();

void BM_TCPLinkWithRelayClient(benchmark::State& state) {
    RunOverTCP(state, true);
}
BENCHMARK(BM_TCPLinkWithRelayClient)->UseRealTime();

// A 2 MB backlog over loopback TCP: range(0) is the consumer's cost per line in microseconds.
void BM_TCPBurstIntoCore(benchmark::State& state) {
    QTcpServer gateway;
    gateway.listen(QHostAddress::LocalHost);
    TLinkedCore linked(TLineCost(state.range(0)));
    linked.TCP.SetHost("127.0.0.1");
    linked.TCP.SetPort(gateway.serverPort());
    linked.TCP.Connect();
    gateway.waitForNewConnection(3000);
    QTcpSocket* peer = gateway.nextPendingConnection();
    const QByteArray burst = Traffic(BurstLines);
    TTurnWatch turns;
    for (auto _ : state) {
        peer->write(burst);
        // Into the kernel before the link may read, as a backlog is.
        while (peer->bytesToWrite() > 0 && peer->waitForBytesWritten(0)) {
        }
        turns.Restart();
        linked.WaitForLines(linked.Core.RxCount + BurstLines);
    }
    Report(state, burst.size(), BurstLines);
    state.counters["LongestTurn_ms"] = turns.LongestMs();
}
BENCHMARK(BM_TCPBurstIntoCore)->Arg(0)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// Writes what the terminal takes of bytes from sent on, without blocking; gives the new position.
qsizetype WriteFrom(const TPtyPair& device, const QByteArray& bytes, qsizetype sent) {
    if (sent >= bytes.size())
        return sent;
    const ssize_t n =
        ::write(device.MasterDescriptor(), bytes.constData() + sent, size_t(bytes.size() - sent));
    return sent + (n > 0 ? n : 0);
}

void RunOverPty(benchmark::State& state, int lines, TLineCost lineCost) {
    TPtyPair device;
    if (!device.Ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int master = device.MasterDescriptor();
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    TLinkedCore linked(lineCost);
    linked.Serial.SetDevice(device.SlavePath);
    linked.Serial.Connect();
    if (linked.Serial.Status().State != TLinkState::Open) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    const QByteArray traffic = Traffic(lines);
    TTurnWatch turns;
    for (auto _ : state) {
        const int32_t target = linked.Core.RxCount + lines;
        turns.Restart();
        for (qsizetype sent = 0; linked.Core.RxCount < target;) {
            sent = WriteFrom(device, traffic, sent);
            QCoreApplication::processEvents();
        }
    }
    Report(state, traffic.size(), lines);
    state.counters["LongestTurn_ms"] = turns.LongestMs();
    linked.Serial.Close();
}

void BM_SerialLinkIntoCore(benchmark::State& state) {
    RunOverPty(state, LinesPerRound, {});
}
BENCHMARK(BM_SerialLinkIntoCore)->UseRealTime();

// 2 MB as fast as a pseudo-terminal passes it: range(0) as for TCP.
void BM_SerialBurstIntoCore(benchmark::State& state) {
    RunOverPty(state, BurstLines, TLineCost(state.range(0)));
}
BENCHMARK(BM_SerialBurstIntoCore)->Arg(0)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The core on the link owner over a local broker, started as the window would start it.
class TBrokeredCore {
public:
    explicit TBrokeredCore(quint16 brokerPort) {
        Core.Event = &Event;
        Core.OnEvent = [this] { Event.Clear(); };
        Core.AddDefaultNodes();
        TGatewaySettings settings;
        settings.MQTT.Active = true;
        settings.MQTT.Port = brokerPort;
        Connection.SetSettings(settings);
    }
    bool Open() {
        Connection.Connect();
        return WaitForOpen();
    }
    bool WaitForOpen() {
        QElapsedTimer clock;
        clock.start();
        while (Connection.State() != TLinkState::Open && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return Connection.State() == TLinkState::Open;
    }
    TGatewayConnection Connection;
    TRelayServer Relay;
    TZARMessage Event;
    TZarnet Core{&Connection, nullptr, &Relay};
};

// A gateway publishing its lines to the broker from a thread of its own, as a gateway elsewhere
// would: the event loop measured is the link's and the core's alone.
class TPublishingGateway {
public:
    // A gateway that hears itself knows when the broker has passed a round on.
    TPublishingGateway(quint16 brokerPort, bool hearsItself) {
        for (const QByteArray& line : Traffic().split('\n')) {
            TMQTTMessage message;
            if (MessageForLine("zarnet-out", line.toStdString(), message).empty())
                Messages.push_back(message);
        }
        Thread.start();
        Context.moveToThread(&Thread);
        QMetaObject::invokeMethod(
            &Context,
            [this, brokerPort, hearsItself] {
                Client = std::make_unique<TMQTTClient>();
                bool ready = false;
                QObject::connect(Client.get(), &TMQTTClient::Ready, [&ready] { ready = true; });
                Client->SetMessageHandler([this](std::span<const TMQTTMessage> messages) {
                    Heard += messages.size();
                    if (Heard % Messages.size() == 0)
                        RoundPassed.release();
                });
                Client->Connect({"127.0.0.1", brokerPort, {}, {}, {}, false, {}},
                                hearsItself ? "zarnet-out/#" : "zarnet-in/#");
                while (!ready)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            },
            Qt::BlockingQueuedConnection);
    }
    ~TPublishingGateway() {
        QMetaObject::invokeMethod(
            &Context, [this] { Client.reset(); }, Qt::BlockingQueuedConnection);
        Thread.quit();
        Thread.wait();
    }
    // Returns at once; the gateway's thread publishes the round.
    void PublishRound() {
        QMetaObject::invokeMethod(&Context, [this] {
            std::string error;
            for (size_t i = 0; i < Messages.size();) {
                if (Client->Publish(Messages[i], error) == TWriteResult::Written)
                    ++i;
                else
                    QCoreApplication::processEvents(); // the backlog is full: let it go out
            }
        });
    }
    // Blocks until the broker has passed the round on: meanwhile the link reads nothing, and the
    // round waits for it as a backlog.
    void PublishRoundAndWait() {
        PublishRound();
        RoundPassed.acquire();
    }
    std::vector<TMQTTMessage> Messages;

private:
    size_t Heard = 0;
    QSemaphore RoundPassed;
    QThread Thread;
    QObject Context; // lives in the gateway's thread
    std::unique_ptr<TMQTTClient> Client;
};

// A broker started and the core's link open on it, or the benchmark skipped with the reason.
bool StartBrokered(benchmark::State& state, TMosquittoBroker& broker, std::optional<TBrokeredCore>& linked) {
    if (!broker.Start()) {
        state.SkipWithError("no Mosquitto broker");
        return false;
    }
    linked.emplace(broker.Port());
    if (!linked->Open()) {
        state.SkipWithError("the MQTT link did not open");
        return false;
    }
    return true;
}

// range(0) 0: the gateway's lines stream in while the link reads them, a message or two a turn;
// 1: they wait at the link as a backlog (a broker passing on what piled up), timed from the
// link's first read to its last line.
void BM_MQTTLinkIntoCore(benchmark::State& state) {
    TMosquittoBroker broker;
    std::optional<TBrokeredCore> linked;
    if (!StartBrokered(state, broker, linked))
        return;
    const bool backlog = state.range(0) == 1;
    TPublishingGateway gateway(broker.Port(), backlog);
    TTurnWatch turns;
    for (auto _ : state) {
        const int32_t target = linked->Core.RxCount + int32_t(gateway.Messages.size());
        if (backlog)
            gateway.PublishRoundAndWait();
        else
            gateway.PublishRound();
        QElapsedTimer clock;
        clock.start();
        turns.Restart();
        while (linked->Core.RxCount < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    Report(state, Traffic().size());
    state.counters["LongestTurn_ms"] = turns.LongestMs();
}
BENCHMARK(BM_MQTTLinkIntoCore)->Arg(0)->Arg(1)->UseManualTime();

// From a restarted broker's first answer to the link open again, with the program's own pauses.
void BM_MQTTReconnectAfterBrokerRestart(benchmark::State& state) {
    TMosquittoBroker broker;
    std::optional<TBrokeredCore> linked;
    if (!StartBrokered(state, broker, linked))
        return;
    for (auto _ : state) {
        broker.Stop();
        while (linked->Connection.State() == TLinkState::Open)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        broker.Start();
        QElapsedTimer clock;
        clock.start();
        if (!linked->WaitForOpen()) {
            state.SkipWithError("the MQTT link did not come back");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_MQTTReconnectAfterBrokerRestart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- the bridge to a home-automation hub

// A bridge online at a local broker, over a registry of its own.
class TBrokeredBridge {
public:
    explicit TBrokeredBridge(quint16 brokerPort, bool discovery = true) {
        TBridgeSettings settings;
        settings.Enabled = true;
        settings.Port = brokerPort;
        settings.Discovery = discovery;
        Bridge.Apply(settings, "Zarnet", true, {});
        Wait([this] { return Bridge.State() == TBridgeState::Online; });
    }
    static void Wait(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    std::vector<std::unique_ptr<TNode>> Nodes;
    TBridge Bridge{{&Nodes, {}, {}}};
};

// Decoded values a second from the bridge's input until the broker has acknowledged each: 10,000 sensor
// values a round, each on a topic of its own, as a network of 50 nodes with 200 sensors reports them.
// range(0) 1 also watches the event loop's turns, at the cost of a loop that never rests.
void BM_BridgeValuesToBroker(benchmark::State& state) {
    TMosquittoBroker broker;
    if (!broker.Start()) {
        state.SkipWithError("no Mosquitto broker");
        return;
    }
    TBrokeredBridge bridged(broker.Port(), false);
    if (bridged.Bridge.State() != TBridgeState::Online) {
        state.SkipWithError("the bridge did not connect");
        return;
    }
    constexpr int NodeCount = 50, SensorsPerNode = 200, ValuesPerRound = NodeCount * SensorsPerNode;
    std::vector<std::unique_ptr<TZARTelegram>> values;
    for (int n = 1; n <= NodeCount; ++n) {
        TNode* node = bridged.Nodes.emplace_back(std::make_unique<TNode>(uint8_t(n))).get();
        for (int s = 0; s < SensorsPerNode; ++s) {
            auto& telegram = *values.emplace_back(std::make_unique<TZARTelegram>());
            telegram.Node = node;
            telegram.Sensor = node->AddSensor(uint8_t(s));
            telegram.Command = C_SET;
            telegram.MsgType = V_TEMP;
        }
    }
    int round = 0;
    std::optional<TTurnWatch> turns;
    if (state.range(0) == 1)
        turns.emplace();
    for (auto _ : state) {
        const std::string payload = std::to_string(20 + round++ % 10) + ".5";
        QElapsedTimer clock;
        clock.start();
        if (turns)
            turns->Restart();
        for (const auto& telegram : values) {
            telegram->Payload = payload;
            bridged.Bridge.TelegramReceived(*telegram);
        }
        TBrokeredBridge::Wait([&] { return bridged.Bridge.Backlog() == 0; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.SetItemsProcessed(int64_t(ValuesPerRound) * state.iterations());
    if (turns)
        state.counters["LongestTurn_ms"] = turns->LongestMs();
}
BENCHMARK(BM_BridgeValuesToBroker)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Enough lines that the turn which publishes them, between the rounds, weighs little on what is timed.
constexpr int BridgedLinesPerRound = 20'000;

double ThreadNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// A controller as the window and the service run it, on a gateway link without a wire and with the
// history off; bridged to the broker on `bridgePort` unless it is 0.
class TBenchController {
public:
    explicit TBenchController(quint16 bridgePort) {
        QFile ini(Folder.filePath("ZARController.ini"));
        if (ini.open(QIODevice::WriteOnly)) {
            QByteArray settings = "[COMMUNICATION]\nAUTOUPDATE=0\n[HISTORY]\nENABLED=0\n";
            if (bridgePort != 0)
                settings += "[BRIDGE]\nENABLED=1\nPORT=" + QByteArray::number(bridgePort) + "\n";
            ini.write(settings);
        }
        ini.close();
        Controller = std::make_unique<TController>(TProgramFiles::InOneFolder(Folder.path()),
                                                   TControllerLinks{&Gateway, nullptr});
        Controller->Open();
        Controller->Core().AddDefaultNodes();
        Controller->Connect();
        if (bridgePort != 0)
            TBrokeredBridge::Wait([this] { return Online(); });
    }
    bool Online() const {
        return Controller->Bridge() && Controller->Bridge()->State() == TBridgeState::Online;
    }

    QTemporaryDir Folder;
    TFakeLink Gateway;
    std::unique_ptr<TController> Controller;
};

// What the bridge adds to the receive path: the same round of gateway lines through a core alone,
// through the controller without a bridge and through the controller bridged to a local broker,
// each timed without the publishing, which runs afterwards, once a turn. BridgeShare is the time the
// bridge adds over the core's own.
void BM_ReceivePathWithBridge(benchmark::State& state) {
    TMosquittoBroker broker;
    if (!broker.Start()) {
        state.SkipWithError("no Mosquitto broker");
        return;
    }
    TIdleCore core;
    TBenchController alone(0), bridged(broker.Port());
    if (!bridged.Online()) {
        state.SkipWithError("the bridge did not connect");
        return;
    }
    // The core takes a line, the controllers what the link delivers: the line and its line feed.
    std::vector<std::string> lines, delivered;
    for (const QByteArray& line : Traffic(BridgedLinesPerRound).split('\n'))
        if (!line.isEmpty()) {
            lines.push_back(line.toStdString());
            delivered.push_back(lines.back() + '\n');
        }
    // On the thread's own clock, so that other processes taking the machine meanwhile count for none.
    const auto timed = [](const std::vector<std::string>& round,
                          const std::function<void(const std::string&)>& take) {
        const double start = ThreadNanoseconds();
        for (const std::string& line : round)
            take(line);
        return ThreadNanoseconds() - start;
    };
    const auto toCore = [&core](const std::string& line) { core.Core.ProcessLine(line); };
    const auto toAlone = [&alone](const std::string& line) { alone.Gateway.Deliver(line); };
    const auto toBridged = [&bridged](const std::string& line) { bridged.Gateway.Deliver(line); };
    // The nodes present their sensors first, as they do at start.
    for (const std::string presentation :
         {"1;0;0;0;6;Outside", "1;1;0;0;7;Air", "2;3;0;0;0;Door", "4;0;0;0;30;Mains"}) {
        toCore(presentation);
        toAlone(presentation + '\n');
        toBridged(presentation + '\n');
    }
    QCoreApplication::processEvents();
    double coreTime = 0, controllerTime = 0, bridgedTime = 0;
    for (auto _ : state) {
        coreTime += timed(lines, toCore);
        controllerTime += timed(delivered, toAlone);
        const double withBridge = timed(delivered, toBridged);
        bridgedTime += withBridge;
        state.SetIterationTime(withBridge / 1e9);
        QCoreApplication::processEvents(); // the bridge's turn: to the broker
    }
    const double taken = double(lines.size()) * double(state.iterations());
    state.SetItemsProcessed(int64_t(taken));
    state.counters["CoreLines_per_s"] = taken / (coreTime / 1e9);
    state.counters["ControllerLines_per_s"] = taken / (controllerTime / 1e9);
    state.counters["BridgedLines_per_s"] = taken / (bridgedTime / 1e9);
    state.counters["BridgeShare"] = (bridgedTime - controllerTime) / coreTime;
}
BENCHMARK(BM_ReceivePathWithBridge)->UseManualTime();

// From a value's line on the gateway link to its state topic at a hub on the same broker, through the
// controller as the window and the service run it: the core, node health, the bridge's turn and the
// broker. One value at a time, each waited for; median and longest in milliseconds.
void BM_ValueToStateTopicThroughController(benchmark::State& state) {
    TMosquittoBroker broker;
    if (!broker.Start()) {
        state.SkipWithError("no Mosquitto broker");
        return;
    }
    TBenchController bridged(broker.Port());
    std::string arrived;
    TMQTTClient hub;
    hub.SetMessageHandler([&arrived](std::span<const TMQTTMessage> messages) {
        for (const TMQTTMessage& message : messages)
            arrived = message.Payload;
    });
    hub.Connect({"127.0.0.1", broker.Port(), {}, {}, {}, false, {}}, "zarnet/1/0/V_TEMP");
    TBrokeredBridge::Wait([&] { return hub.IsReady(); });
    // The sensor presents itself and gives a first value, untimed: a topic's start is no value's.
    bridged.Gateway.Deliver("1;0;0;0;6;Outside\n");
    bridged.Gateway.Deliver("1;0;1;0;0;20.0\n");
    TBrokeredBridge::Wait([&] { return arrived == "20.0"; });
    if (arrived != "20.0") {
        state.SkipWithError("the bridge or the hub did not connect");
        return;
    }
    std::vector<double> latencies;
    int value = 0;
    for (auto _ : state) {
        const std::string payload = "21." + std::to_string(value++);
        QElapsedTimer clock;
        clock.start();
        bridged.Gateway.Deliver("1;0;1;0;0;" + payload + "\n");
        TBrokeredBridge::Wait([&] { return arrived == payload; });
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["Median_ms"] = latencies[latencies.size() / 2] * 1000;
    state.counters["Longest_ms"] = latencies.back() * 1000;
}
BENCHMARK(BM_ValueToStateTopicThroughController)
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);

} // namespace
