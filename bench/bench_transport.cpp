// The real links in front of the core: gateway lines over loopback TCP, over a pseudo-terminal
// and through a local Mosquitto broker, and the copy to a relay client. LinkTimeRatio is elapsed time over
// what a 115,200-baud link needs for the same bytes: 1m means the links and core take 0.1 % of it.
#include "core/uZarnetCore.h"
#include "transport/uGatewayConnection.h"
#include "transport/uMQTTClient.h"
#include "transport/uRelayServer.h"
#include "transport/uSerialLink.h"
#include "transport/uTCPLink.h"
#include "uMosquittoBroker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <optional>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr double LinkBitsPerByte = 10.0;
constexpr double LinkBaud = 115200.0;
constexpr int LinesPerRound = 2000;

// A round of gateway traffic: sensor values, housekeeping and the gateway's trace.
QByteArray Traffic() {
    const char* mix[] = {"1;0;1;0;0;21.5",
                         "1;1;1;0;1;64.2",
                         "2;3;1;0;16;1",
                         "1;255;3;0;0;87",
                         "0;0;3;0;9;TSF:MSG:READ,1-1-0,s=0,c=1,t=0,pt=7,l=5,sg=0:21.5",
                         "4;0;1;0;38;3.29"};
    QByteArray bytes;
    for (int i = 0; i < LinesPerRound; ++i)
        bytes += QByteArray(mix[i % std::size(mix)]) + '\n';
    return bytes;
}

class TLinkedCore {
public:
    TLinkedCore() : Core(&Serial, &TCP, &Relay) {
        Core.Event = &Event;
        Core.OnEvent = [this] { Event.Clear(); };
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

void Report(benchmark::State& state, qsizetype bytesPerRound) {
    const double bytes = double(bytesPerRound) * double(state.iterations());
    state.SetItemsProcessed(int64_t(LinesPerRound) * state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["LinkTimeRatio"] = benchmark::Counter(
        bytes * LinkBitsPerByte / LinkBaud, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The gateway on loopback TCP; optionally a relay client that gets a copy of every line.
void RunOverTCP(benchmark::State& state, bool withRelayClient) {
    QTcpServer gateway;
    gateway.listen(QHostAddress::LocalHost);
    TLinkedCore linked;
    linked.TCP.SetHost("127.0.0.1");
    linked.TCP.SetPort(gateway.serverPort());
    linked.TCP.Connect();
    gateway.waitForNewConnection(3000);
    QTcpSocket* peer = gateway.nextPendingConnection();
    QTcpSocket relayClient;
    if (withRelayClient) {
        linked.Relay.Listen(0);
        relayClient.connectToHost(QHostAddress::LocalHost, linked.Relay.ListeningPort());
        while (!linked.Relay.HasClient())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const QByteArray traffic = Traffic();
    for (auto _ : state) {
        peer->write(traffic);
        linked.WaitForLines(linked.Core.RxCount + LinesPerRound);
        if (withRelayClient)
            relayClient.readAll();
    }
    Report(state, traffic.size());
}

void BM_TCPLinkIntoCore(benchmark::State& state) {
    RunOverTCP(state, false);
}
BENCHMARK(BM_TCPLinkIntoCore)->UseRealTime();

void BM_TCPLinkWithRelayClient(benchmark::State& state) {
    RunOverTCP(state, true);
}
BENCHMARK(BM_TCPLinkWithRelayClient)->UseRealTime();

void BM_SerialLinkIntoCore(benchmark::State& state) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    TLinkedCore linked;
    linked.Serial.SetDevice(QString::fromLocal8Bit(::ttyname(slave)));
    if (!linked.Serial.Open().Ok) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    const QByteArray traffic = Traffic();
    for (auto _ : state) {
        const int32_t target = linked.Core.RxCount + LinesPerRound;
        qsizetype sent = 0;
        while (linked.Core.RxCount < target) {
            if (sent < traffic.size()) {
                const ssize_t n = ::write(master, traffic.constData() + sent, size_t(traffic.size() - sent));
                sent += n > 0 ? n : 0;
            }
            QCoreApplication::processEvents();
        }
    }
    Report(state, traffic.size());
    linked.Serial.Close();
    ::close(slave);
    ::close(master);
}
BENCHMARK(BM_SerialLinkIntoCore)->UseRealTime();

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

// A gateway publishing its lines to the broker, in this process and on the same event loop,
// so its own cost counts against the link.
class TPublishingGateway {
public:
    explicit TPublishingGateway(quint16 brokerPort) {
        QObject::connect(&Client, &TMQTTClient::Ready, [this] { Ready = true; });
        Client.Connect({"127.0.0.1", brokerPort, {}, {}, {}, false, {}}, "zarnet-in/#");
        while (!Ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        for (const QByteArray& line : Traffic().split('\n')) {
            TMQTTMessage message;
            if (MessageForLine("zarnet-out", line.toStdString(), message).empty())
                Messages.push_back(message);
        }
    }
    void PublishRound() {
        std::string error;
        for (size_t i = 0; i < Messages.size();) {
            if (Client.Publish(Messages[i], error) == TWriteResult::Written)
                ++i;
            else
                QCoreApplication::processEvents(); // the backlog is full: let it go out
        }
    }
    TMQTTClient Client;
    std::vector<TMQTTMessage> Messages;
    bool Ready = false;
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

void BM_MQTTLinkIntoCore(benchmark::State& state) {
    TMosquittoBroker broker;
    std::optional<TBrokeredCore> linked;
    if (!StartBrokered(state, broker, linked))
        return;
    TPublishingGateway gateway(broker.Port());
    for (auto _ : state) {
        const int32_t target = linked->Core.RxCount + int32_t(gateway.Messages.size());
        gateway.PublishRound();
        while (linked->Core.RxCount < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    Report(state, Traffic().size());
}
BENCHMARK(BM_MQTTLinkIntoCore)->UseRealTime();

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
