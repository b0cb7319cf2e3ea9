/*
 * Runs one simulated node as a chain of scheduled callbacks: power-on leads to Boot, Boot to the
 * bootloader or the application, and the application presents itself, reports and then keeps
 * re-arming its own round. Everything it says passes through one outbox that is emptied with small
 * gaps, while everything it hears enters through Deliver, which sorts by phase. Timers carry the
 * epoch in which they were set, so raising the epoch cancels a whole earlier life of the node at
 * once. Plan children and child states are parallel lists that share an index.
 */
#include "uSimNode.h"

#include "core/uTelegram.h"
#include "core/uTypeTables.h"
#include "uSimBootloader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* LibraryVersion = "2.0";
// Times are in milliseconds. This one and IDRetry pass through the environment's ReplyTimeout
// before use, while TimeRefresh is taken as it is.
constexpr TSimTime ListenWindow = 1000;
constexpr TSimTime IDRetry = 10000;
constexpr TSimTime TimeRefresh = 3600 * 1000;
// A sketch's send buffer is small; what does not fit is lost, as on a real node.
constexpr size_t MaxOutbox = 64;

// The pattern must hold exactly one int conversion; a result beyond 63 characters is cut.
std::string Format(const char* pattern, int value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// "HH:MM" of a time in seconds since 1970, as the controller's wall clock.
std::string ClockText(long long seconds) {
    // The second modulo keeps times before 1970 in range: -60 gives -60, then 86340, which reads
    // 23:59.
    const long long ofDay = ((seconds % 86400) + 86400) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld", ofDay / 3600, ofDay / 60 % 60);
    return text;
}

double Uniform(std::mt19937& random, double from, double to) {
    return std::uniform_real_distribution<double>(from, to)(random);
}

// Accepts only text that is a number to its last character: "12abc", "nan" and an overflowing
// "1e999" all give no value.
std::optional<double> ReadNumber(const std::string& text) {
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// FPlan is declared first and so is filled first; the other initialisers must read FPlan, because
// the parameter has been moved from by then.
TSimNode::TSimNode(TSimNodePlan plan, TSimEnvironment& environment)
    : FPlan(std::move(plan)), FEnvironment(environment), FID(FPlan.ID), FStoredID(FPlan.ID),
      FParent(FPlan.Parent), FBatteryLevel(FPlan.BatteryLevel) {
    if (FPlan.Bootloader != TSimBootloaderKind::None)
        FBootloader = std::make_unique<TSimBootloader>(*this);
    for (const auto& child : FPlan.Children)
        FChildren.push_back({child.Value});
}

// Defined here because the unique_ptr needs the complete TSimBootloader, which the header only
// declares.
TSimNode::~TSimNode() = default;

// The phase stays Off until Boot runs, so messages arriving during the delay are dropped. A boot
// delay of 2 s ends between 2000 and 3500 ms, which spreads nodes switched on together.
void TSimNode::PowerOn() {
    FPowered = true;
    ScheduleSilence();
    const double jitter = Uniform(FEnvironment.Random(), 0, 1500);
    Later(static_cast<TSimTime>(FPlan.BootDelaySeconds * 1000 + jitter), [this] { Boot(); });
}

// Not bound to the node's epoch: a reboot does not bring a node back into reach.
void TSimNode::ScheduleSilence() {
    // Without a planned silence both bounds stay 0, an empty range, so Silent() is false at any
    // time.
    if (!FPlan.Silence)
        return;
    auto& scheduler = FEnvironment.Scheduler();
    FSilentFrom = scheduler.Now() + static_cast<TSimTime>(FPlan.Silence->AfterSeconds * 1000);
    // A given duration lasts at least 1 ms, even if it rounds down to 0; without one the end lies
    // at the largest time there is.
    FSilentUntil =
        FPlan.Silence->ForSeconds
            ? FSilentFrom + std::max<TSimTime>(1, static_cast<TSimTime>(*FPlan.Silence->ForSeconds * 1000))
            : std::numeric_limits<TSimTime>::max();
    scheduler.At(FSilentFrom, [this] { FEnvironment.Note(Format("node %d falls silent", ID())); });
    if (FPlan.Silence->ForSeconds)
        scheduler.At(FSilentUntil, [this] { FEnvironment.Note(Format("node %d is heard again", ID())); });
}

bool TSimNode::Silent() const {
    const TSimTime now = FEnvironment.Scheduler().Now();
    return now >= FSilentFrom && now < FSilentUntil;
}

// The epoch must rise before Later is called, or the boot timer would be cancelled with the old
// ones. FDraining has to be reset by hand, since the callback that would clear it is now void and
// the outbox would stay blocked. Child values, clock and battery level survive.
void TSimNode::Reboot() {
    ++FEpoch;
    FPhase = TPhase::Off;
    FOutbox.clear();
    FDraining = false;
    FListenUntil = 0;
    Later(500, [this] { Boot(); });
}

// Cancels the application's timers as Reboot does, but sets no boot timer, so the node stays in
// this phase until something else moves it on.
void TSimNode::EnterBootloader() {
    ++FEpoch;
    FOutbox.clear();
    FDraining = false;
    FPhase = TPhase::Bootloader;
}

void TSimNode::Boot() {
    // Changes to the stored ID made while the node was running take effect here.
    FID = FStoredID;
    if (FBootloader) {
        FPhase = TPhase::Bootloader;
        FBootloader->Start();
    } else {
        StartApplication();
    }
}

bool TSimNode::Listening() const {
    if (FPhase == TPhase::Off || Silent())
        return false;
    return !FPlan.Battery || FEnvironment.Scheduler().Now() <= FListenUntil;
}

// The epoch is copied when the timer is set and compared when it fires: set in epoch 3, it does
// nothing once a reboot has made it 4. The callback keeps a plain pointer to the node, which must
// outlive it.
void TSimNode::Later(TSimTime delay, std::function<void()> action) {
    FEnvironment.Scheduler().After(delay, [this, epoch = FEpoch, action = std::move(action)] {
        if (epoch == FEpoch)
            action();
    });
}

void TSimNode::Send(TSimMessage message) {
    if (FOutbox.size() >= MaxOutbox)
        return;
    // The ID is stamped on queueing, not on transmission, and replaces whatever the caller put
    // there.
    message.Node = ID();
    FOutbox.push_back(std::move(message));
    DrainOutbox();
}

// Radio messages leave one after the other, a few milliseconds apart, as a real sketch sends them.
void TSimNode::DrainOutbox() {
    // At most one drain timer is pending; messages queued meanwhile wait for it to work through
    // the list.
    if (FDraining || FOutbox.empty())
        return;
    FDraining = true;
    const auto gap = static_cast<TSimTime>(Uniform(FEnvironment.Random(), 20, 45));
    Later(gap, [this] {
        FDraining = false;
        if (FOutbox.empty())
            return;
        TSimMessage message = std::move(FOutbox.front());
        FOutbox.pop_front();
        FEnvironment.Transmit(*this, message);
        // Each transmission moves the end of the listening window, so a battery node stays
        // reachable after the last message of a burst.
        FListenUntil = FEnvironment.Scheduler().Now() + FEnvironment.ReplyTimeout(ListenWindow);
        DrainOutbox();
    });
}

void TSimNode::SendInternal(uint8_t type, std::string payload, uint8_t child) {
    Send({0, child, C_INTERNAL, false, type, std::move(payload)});
}

void TSimNode::StartApplication() {
    // Read again because TakeID comes here without passing through Boot. Each call starts a new
    // chain of rounds, so a running application needs a new epoch first.
    FID = FStoredID;
    if (!FID) {
        RequestID();
        return;
    }
    FPhase = TPhase::Running;
    SendInternal(I_REGISTRATION_REQUEST, LibraryVersion);
    Present();
    if (FPlan.RequestTime)
        RequestTime();
    ReportAll();
    ScheduleRound();
}

void TSimNode::RequestID() {
    FPhase = TPhase::WaitingForID;
    SendInternal(I_ID_REQUEST, "");
    Later(FEnvironment.ReplyTimeout(IDRetry), [this] {
        // Taking an ID does not change the epoch, so this timer still fires afterwards; only the
        // phase stops it from asking again.
        if (FPhase == TPhase::WaitingForID)
            RequestID();
    });
}

void TSimNode::TakeID(const std::string& payload) {
    const auto id = ReadInteger(payload);
    // 0 and 255 are refused, the latter being what ID() reports for a node without one. After a
    // bad answer the node keeps waiting and the retry timer asks again; text that is no integer is
    // noted as -1.
    if (!id || *id < 1 || *id > 254) {
        FEnvironment.Note(
            Format("a node without ID ignored the ID answer %d", static_cast<int>(id.value_or(-1))));
        return;
    }
    // Must be stored before the application starts, which would otherwise find no ID and request
    // one again.
    FStoredID = static_cast<uint8_t>(*id);
    FEnvironment.Note(Format("the node without ID took ID %d", *FStoredID));
    StartApplication();
}

void TSimNode::Present() {
    Send({0, 255, C_PRESENTATION, false, FPlan.Repeater ? S_ARDUINO_REPEATER_NODE : S_ARDUINO_NODE,
          LibraryVersion});
    SendInternal(I_CONFIG, std::to_string(FParent));
    SendInternal(I_SKETCH_NAME, FPlan.Sketch);
    SendInternal(I_SKETCH_VERSION, FPlan.SketchVersion);
    PresentChildren();
    // The payload is two raw bytes. The brace form keeps the second one even when the flags are 0,
    // where a C string would end.
    SendInternal(I_SIGNING_PRESENTATION, std::string{char(1), char(FPlan.SigningFlags)});
}

void TSimNode::PresentChildren() {
    for (const auto& child : FPlan.Children)
        Send({0, child.ID, C_PRESENTATION, false, child.SensorType, child.Description});
}

void TSimNode::RequestTime() {
    SendInternal(I_TIME, "");
    Later(TimeRefresh, [this] { RequestTime(); });
}

// Unlike Round, this reports actuators too. Clock children wait until the controller has given a
// time.
void TSimNode::ReportAll() {
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FPlan.Children[i].Kind != TSimValueKind::Clock || FClockSeconds)
            ReportChild(i);
    if (FPlan.Battery)
        SendInternal(I_BATTERY_LEVEL, std::to_string(std::lround(FBatteryLevel)));
}

void TSimNode::ScheduleRound() {
    // An interval of 10 s at factor 1 gives 8 to 12 s, so nodes with equal intervals drift apart.
    const double seconds =
        FPlan.IntervalSeconds * FEnvironment.IntervalFactor() * Uniform(FEnvironment.Random(), 0.8, 1.2);
    Later(static_cast<TSimTime>(seconds * 1000), [this] { Round(); });
}

void TSimNode::Round() {
    ++FRounds;
    auto& random = FEnvironment.Random();
    for (size_t i = 0; i < FChildren.size(); ++i) {
        const auto& plan = FPlan.Children[i];
        auto& value = FChildren[i].Value;
        switch (plan.Kind) {
        // With a start of 20, a current value of 24 and a step of 1, the pull is -0.2 and the
        // result lies between 22.8 and 24.8.
        case TSimValueKind::Analog:
            // a random walk that leans back towards the starting value
            value += Uniform(random, -plan.Step, plan.Step) + (plan.Value - value) * 0.05;
            // Needs Min not above Max, as std::clamp is undefined otherwise.
            value = std::clamp(value, plan.Min, plan.Max);
            ReportChild(i);
            break;
        case TSimValueKind::Binary:
            // The draw is below 1, so a chance of 0 never flips and 1 always does. Anything above
            // 0 goes to Min, the rest to Max, so flipping both ways needs Min at or below 0 and
            // Max above it.
            if (Uniform(random, 0, 1) < plan.FlipChance)
                value = value > 0 ? plan.Min : plan.Max;
            ReportChild(i);
            break;
        case TSimValueKind::Clock:
            if (FClockSeconds)
                ReportChild(i);
            break;
        // Actuators change only through HandleSetOrRequest, which reports them at once.
        case TSimValueKind::Actuator:
            break;
        }
    }
    if (FPlan.Battery) {
        FBatteryLevel = std::max(0.0, FBatteryLevel - Uniform(random, 0, 0.3));
        if (FRounds % 3 == 0)
            SendInternal(I_BATTERY_LEVEL, std::to_string(std::lround(FBatteryLevel)));
    }
    ScheduleRound();
}

std::string TSimNode::ValueText(size_t index) const {
    const auto& plan = FPlan.Children[index];
    double value = FChildren[index].Value;
    if (plan.Kind == TSimValueKind::Clock) {
        if (!FClockSeconds)
            return "--:--";
        // The clock runs on from the last time received: 36000 set 90000 ms ago gives 36090, shown
        // as 10:01.
        return ClockText(*FClockSeconds + (FEnvironment.Scheduler().Now() - FClockSetAt) / 1000);
    }
    // Only the text is converted, 20 becoming 68; the stored value and its limits stay metric.
    if (plan.VariableType == V_TEMP && plan.Kind == TSimValueKind::Analog && !FMetric)
        value = value * 9 / 5 + 32;
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", plan.Decimals, value);
    return text;
}

void TSimNode::ReportChild(size_t index) {
    const auto& plan = FPlan.Children[index];
    Send({0, plan.ID, C_SET, false, plan.VariableType, ValueText(index)});
}

int TSimNode::FindChild(uint8_t id) const {
    for (size_t i = 0; i < FPlan.Children.size(); ++i)
        if (FPlan.Children[i].ID == id)
            return static_cast<int>(i);
    return -1;
}

// Does not check Listening() itself. Stream messages reach the bootloader in every phase but Off,
// even while the application runs; other messages are ignored during the bootloader phase.
void TSimNode::Deliver(const TSimMessage& message) {
    if (FPhase == TPhase::Off)
        return;
    if (message.Command == C_STREAM) {
        if (FBootloader)
            FBootloader->OnStream(message);
        return;
    }
    if (FPhase == TPhase::WaitingForID) {
        if (message.Command == C_INTERNAL && message.Type == I_ID_RESPONSE)
            TakeID(message.Payload);
        else if (message.Command == C_INTERNAL && message.Type == I_REBOOT)
            Reboot();
        return;
    }
    if (FPhase != TPhase::Running)
        return;
    if (message.Command == C_INTERNAL)
        HandleInternal(message);
    else if (message.Command == C_SET || message.Command == C_REQ)
        HandleSetOrRequest(message);
}

void TSimNode::HandleInternal(const TSimMessage& message) {
    switch (message.Type) {
    case I_CONFIG:
        // Any payload other than "M", even an empty one, switches temperature reports to
        // Fahrenheit.
        FMetric = message.Payload == "M";
        break;
    case I_TIME:
        if (const auto seconds = ReadInteger(message.Payload)) {
            // Both clock fields must be set before the reports below, which compute their text
            // from them. An unreadable time leaves the old clock running.
            FClockSeconds = *seconds;
            FClockSetAt = FEnvironment.Scheduler().Now();
            FEnvironment.Note(Format("node %d set its clock to ", ID()) + ClockText(*seconds));
            for (size_t i = 0; i < FChildren.size(); ++i)
                if (FPlan.Children[i].Kind == TSimValueKind::Clock)
                    ReportChild(i);
        }
        break;
    case I_HEARTBEAT_REQUEST:
        SendInternal(I_HEARTBEAT_RESPONSE, std::to_string(++FHeartbeats));
        break;
    case I_PRESENTATION:
        Present();
        break;
    case I_DISCOVER_REQUEST:
        Later(static_cast<TSimTime>(Uniform(FEnvironment.Random(), 0, 300)),
              [this] { SendInternal(I_DISCOVER_RESPONSE, std::to_string(FParent)); });
        break;
    case I_REBOOT:
        FEnvironment.Note(Format("node %d reboots", ID()));
        Reboot();
        break;
    case I_REGISTRATION_RESPONSE:
        FEnvironment.Note(Format("node %d registration ", ID()) +
                          (message.Payload == "0" ? "refused" : "accepted"));
        // A refused node keeps running and reporting, and merely asks again later.
        if (message.Payload == "0")
            Later(FEnvironment.ReplyTimeout(5000),
                  [this] { SendInternal(I_REGISTRATION_REQUEST, LibraryVersion); });
        break;
    case I_DEBUG:
        AnswerDebug(message.Payload);
        break;
    case I_CHILDREN:
        if (message.Payload == "C" && FPlan.Repeater)
            FEnvironment.Note(Format("repeater %d cleared its routing table", ID()));
        break;
    case I_PING:
        SendInternal(I_PONG, FParent == 0 ? "1" : "2");
        break;
    case I_VERSION:
        SendInternal(I_VERSION, LibraryVersion);
        break;
    default:
        break;
    }
}

void TSimNode::AnswerDebug(const std::string& request) {
    auto& random = FEnvironment.Random();
    if (request == "M")
        SendInternal(I_DEBUG, std::to_string(std::uniform_int_distribution<int>(540, 980)(random)));
    else if (request == "F")
        SendInternal(I_DEBUG, "8000000");
    else if (request == "V")
        SendInternal(I_DEBUG, std::to_string(FPlan.Battery ? 2600 + std::lround(FBatteryLevel * 7) : 3300));
    else if (request == "R")
        SendInternal(I_DEBUG, "parent=" + std::to_string(FParent));
    else if (request == "E") {
        // Only the stored ID goes; the reply and later messages still carry the current one until
        // the next start.
        FStoredID.reset();
        SendInternal(I_DEBUG, "EEPROM cleared");
    }
}

void TSimNode::HandleSetOrRequest(const TSimMessage& message) {
    const int index = FindChild(message.Child);
    if (index < 0)
        return;
    const auto& plan = FPlan.Children[static_cast<size_t>(index)];
    if (message.Command == C_REQ) {
        ReportChild(static_cast<size_t>(index));
        return;
    }
    // The echo comes before the check for actuators, so other children acknowledge too, and it
    // carries the payload as received, before clamping.
    if (message.Ack) {
        TSimMessage echo = message;
        Send(echo);
    }
    if (plan.Kind != TSimValueKind::Actuator)
        return;
    const auto value = ReadNumber(message.Payload);
    if (!value)
        return;
    double& state = FChildren[static_cast<size_t>(index)].Value;
    // With limits 0 and 100, "150" is held and reported as 100; a V_STATUS child then turns any
    // positive value into 1.
    state = std::clamp(*value, plan.Min, plan.Max);
    if (plan.VariableType == V_STATUS)
        state = state > 0 ? 1 : 0;
    ReportChild(static_cast<size_t>(index));
}

// Like ChangeID, this touches only the stored ID, whereas ChangeParent acts at once.
void TSimNode::ForgetID() {
    FStoredID.reset();
}
void TSimNode::ChangeID(uint8_t id) {
    FStoredID = id;
}
void TSimNode::ChangeParent(uint8_t parent) {
    FParent = parent;
}

// Version 2 with 3 updates becomes "2.3", which the controller sees at the next presentation.
void TSimNode::FirmwareInstalled(uint16_t version, int updates) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%d", version, updates);
    FPlan.SketchVersion = text;
}
