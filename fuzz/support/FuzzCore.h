#pragma once

#include "FuzzCheck.h"
#include "core/uZarnetCore.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

// A link that only remembers what the core wired to it.
class TFuzzLink : public TRelayComponent {
public:
    void SetReceiveHandler(ReceiveHandler handler) override { Handler = std::move(handler); }
    void Close() override {}
    bool HasClient() const override { return Client; }
    // Successive sends run together in one string, so the boundaries between calls are not kept.
    void SendToClient(const std::string& data) override { SentToClient += data; }

    ReceiveHandler Handler;
    // What HasClient answers; a harness sets it to let the core see a connected client.
    bool Client = false;
    std::string SentToClient;
};

// One event as the window saw it, copied while the record was filled.
struct TFuzzEvent {
    int32_t Kind = 0;
    std::string Category;
    std::string Text;
    // In the ID fields -1 means that the event named no such record.
    int NodeID = -1;
    int SensorID = -1;
    int32_t MsgID = -1;
    int Command = -1;
    int MsgType = -1;
    std::string Payload;

    // Compares member by member, so a field added later takes part without further work.
    bool operator==(const TFuzzEvent&) const = default;
};

// A core as the window sets it up, at a fixed time, recording every event and checking on each
// one that the records it names are in the registry.
class TFuzzCore {
public:
    // The links are declared before Core, so they already exist when their addresses are handed to
    // it.
    TFuzzCore() : Core(&Serial, &TCP, &Relay) {
        FixClock(TFixedTime{46023.5, 46023.5});
        // The record and the callback are in place before the default nodes are added, so events
        // raised by that step are captured too. The callback holds this, so the object must stay
        // where it was built.
        Core.Event = &Record;
        Core.OnEvent = [this] { Consume(); };
        Core.AddDefaultNodes();
    }

    // Compares addresses and never reads through the argument, so it can be asked about a pointer
    // whose node may already be deleted.
    bool HasNode(const TNode* node) const {
        return std::any_of(Core.Nodes.begin(), Core.Nodes.end(),
                           [node](const auto& n) { return n.get() == node; });
    }

    // Reads through node, so the caller must first know that node is in the registry; sensor is
    // only compared by address.
    static bool HasSensor(const TNode* node, const TSensor* sensor) {
        return std::any_of(node->Sensors.begin(), node->Sensors.end(),
                           [sensor](const auto& s) { return s.get() == sensor; });
    }

    // Unique node IDs, unique child IDs per node, parents and queue entries inside the registry.
    void CheckRegistry() const {
        std::set<int> nodeIDs;
        for (const auto& node : Core.Nodes) {
            // insert reports false in second when the ID is already in the set, which is how a
            // duplicate shows.
            FUZZ_CHECK(nodeIDs.insert(node->ID).second, "node %d is in the registry twice", node->ID);
            FUZZ_CHECK(node->Parent == nullptr || HasNode(node->Parent),
                       "node %d has a parent outside the registry", node->ID);
            std::set<int> childIDs;
            for (const auto& sensor : node->Sensors)
                FUZZ_CHECK(childIDs.insert(sensor->ID).second, "node %d has child %d twice", node->ID,
                           sensor->ID);
        }
        for (const auto& entry : Core.Triggers) {
            FUZZ_CHECK(entry->Message != nullptr, "a queue entry without a message");
            const TZARTelegram& message = *entry->Message;
            FUZZ_CHECK(message.Node == nullptr || HasNode(message.Node),
                       "a queue entry for a node that is gone");
            // The node was checked just above, so HasSensor may read its sensor list. A sensor
            // without a node also fails.
            FUZZ_CHECK(message.Sensor == nullptr ||
                           (message.Node != nullptr && HasSensor(message.Node, message.Sensor)),
                       "a queue entry for a sensor that is gone");
        }
    }

    TFuzzLink Serial, TCP, Relay;
    TZARMessage Record;
    TZarnet Core;
    std::vector<TFuzzEvent> Events;

private:
    void Consume() {
        TFuzzEvent event;
        event.Kind = Record.Kind;
        event.Category = Record.Category;
        event.Text = Record.Text;
        if (Record.Node != nullptr) {
            // This must come before the ID is read: a stale pointer aborts with a message here
            // instead of being followed.
            FUZZ_CHECK(HasNode(Record.Node), "event %d names a node outside the registry", Record.Kind);
            event.NodeID = Record.Node->ID;
        }
        if (Record.Sensor != nullptr) {
            FUZZ_CHECK(Record.Node != nullptr && HasSensor(Record.Node, Record.Sensor),
                       "event %d names a sensor outside its node", Record.Kind);
            event.SensorID = Record.Sensor->ID;
        }
        if (const TZARTelegram* telegram = Record.Telegram) {
            FUZZ_CHECK(telegram->Node == nullptr || HasNode(telegram->Node),
                       "event %d carries a telegram of a node outside the registry", Record.Kind);
            FUZZ_CHECK(telegram->Sensor == nullptr ||
                           (telegram->Node != nullptr && HasSensor(telegram->Node, telegram->Sensor)),
                       "event %d carries a telegram of a sensor outside its node", Record.Kind);
            // The telegram has the last word on both IDs, even when it has none: a record naming
            // node 7 with a telegram without a node gives -1.
            event.NodeID = telegram->Node != nullptr ? telegram->Node->ID : -1;
            event.SensorID = telegram->Sensor != nullptr ? telegram->Sensor->ID : -1;
            event.MsgID = telegram->MsgID;
            event.Command = telegram->Command;
            event.MsgType = telegram->MsgType;
            event.Payload = telegram->Payload;
        }
        Events.push_back(std::move(event));
        // Cleared only after everything is copied, so nothing of this event leaks into the next
        // one.
        Record.Clear();
    }
};
