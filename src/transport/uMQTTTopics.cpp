/*
 * Translates between gateway lines and MQTT topics with payloads. Both directions cut their fields
 * with CutFields and hold them to FieldFits, so a field reads the same on either side. Failure
 * comes back as a text to show, and the caller's output is written only once the checks have
 * passed.
 */
#include "transport/uMQTTTopics.h"

#include "model/uTextFormat.h"

#include <array>

namespace {

constexpr size_t FieldCount = 5; // node, sensor, command, ack, type: the payload follows

// A field may not carry what would split or widen a topic level, nor what separates the fields
// and the lines.
bool FieldFits(std::string_view field) {
    return !field.empty() && field.find_first_of("/+#;\n") == std::string_view::npos;
}

using TFields = std::array<std::string_view, FieldCount>;

// Cuts `count` fields, each ended by the separator, off the front of `text`.
bool CutFields(std::string_view& text, char separator, size_t count, TFields& fields) {
    // On failure the text may already be shortened and some fields set, so callers pass views of
    // their own. The fields point into the caller's text and copy nothing.
    for (size_t i = 0; i < count; ++i) {
        const size_t end = text.find(separator);
        if (end == std::string_view::npos || !FieldFits(text.substr(0, end)))
            return false;
        fields[i] = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    return true;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string TopicPattern(std::string_view prefix) {
    return prefix.empty() ? std::string("N/S/C/A/T") : std::string(prefix) + "/N/S/C/A/T";
}

} // namespace

std::string SubscriptionFilter(std::string_view prefix) {
    // Each + matches exactly one level, so "gw/+/+/+/+/+" takes gw/1/2/1/0/3 but nothing shallower
    // or deeper.
    return prefix.empty() ? std::string("+/+/+/+/+") : std::string(prefix) + "/+/+/+/+/+";
}

std::string CheckTopicPrefix(std::string_view prefix) {
    if (prefix.find_first_of("+#") != std::string_view::npos)
        return "the topic prefix " + Quoted(prefix) + " holds a wildcard (+ or #)";
    // Such a slash would add an empty level: "gw/" would give "gw//1/2/1/0/3". An empty prefix
    // passes both checks.
    if (prefix.starts_with('/') || prefix.ends_with('/'))
        return "the topic prefix " + Quoted(prefix) + " begins or ends with /";
    return {};
}

std::string AppendLineForMessage(std::string_view prefix, std::string_view topic, std::string_view payload,
                                 size_t longestLine, std::string& lines) {
    const auto dropped = [&](std::string_view reason) {
        return "MQTT message on " + Quoted(topic) + " dropped: " + std::string(reason);
    };
    std::string_view levels = topic;
    // The prefix must end at a level boundary: under "gw", the topic gw2/1/2/1/0/3 fails because
    // "2" follows instead of a slash.
    const bool underPrefix =
        prefix.empty() || (levels.starts_with(prefix) && levels.substr(prefix.size(), 1) == "/");
    if (underPrefix && !prefix.empty())
        levels.remove_prefix(prefix.size() + 1);
    TFields fields;
    // No slash follows the fifth field, so the remainder is checked whole; a sixth level leaves a
    // slash in it and fails.
    if (!underPrefix || !CutFields(levels, '/', FieldCount - 1, fields) || !FieldFits(levels))
        return dropped("the topic is not " + TopicPattern(prefix));
    fields.back() = levels;
    // Counts a semicolon for each field but not the line feed: 1;2;1;0;3;21.5 comes to 4 + 5 * 2 =
    // 14.
    size_t length = payload.size();
    for (const std::string_view field : fields)
        length += field.size() + 1;
    if (length > longestLine)
        return "Dropped a message of " + GroupedNumber(length) + " bytes on " + std::string(topic) +
               ": longer than a line may be";
    // A line feed would split the message into two lines. Semicolons may stay, as the payload
    // comes last.
    if (payload.find('\n') != std::string_view::npos)
        return dropped("its payload holds a line feed");
    for (const std::string_view field : fields) {
        lines += field;
        lines += ';';
    }
    lines += payload;
    lines += '\n';
    return {};
}

std::string MessageForLine(std::string_view prefix, std::string_view line, TMQTTMessage& message) {
    TFields fields;
    std::string_view payload = line;
    // What follows the fifth semicolon is the payload, even if empty or holding more semicolons.
    if (!CutFields(payload, ';', FieldCount, fields))
        return "Line not published over MQTT: it is not N;S;C;A;T;PAYLOAD: " + std::string(line);
    message.Topic = prefix;
    for (const std::string_view field : fields) {
        // With an empty prefix the topic must start at the node, without a leading slash.
        if (!message.Topic.empty())
            message.Topic += '/';
        message.Topic += field;
    }
    message.Payload = payload;
    return {};
}
