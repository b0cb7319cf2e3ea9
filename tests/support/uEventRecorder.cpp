/*
 * Turns each event of a core on fake links into one line of text that tests can compare. The core
 * posts through the shared Event and calls OnEvent, which stores the description and clears Event
 * for the next one; Take then hands the collected lines over and leaves none behind.
 */
#include "uEventRecorder.h"

namespace {

std::string Id(const TBaseClass* record) {
    return record ? std::to_string(record->ID) : "-";
}

// Like the line it stands for, with "-" for a missing node or sensor.
std::string DescribeTelegram(const TZARTelegram& telegram) {
    return "#" + std::to_string(telegram.MsgID) + " " + Id(telegram.Node) + ";" + Id(telegram.Sensor) + ";" +
           std::to_string(telegram.Command) + ";" + (telegram.Ack ? "1" : "0") + ";" +
           std::to_string(telegram.MsgType) + ";" + telegram.Payload;
}

} // namespace

std::string DescribeEvent(const TZARMessage& event) {
    std::string text = std::to_string(event.Kind) + " ";
    switch (event.Kind) {
    case ZM_LOG:
        return text + event.Category + ": " + event.Text;
    case ZM_TRANSMIT:
    case ZM_RELAY_INPUT:
        return text + event.Text;
    case ZM_NODE_ADDED:
        return text + "node=" + Id(event.Node);
    case ZM_SENSOR_ADDED:
        return text + "node=" + Id(event.Node) + " sensor=" + Id(event.Sensor);
    case ZM_PARENT_CHANGED:
        // An event without a node and a node without a parent both end in "-".
        return text + "node=" + Id(event.Node) + " parent=" + Id(event.Node ? event.Node->Parent : nullptr);
    default:
        return text + (event.Telegram ? DescribeTelegram(*event.Telegram) : "no telegram");
    }
}

TRecordingCore::TRecordingCore() : Core(&Serial, &TCP, &Relay) {
    Core.Event = &Event;
    Core.OnEvent = [this] {
        // The text has to be made before Clear and during the call: the event only points to its
        // node, sensor and telegram, which may be gone later.
        Events.push_back(DescribeEvent(Event));
        Event.Clear();
    };
    Relay.OnSend = [this](const std::string& data) { RelaySent.push_back(data); };
}

std::vector<std::string> TRecordingCore::Take() {
    std::vector<std::string> taken;
    taken.swap(Events);
    return taken;
}
