/*
 * Connects a simulated gateway to a real link and drives both from Qt's event loop. A timer moves
 * the gateway's clock on with scaled real time; lines it produces pass through the fault injector
 * to the link, and bytes from the link go straight back to the gateway. With splitting on, the
 * pieces wait in a queue that a second timer empties. The queue and the disconnect timer belong to
 * the present connection and are reset when it ends.
 */
#include "uSimRunner.h"

namespace {

constexpr int TickMs = 10;
// What a controller may take, in real time, to answer a node.
constexpr double ControllerReplyMs = 300;
// Bounds the memory the queue takes when pieces arrive faster than they are written; pieces beyond
// it are dropped.
constexpr size_t MaxQueuedChunks = 20000;

TSimGatewayOptions GatewayOptions(const TSimOptions& options, const TSimNetworkPlan& plan, uint32_t seed) {
    TSimGatewayOptions gateway;
    gateway.DebugLog = options.DebugLog;
    gateway.Seed = seed;
    // Without a rate the factor 1 keeps the network's own intervals, and IntervalFactorFor is
    // spared a division by zero.
    gateway.IntervalFactor =
        options.Rate > 0 ? TSimRunner::IntervalFactorFor(plan, options.Rate, options.TimeScale) : 1;
    // The gateway counts simulated time, so the real allowance grows with the scale: at a time
    // scale of 10, 300 ms become 3000.
    gateway.ReplyFloor = static_cast<TSimTime>(ControllerReplyMs * options.TimeScale);
    return gateway;
}

std::unique_ptr<TSimLink> MakeLink(const TSimOptions& options) {
    switch (options.Link) {
    case TSimOptions::TLink::Pty:
        return std::make_unique<TSimPtyLink>();
    case TSimOptions::TLink::Mqtt:
        return std::make_unique<TSimMqttLink>(options.Host, options.Port, options.MqttOut.toStdString(),
                                              options.MqttIn.toStdString());
    case TSimOptions::TLink::Tcp:
        break;
    }
    return std::make_unique<TSimTcpLink>(options.Host, options.Port);
}

// The "%1" is left for Start to fill, because the address is asked for after the link is open;
// with port 0 it is not settled before.
QString StartText(TSimOptions::TLink link) {
    switch (link) {
    case TSimOptions::TLink::Pty:
        return QStringLiteral("serial device %1");
    case TSimOptions::TLink::Mqtt:
        return QStringLiteral("MQTT broker %1");
    case TSimOptions::TLink::Tcp:
        break;
    }
    return QStringLiteral("listening on %1");
}

} // namespace

// Adds up the lines per simulated second at the plan's own intervals, converts to real seconds and
// divides by the wanted rate. Three sensors reporting every 30 s give 0.1; at time scale 10 that
// is 1 line per real second, so a rate of 2 gives the factor 0.5 and halves the intervals.
double TSimRunner::IntervalFactorFor(const TSimNetworkPlan& plan, double rate, double timeScale) {
    double linesPerSimulatedSecond = 0;
    for (const auto& node : plan.Nodes) {
        // A battery counts as a third of a line per interval, and actuators count as none.
        double lines = node.Battery ? 1.0 / 3 : 0;
        for (const auto& child : node.Children)
            lines += child.Kind == TSimValueKind::Actuator ? 0 : 1;
        linesPerSimulatedSecond += lines / node.IntervalSeconds;
    }
    // A plan without periodic lines would give the factor 0; it keeps its intervals instead.
    if (linesPerSimulatedSecond <= 0)
        return 1;
    return linesPerSimulatedSecond * timeScale / rate;
}

// The faults get a seed of their own, derived from the gateway's, so one seed repeats both; the
// largest seed wraps to 0.
TSimRunner::TSimRunner(const TSimOptions& options, const TSimNetworkPlan& plan, uint32_t seed,
                       std::function<void(const QString&)> print, QObject* parent)
    : QObject(parent), FOptions(options), FPrint(std::move(print)), FLink(MakeLink(options)),
      FGateway(plan, GatewayOptions(options, plan, seed)), FFaults(options.Garbage, options.Split, seed + 1) {
    FGateway.OnLine = [this](const std::string& line) { Deliver(line); };
    FGateway.OnNote = [this](const std::string& text) { FPrint(QString::fromStdString(text)); };
    connect(FLink.get(), &TSimLink::Received, this,
            [this](const QByteArray& bytes) { FGateway.Receive(bytes.toStdString()); });
    connect(FLink.get(), &TSimLink::Notice, this, [this](const QString& text) { FPrint(text); });
    connect(FLink.get(), &TSimLink::ControllerConnected, this, &TSimRunner::ControllerConnected);
    connect(FLink.get(), &TSimLink::ControllerDisconnected, this, [this] {
        // A pending drop or leftover pieces must not reach the next controller. The chunk timer
        // may keep running: its next call finds the queue empty and stops it.
        FDisconnect.stop();
        FChunks.clear();
        FPrint(FOptions.Garbage > 0 ? QStringLiteral("controller disconnected, %1 malformed lines sent")
                                          .arg(FFaults.GarbageLines())
                                    : QStringLiteral("controller disconnected"));
    });
    FClock.setInterval(TickMs);
    connect(&FClock, &QTimer::timeout, this, &TSimRunner::Tick);
    FChunkTimer.setInterval(1);
    connect(&FChunkTimer, &QTimer::timeout, this, &TSimRunner::WriteChunks);
    FDisconnect.setSingleShot(true);
    connect(&FDisconnect, &QTimer::timeout, this, [this] {
        FPrint(QStringLiteral("dropping the controller after %1 s").arg(FOptions.DisconnectAfter));
        FLink->DropController();
    });
}

TSimRunner::~TSimRunner() = default;

QString TSimRunner::Start() {
    if (const QString error = FLink->Open(); !error.isEmpty())
        return error;
    FPrint(StartText(FOptions.Link).arg(FLink->Address()));
    // Has to start before the clock timer, as Tick reads it.
    FElapsed.start();
    FClock.start();
    // Covers a link that has its controller as soon as it is open.
    if (FLink->HasController())
        ControllerConnected();
    return {};
}

void TSimRunner::ControllerConnected() {
    FGateway.ControllerConnected();
    // Counts real seconds, unaffected by the time scale, and starts afresh with each connection.
    if (FOptions.DisconnectAfter > 0)
        FDisconnect.start(static_cast<int>(FOptions.DisconnectAfter * 1000));
}

void TSimRunner::Tick() {
    // Takes the time from the elapsed timer, not from the number of ticks, so a late tick catches
    // up: 2.5 real seconds at scale 4 are 10000 ms, however many ticks came.
    FGateway.AdvanceTo(static_cast<TSimTime>(static_cast<double>(FElapsed.elapsed()) * FOptions.TimeScale));
}

void TSimRunner::Deliver(const std::string& line) {
    // Without a controller the line is lost, not kept for the next one.
    if (!FLink->HasController())
        return;
    for (const auto& chunk : FFaults.Frame(line)) {
        if (!FOptions.Split) {
            FLink->Write(QByteArray::fromStdString(chunk));
        } else if (FChunks.size() < MaxQueuedChunks) {
            FChunks.push_back(QByteArray::fromStdString(chunk));
        }
    }
    if (!FChunks.empty() && !FChunkTimer.isActive())
        FChunkTimer.start();
}

// Split chunks go out apart, so that the controller receives them one by one.
void TSimRunner::WriteChunks() {
    // The share grows with the backlog, so a long queue drains faster: below 64 pieces one goes
    // out per call, at 640 there are 11.
    const size_t count = 1 + FChunks.size() / 64;
    for (size_t i = 0; i < count && !FChunks.empty(); ++i) {
        FLink->Write(FChunks.front());
        FChunks.pop_front();
    }
    if (FChunks.empty())
        FChunkTimer.stop();
}
