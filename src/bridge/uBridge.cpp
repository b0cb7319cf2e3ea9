/*
 * Mirrors the registry's nodes and sensors to an MQTT broker and turns the hub's command messages
 * into values to send. The inputs, such as telegrams, presentations, health changes and deletions,
 * write payloads into slots of Topics; the per-node records in Nodes remember which slot holds
 * what, with None for nothing held. A change posts one Flush, which runs later from the event loop
 * and hands queued messages to the client while it has room. Commands take the opposite way,
 * through a chain of checks that ends in Sources.Send or a logged refusal. Apply must have started
 * the bridge first: until then the registry inputs are ignored.
 */
#include "bridge/uBridge.h"

#include "bridge/uBridgeTopics.h"
#include "core/uTelegram.h"
#include "core/uTypeTables.h"
#include "model/uTextFormat.h"
#include "model/uZarnetComponents.h"
#include "transport/uMQTTTopics.h"

#include <QSysInfo>
#include <QUtf8StringView>
#include <algorithm>
#include <utility>

namespace {

// Telegrams from this ID, and a registry entry that carries it, get no topics.
constexpr uint8_t Broadcast = 255;

// What keeps the bridge from starting with these settings, or an empty text.
std::string SettingsProblem(const TBridgeSettings& settings) {
    if (settings.Host.empty())
        return "no broker host is set";
    // Both prefixes are checked even when discovery is switched off.
    for (const std::string* prefix : {&settings.Prefix, &settings.DiscoveryPrefix}) {
        if (prefix->empty())
            return "a topic prefix is empty";
        if (std::string why = CheckTopicPrefix(*prefix); !why.empty())
            return why;
        // MQTT requires topic names to be valid UTF-8. The message shows the prefix through
        // VisibleBytes because its raw bytes may not be printable.
        if (!QUtf8StringView(prefix->data(), qsizetype(prefix->size())).isValidUtf8())
            return "the topic prefix \"" + VisibleBytes(*prefix) + "\" is not valid UTF-8";
    }
    return {};
}

// A broker drops a connected client when another arrives with the same ID. Adding the host name
// keeps the bridges of two machines from pushing each other out.
std::string ClientID(const TBridgeSettings& settings) {
    return settings.ClientID.empty() ? "zarnet-bridge-" + QSysInfo::machineHostName().toStdString()
                                     : settings.ClientID;
}

// The settings the broker connection is made with: a change of any of them connects anew.
auto ConnectionFields(const TBridgeSettings& s) {
    // A tuple of references, good for comparing two settings on the spot but not for keeping. The
    // password is not part of the settings, so Apply compares it separately.
    return std::tie(s.Host, s.Port, s.ClientID, s.User, s.TLS, s.CAFile, s.Prefix, s.Commands);
}

} // namespace

TBridge::TBridge(TBridgeSources sources, QObject* parent) : QObject(parent), Sources(std::move(sources)) {
    connect(&Connection, &TBridgeConnection::LogLine, this, &TBridge::LogLine);
    connect(&Connection, &TBridgeConnection::StateChanged, this, &TBridge::ConnectionStateChanged);
    // An acknowledgement makes room for another message in flight. Without this call a queue
    // longer than that limit would stand still until the next input.
    connect(&Connection.Client(), &TMQTTClient::Acknowledged, this, &TBridge::Changed);
    Connection.Client().SetMessageHandler(
        [this](std::span<const TMQTTMessage> messages) { Commands(messages); });
}

TBridge::~TBridge() {
    // Runs while the members still exist, so the Offline message can still be handed to the
    // connection.
    Stop();
}

// Chooses the smallest step that fits: stop, connect anew, announce again, or nothing when the
// settings are the same. A bridge that Start refused is still inactive, so the next call tries
// again even with unchanged settings.
void TBridge::Apply(const TBridgeSettings& settings, const std::string& network, bool metric,
                    std::string password) {
    // Context and Password may stay outdated here: once enabled again, the inactive bridge takes
    // the reconnect path, which sets both.
    if (!settings.Enabled) {
        Stop();
        Settings = settings;
        return;
    }
    const TDiscoveryContext context{settings.Prefix, settings.DiscoveryPrefix, network, metric};
    const bool reconnect =
        !Active || ConnectionFields(settings) != ConnectionFields(Settings) || password != Password;
    const bool reannounce = settings.Discovery != Settings.Discovery || context != Context;
    if (reconnect) {
        // Has to come before the new Settings and Context are stored, since Stop sends Offline to
        // the state topic of the old prefix.
        Stop();
        Settings = settings;
        Context = context;
        Password = std::move(password);
        Start();
        // Stop has emptied all slots, so everything the registry knows is put in again. Does
        // nothing if Start has refused the settings.
        AnnounceRegistry();
    } else if (reannounce) {
        // The connection and the slots remain. Here the topic prefix is unchanged, as another one
        // would have reconnected; configs that moved or are no longer wanted are replaced or
        // cleared one by one.
        Settings = settings;
        Context = context;
        AnnounceRegistry();
    }
}

void TBridge::Start() {
    if (const std::string problem = SettingsProblem(Settings); !problem.empty()) {
        emit LogLine("ERROR", "Bridge: cannot start: " + problem +
                                  " \u2014 check the Home automation page of Settings");
        return;
    }
    // Set only after the settings have passed, because the inputs and Stop rely on it.
    Active = true;
    const std::string stateTopic = BridgeStateTopic(Context.Prefix);
    // Added before the registry is announced, so the bridge's own state is the first topic held.
    // The endpoint below carries Offline for this same topic.
    Topics.Add(stateTopic, Online);
    TMQTTEndpoint endpoint{
        Settings.Host, Settings.Port, ClientID(Settings), Settings.User,
        Password,      Settings.TLS,  Settings.CAFile,    TMQTTMessage{stateTopic, std::string(Offline)}};
    Connection.Start(std::move(endpoint), Settings.Commands ? CommandFilter(Context.Prefix) : std::string());
}

void TBridge::Stop() {
    if (!Active)
        return;
    // A last chance for queued messages, as far as the connection is online and has room; what
    // remains is discarded with Topics below.
    Flush();
    Connection.Stop(TMQTTMessage{BridgeStateTopic(Context.Prefix), std::string(Offline)});
    Active = false;
    // Slot numbers mean something only within this one object. The node records that hold them
    // must go at the same time, or they would point at foreign topics.
    Topics = TRetainedTopics(QueueCapacity, TopicCapacity);
    for (auto& node : Nodes)
        node.reset();
    InfoDue.clear();
    TopicsFullReported = false;
    DroppedSoFar = 0;
    emit LogLine("INFO", "Bridge: stopped");
}

// ---- what the registry holds

void TBridge::AnnounceRegistry() {
    if (!Active || !Sources.Nodes)
        return;
    for (const auto& node : *Sources.Nodes)
        if (node->ID != Broadcast)
            AnnounceNode(*node);
}

void TBridge::AnnounceNode(const TNode& node) {
    TNodeTopics& topics = TopicsOf(node.ID);
    // Health is stored before it is published, since PublishAvailability reads it from the record.
    if (Sources.HealthOf && HasHealth(node.ID)) {
        topics.Health = Sources.HealthOf(node.ID);
        PublishAvailability(topics, node.ID);
    }
    // A level of 0xFF is not published. With a slot already in use, the last level heard is held
    // there and need not be put again.
    if (node.BatteryLevel != 0xFF && topics.Battery == None)
        PublishBattery(topics, node, node.BatteryLevel);
    ReconcileNode(node);
}

// Returns null without a registry or for an unknown ID. The node belongs to the registry, so the
// pointer is for immediate use.
TNode* TBridge::FindNode(uint8_t id) const {
    if (!Sources.Nodes)
        return nullptr;
    for (const auto& node : *Sources.Nodes)
        if (node->ID == id)
            return node.get();
    return nullptr;
}

// Creates the record on first use. The reference holds until NodeDeleted or Stop resets the entry.
TBridge::TNodeTopics& TBridge::TopicsOf(uint8_t node) {
    if (!Nodes[node])
        Nodes[node] = std::make_unique<TNodeTopics>();
    return *Nodes[node];
}

// Adds the variable when it is new. That may move the others in memory, so a reference from an
// earlier call for the same sensor must not be used afterwards.
TBridge::TVariableTopics& TBridge::VariableOf(TNodeTopics& topics, uint8_t sensor, uint8_t variable) {
    std::vector<TVariableTopics>& variables = topics.Sensors[sensor];
    for (TVariableTopics& known : variables)
        if (known.Variable == variable)
            return known;
    return variables.emplace_back(TVariableTopics{variable});
}

// ---- inputs

void TBridge::TelegramReceived(const TZARTelegram& telegram) {
    // Values come only from C_SET and battery levels only from I_BATTERY_LEVEL with a readable
    // byte. Other telegrams still count as a sign of life, through DueInfo at the end.
    if (!Active || !telegram.Node || telegram.Node->ID == Broadcast)
        return;
    const TNode& node = *telegram.Node;
    TNodeTopics& topics = TopicsOf(node.ID);
    if (telegram.Command == C_SET && telegram.Sensor)
        PublishValue(topics, node, *telegram.Sensor, telegram.MsgType, telegram.Payload);
    else if (telegram.Command == C_INTERNAL && telegram.MsgType == I_BATTERY_LEVEL)
        if (const std::optional<uint8_t> level = ReadByteField(telegram.Payload))
            PublishBattery(topics, node, *level);
    DueInfo(node.ID, topics, false);
}

void TBridge::SensorPresented(const TNode& node, const TSensor& sensor) {
    if (!Active || node.ID == Broadcast)
        return;
    // A presentation can give the sensor another type, and with it other entities, so its configs
    // are worked out afresh.
    ReconcileConfigs(node, sensor);
}

void TBridge::NodeFactsChanged(const TNode& node) {
    if (!Active || node.ID == Broadcast)
        return;
    ReconcileNode(node);
}

void TBridge::HealthChanged(const THealthChange& change) {
    if (!Active || !HasHealth(change.Node))
        return;
    TNodeTopics& topics = TopicsOf(change.Node);
    topics.Health = change.To;
    PublishAvailability(topics, change.Node);
    // The info text contains the health, so it is due even if the node was not heard again.
    DueInfo(change.Node, topics, true);
}

// The slots are cleared before the record goes, since it is the only place that knows their
// numbers. The ID may still stand in InfoDue; Flush skips it once the record is gone.
void TBridge::NodeDeleted(uint8_t node) {
    if (!Active || !Nodes[node])
        return;
    TNodeTopics& topics = *Nodes[node];
    for (std::vector<TVariableTopics>& sensor : topics.Sensors)
        ClearSensor(sensor);
    for (TSlot* slot : {&topics.Battery, &topics.BatteryConfig, &topics.Availability, &topics.Info})
        ClearSlot(*slot);
    Nodes[node].reset();
}

void TBridge::SensorDeleted(uint8_t node, uint8_t sensor) {
    if (Active && Nodes[node])
        ClearSensor(Nodes[node]->Sensors[sensor]);
}

// The node itself stays, with its battery, availability and info topics.
void TBridge::SensorsCleared(uint8_t node) {
    if (!Active || !Nodes[node])
        return;
    for (std::vector<TVariableTopics>& sensor : Nodes[node]->Sensors)
        ClearSensor(sensor);
}

// ---- what the inputs publish

void TBridge::PublishValue(TNodeTopics& topics, const TNode& node, const TSensor& sensor, uint8_t type,
                           const std::string& payload) {
    TVariableTopics& variable = VariableOf(topics, sensor.ID, type);
    // Storage for HubText, declared here so that the text it returns stays valid until Put has
    // taken it.
    std::string escaped;
    Put(variable.Value, HubText(payload, escaped),
        [&] { return ValueTopic(Context.Prefix, node.ID, sensor.ID, type); });
    // A variable the sensor's entities do not show becomes a plain sensor of its own.
    if (Settings.Discovery && variable.Config == None && !ShownByRows(sensor.Type, type))
        SetConfig(variable.Config, PlainSensorConfig(Context, node, sensor, type));
}

// The level is put even when it equals the last one. The config is made only with the first level;
// later changes to it come through ReconcileNode.
void TBridge::PublishBattery(TNodeTopics& topics, const TNode& node, uint8_t level) {
    Put(topics.Battery, std::to_string(level), [&] { return NodeTopic(Context.Prefix, node.ID, "battery"); });
    if (Settings.Discovery && topics.BatteryConfig == None)
        SetConfig(topics.BatteryConfig, BatteryConfig(Context, node));
}

void TBridge::PublishAvailability(TNodeTopics& topics, uint8_t node) {
    // A health state without a text publishes nothing and leaves the earlier text standing. Two
    // states with the same text cause one message, not two.
    if (const std::string_view text = AvailabilityText(topics.Health); !text.empty())
        PutIfChanged(topics.Availability, text, NodeTopic(Context.Prefix, node, "availability"));
}

void TBridge::ReconcileNode(const TNode& node) {
    for (const auto& sensor : node.Sensors)
        ReconcileConfigs(node, *sensor);
    TNodeTopics& topics = TopicsOf(node.ID);
    // With discovery on, the battery gets a config only after a level has been published, so no
    // entity appears for a node that never reported one.
    if (!Settings.Discovery)
        ClearSlot(topics.BatteryConfig);
    else if (topics.Battery != None)
        SetConfig(topics.BatteryConfig, BatteryConfig(Context, node));
    DueInfo(node.ID, topics, true);
}

// Each variable of the sensor gets the config its type gives it now: its row's, a plain sensor's
// for a value no row shows, or none.
void TBridge::ReconcileConfigs(const TNode& node, const TSensor& sensor) {
    TNodeTopics& topics = TopicsOf(node.ID);
    const std::span<const TDiscoveryRow> rows = RowsOf(sensor.Type);
    // Entries for all rows come first, so an entity is announced before its first value. Adding
    // them inside the loop below could move the entries it walks over.
    if (Settings.Discovery)
        for (const TDiscoveryRow& row : rows)
            VariableOf(topics, sensor.ID, row.Variable);
    std::vector<TVariableTopics>& variables = topics.Sensors[sensor.ID];
    for (TVariableTopics& variable : variables) {
        // For example, after a change of type a variable may have no row any more: if it has a
        // value and no row shows it, it becomes a plain sensor; if it has no value, its config is
        // cleared.
        const auto row = std::ranges::find(rows, variable.Variable, &TDiscoveryRow::Variable);
        if (!Settings.Discovery)
            ClearSlot(variable.Config);
        else if (row != rows.end())
            SetConfig(variable.Config, SensorConfig(Context, node, sensor, *row));
        else if (variable.Value != None && !ShownByRows(sensor.Type, variable.Variable))
            SetConfig(variable.Config, PlainSensorConfig(Context, node, sensor, variable.Variable));
        else
            ClearSlot(variable.Config);
    }
    // Only entries without any slot go; removing one that still holds a slot would leave its topic
    // with nobody to clear it.
    std::erase_if(variables, [](const TVariableTopics& v) { return v.Value == None && v.Config == None; });
}

void TBridge::DueInfo(uint8_t node, TNodeTopics& topics, bool factsChanged) {
    // No real time gives -1, so PublishInfo does not take the next one for already told.
    if (factsChanged)
        topics.InfoSecond = -1;
    // The flag keeps a node in the list once, however many telegrams arrive before the next Flush.
    if (!std::exchange(topics.InfoDue, true))
        InfoDue.push_back(node);
    Changed();
}

// Told again when a fact changes, and when the time last seen has moved on by a second.
void TBridge::PublishInfo(uint8_t id, TNodeTopics& topics) {
    topics.InfoDue = false;
    // Looked up at this late moment because the node may have left the registry since it was
    // marked.
    const TNode* node = FindNode(id);
    if (!node)
        return;
    // Ten telegrams within one second thus lead to one info text, unless a fact changed in
    // between.
    const long long second = UnixSeconds(node->LastSeen);
    if (second == topics.InfoSecond)
        return;
    topics.InfoSecond = second;
    PutIfChanged(topics.Info, NodeInfoJson(*node, topics.Health), NodeTopic(Context.Prefix, id, "info"));
}

// The topic is made only for a slot that is new: a value's costs no text once its slot exists.
template <class TMakeTopic> void TBridge::Put(TSlot& slot, std::string_view payload, TMakeTopic&& topic) {
    // If Add has no room, the slot stays None and the next Put for it tries again. The error is
    // logged once only, until Stop resets the flag.
    if (slot != None)
        Topics.Set(slot, payload);
    else if (slot = Topics.Add(topic(), payload); slot == None && !std::exchange(TopicsFullReported, true))
        emit LogLine("ERROR", "Bridge: " + std::to_string(TopicCapacity) +
                                  " topics are held: values on new topics are not published");
    Changed();
}

void TBridge::PutIfChanged(TSlot& slot, std::string_view payload, const std::string& topic) {
    // Compares with the payload held in the slot, so an unchanged config or info text costs the
    // broker nothing.
    if (slot == None || Topics.Message(slot).Payload != payload)
        Put(slot, payload, [&topic] { return topic; });
}

// A config that moves to another topic (its component changed) leaves the old one cleared.
void TBridge::SetConfig(TSlot& slot, const TDiscoveryConfig& config) {
    if (slot != None && Topics.Message(slot).Topic != config.Topic)
        ClearSlot(slot);
    PutIfChanged(slot, config.Json, config.Topic);
}

void TBridge::ClearSlot(TSlot& slot) {
    if (slot == None)
        return;
    // The caller's slot becomes None in the same step, so its number cannot be used again after
    // the topic is cleared.
    Topics.Clear(std::exchange(slot, None));
    Changed();
}

void TBridge::ClearSensor(std::vector<TVariableTopics>& variables) {
    for (TVariableTopics& variable : variables) {
        ClearSlot(variable.Value);
        ClearSlot(variable.Config);
    }
    // Last, as the slot numbers are lost with the entries.
    variables.clear();
}

// ---- to the broker

void TBridge::Changed() {
    // Any number of changes in one turn of the event loop leads to a single Flush. It is queued,
    // not called directly, so the method that made the change finishes its work first.
    if (std::exchange(FlushPosted, true))
        return;
    QMetaObject::invokeMethod(this, &TBridge::Flush, Qt::QueuedConnection);
}

// Once a turn: the facts of the nodes heard, then as many messages as the broker has room for.
void TBridge::Flush() {
    // Reset first, so that changes made from here on can post the next Flush.
    FlushPosted = false;
    for (const uint8_t id : InfoDue)
        if (Nodes[id] && Nodes[id]->InfoDue)
            PublishInfo(id, *Nodes[id]);
    InfoDue.clear();
    // The info texts above are put into Topics even while offline; sending waits until
    // ConnectionStateChanged reports Online and posts a Flush.
    if (Connection.State() != TBridgeState::Online)
        return;
    TMQTTClient& client = Connection.Client();
    std::string error;
    for (int handed = 0; client.Unacknowledged() < TMQTTClient::MaxInFlight; ++handed) {
        const TMQTTMessage* message = Topics.Front();
        if (!message)
            break;
        // A long queue is sent in portions: the rest waits for another Flush, and the event loop
        // handles other work in between.
        if (handed == MessagesPerTurn) {
            Changed();
            break;
        }
        const TWriteResult result = client.Publish(*message, error, {1, true});
        // Leaves before Pop, so the message stays at the front and is tried again by a later
        // Flush.
        if (result == TWriteResult::Full || result == TWriteResult::NotOpen)
            break;
        // A rejected message is logged and then popped like a sent one; left in place, it would
        // block all those behind it.
        if (result == TWriteResult::Rejected)
            emit LogLine("ERROR", "Bridge: cannot publish " + VisibleBytes(message->Topic) + ": " + error);
        Topics.Pop();
    }
    // Summed up until the queue is empty, so a slow broker causes one line with the total instead
    // of one for every turn.
    DroppedSoFar += Topics.TakeDropped();
    if (Topics.Queued() == 0)
        ReportDropped();
}

// Messages still queued plus those sent but not acknowledged: 3 and 2 make 5.
size_t TBridge::Backlog() const {
    return Topics.Queued() + size_t(Connection.Client().Unacknowledged());
}

void TBridge::ReportDropped() {
    // Reading the count also sets it to zero, so the same losses are not reported twice.
    if (DroppedSoFar > 0)
        emit LogLine("ERROR", "Bridge: the broker did not keep up: " +
                                  std::to_string(std::exchange(DroppedSoFar, 0)) + " messages dropped");
}

void TBridge::ConnectionStateChanged(TBridgeState state) {
    if (state == TBridgeState::Online) {
        // Opened before the Flush is posted, which then sends what is queued. Any other state
        // reports the losses so far and closes the topics.
        Topics.Open();
        Changed();
    } else {
        DroppedSoFar += Topics.TakeDropped();
        ReportDropped();
        Topics.Close();
    }
    emit StateChanged(state);
}

// ---- from the hub

void TBridge::Commands(std::span<const TMQTTMessage> messages) {
    for (const TMQTTMessage& message : messages)
        Command(message);
}

// Only a value for a sensor whose entity sets it becomes a line, and only as C_SET: nothing the
// hub sends reboots a node, gives it an ID or touches its firmware.
void TBridge::Command(const TMQTTMessage& message) {
    // A broker delivers a retained message again on each new subscription, so an old switch
    // command would be repeated after every reconnect.
    if (message.Retained)
        return Refuse(message,
                      "a retained message is no command: it was published before the bridge listened");
    TCommandAddress address;
    // The address is used only if no reason came back. The checks that follow build on one
    // another: the sensor needs the node, and the accepted variables depend on the sensor's type.
    if (const std::string why = ParseCommandTopic(Context.Prefix, message.Topic, address); !why.empty())
        return Refuse(message, why);
    TNode* node = FindNode(address.Node);
    if (!node)
        return Refuse(message, "node " + std::to_string(address.Node) + " is not known");
    TSensor* sensor = node->FindSensor(address.Sensor);
    if (!sensor)
        return Refuse(message, "node " + std::to_string(address.Node) + " has no sensor " +
                                   std::to_string(address.Sensor));
    if (!AcceptsCommand(sensor->Type, address.Variable))
        return Refuse(message, "a sensor of type " + PresentationName(sensor->Type) + " takes no " +
                                   VariableName(address.Variable));
    if (const std::string why = CheckCommandPayload(message.Payload); !why.empty())
        return Refuse(message, why);
    // The payload goes on as received. Without a Send function an accepted command ends here
    // without a log line.
    if (Sources.Send)
        Sources.Send({node, sensor, address.Variable, message.Payload, node->Battery ? 1 : 0});
}

// Logs the topic in printable form and the reason, but not the payload.
void TBridge::Refuse(const TMQTTMessage& message, const std::string& reason) {
    emit LogLine("ERROR", "Bridge: refused " + VisibleBytes(message.Topic) + ": " + reason);
}
