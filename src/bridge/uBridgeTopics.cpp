/*
 * Translates between the controller's terms and the hub's: it builds topic names and the node info
 * JSON, and checks the topics and payloads that come in as commands. The functions share no state.
 * ParseCommandTopic is the inverse of ValueTopic plus "/set" and calls it to confirm its own
 * reading. Both checks return a reason as text, where an empty string means accepted.
 */
#include "bridge/uBridgeTopics.h"

#include "core/uTelegram.h"
#include "core/uTypeTables.h"
#include "model/uClock.h"
#include "model/uTextFormat.h"
#include "model/uZarnetComponents.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUtf8StringView>
#include <algorithm>

namespace {

std::string Joined(std::string_view prefix, std::string_view rest) {
    std::string topic;
    topic.reserve(prefix.size() + 1 + rest.size());
    topic.append(prefix);
    // An empty prefix adds no slash, as a leading one would make an extra, empty topic level.
    if (!prefix.empty())
        topic += '/';
    topic.append(rest);
    return topic;
}

// The next level of a topic, cut off its front; none when the topic has ended.
bool CutLevel(std::string_view& topic, std::string_view& level) {
    if (topic.empty())
        return false;
    // Without a slash, `end` is npos and substr takes all that is left. "5/1" gives "5", then "1",
    // then false. "set/" gives "set" and then ends too, so a trailing slash goes unnoticed here;
    // the final comparison in ParseCommandTopic rejects it.
    const size_t end = topic.find('/');
    level = topic.substr(0, end);
    topic.remove_prefix(end == std::string_view::npos ? topic.size() : end + 1);
    return true;
}

// A V_ name as the table has it; Of two rows with one value only the one the lookup gives counts,
// so the name is the one the state topics carry.
bool VariableNamed(std::string_view name, uint8_t& variable) {
    const TTypeTable table = VariableTable();
    for (int i = 0; i < table.Count; ++i)
        if (name == table.Rows[i].Name && VariableName(table.Rows[i].Value) == name) {
            variable = table.Rows[i].Value;
            return true;
        }
    return false;
}

QString Text(std::string_view bytes) {
    std::string escaped;
    // The view may point into `escaped`, which therefore has to live until fromUtf8 has copied the
    // bytes.
    const std::string_view text = HubText(bytes, escaped);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

std::string BridgeStateTopic(std::string_view prefix) {
    return Joined(prefix, "bridge/state");
}

std::string ValueTopic(std::string_view prefix, uint8_t node, uint8_t sensor, uint8_t variable) {
    return Joined(prefix, std::to_string(node) + '/' + std::to_string(sensor) + '/' + VariableName(variable));
}

std::string NodeTopic(std::string_view prefix, uint8_t node, std::string_view leaf) {
    return Joined(prefix, std::to_string(node) + '/' + std::string(leaf));
}

std::string CommandFilter(std::string_view prefix) {
    // Each + matches exactly one level, so "home/5/1/NAME/set" matches while the value topic
    // "home/5/1/NAME", one level shorter, does not come back as a command.
    return Joined(prefix, "+/+/+/set");
}

// A silent node still counts as online. Unknown gives an empty text, since neither word would be
// true.
std::string_view AvailabilityText(THealthState state) {
    switch (state) {
    case THealthState::Alive:
    case THealthState::Silent:
        return Online;
    case THealthState::Dead:
        return Offline;
    case THealthState::Unknown:
        break;
    }
    return {};
}

// `address` may be partly written even when a reason is returned, so it holds a command only if
// the result is empty.
std::string ParseCommandTopic(std::string_view prefix, std::string_view topic, TCommandAddress& address) {
    const std::string_view whole = topic;
    const std::string NotACommand = "not a command topic (PREFIX/N/S/V_NAME/set)";
    if (!prefix.empty()) {
        // The slash test keeps prefix "home" from accepting "homes/5/1/NAME/set". When the topic
        // is the prefix alone, substr gives an empty view, which fails the test as well.
        if (!topic.starts_with(prefix) || topic.substr(prefix.size(), 1) != "/")
            return NotACommand;
        topic.remove_prefix(prefix.size() + 1);
    }
    std::string_view node, sensor, variable, set, rest;
    if (!CutLevel(topic, node) || !CutLevel(topic, sensor) || !CutLevel(topic, variable) ||
        !CutLevel(topic, set) || set != "set" || CutLevel(topic, rest))
        return NotACommand;
    const std::optional<uint8_t> nodeID = ReadByteField(node);
    if (!nodeID)
        return "\"" + VisibleBytes(node) + "\" is no node ID";
    const std::optional<uint8_t> sensorID = ReadByteField(sensor);
    if (!sensorID)
        return "\"" + VisibleBytes(sensor) + "\" is no sensor ID";
    if (!VariableNamed(variable, address.Variable))
        return VisibleBytes(variable) + " is no V_ variable";
    address.Node = *nodeID;
    address.Sensor = *sensorID;
    // Only the topic the state's own is made from: no blanks, signs or leading zeros in the IDs.
    if (whole != ValueTopic(prefix, address.Node, address.Sensor, address.Variable) + "/set")
        return NotACommand;
    return {};
}

std::string CheckCommandPayload(std::string_view payload) {
    // The first failing check gives the reason. An empty payload passes them all.
    if (payload.size() > MaxCommandPayload)
        return "the payload is longer than " + std::to_string(MaxCommandPayload) + " bytes";
    if (payload.find(';') != std::string_view::npos)
        return "the payload holds a ;";
    // Tested ahead of the general control character check, which would also catch it, to give the
    // more precise reason.
    if (payload.find_first_of("\r\n") != std::string_view::npos)
        return "the payload holds a line break";
    if (!QUtf8StringView(payload.data(), qsizetype(payload.size())).isValidUtf8())
        return "the payload is not valid UTF-8";
    // The cast matters where char is signed: 0xC3, the first byte of an encoded é, would be -61
    // there and pass for a control character.
    if (std::any_of(payload.begin(), payload.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return "the payload holds a control character";
    return {};
}

std::string IsoUtcSeconds(double localDateTime) {
    // The zone's offset at the time itself, found from a first guess that takes it for UTC.
    const long long wall = UnixSeconds(localDateTime);
    long long utc = wall;
    // The second pass matters near a clock change. Say the offset goes from +1 h to +2 h at 01:00
    // UTC and the local time is 01:30, before the change. Taken as UTC, 01:30 has offset +2 h,
    // giving 23:30 the day before; the offset there is +1 h, giving the right 00:30.
    for (int pass = 0; pass < 2; ++pass)
        utc = wall - (UnixSeconds(LocalDateTime(utc * 1000)) - utc);
    return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::string NodeInfoJson(const TNode& node, THealthState state) {
    // A missing parent and a LastSeen of 0 become JSON null, so the keys are always present. The
    // time is cut to whole seconds, so telegrams within one second give the same text.
    QJsonObject info{
        {"sketch", Text(node.Sketch)},
        {"version", Text(node.Version)},
        {"parent", node.Parent ? QJsonValue(node.Parent->ID) : QJsonValue()},
        {"last_seen", node.LastSeen != 0 ? QJsonValue(QString::fromStdString(IsoUtcSeconds(node.LastSeen)))
                                         : QJsonValue()},
        {"state", QString::fromUtf8(HealthStateName(state).data(), qsizetype(HealthStateName(state).size()))},
    };
    return QJsonDocument(info).toJson(QJsonDocument::Compact).toStdString();
}
