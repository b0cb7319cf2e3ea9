// The MQTT topic mapping, both ways: any prefix, topic, payload and line. What one way accepts,
// the other maps back to exactly where it came from; what it refuses it leaves as it was; no line
// handed on is longer than a line may be, nor holds a line feed before its end.
#include "FuzzCheck.h"
#include "transport/uMQTTTopics.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The input cut at its NUL bytes.
std::vector<std::string_view> Parts(std::string_view input, size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const size_t end = input.find('\0');
        if (end == std::string_view::npos)
            break;
        parts.push_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
    parts.push_back(input);
    parts.resize(count);
    return parts;
}

void MessageToLine(std::string_view prefix, std::string_view topic, std::string_view payload,
                   size_t longest) {
    std::string lines = "before\n";
    const std::string why = AppendLineForMessage(prefix, topic, payload, longest, lines);
    if (!why.empty()) {
        FUZZ_CHECK(lines == "before\n", "a refused message changed the lines: %s", why.c_str());
        return;
    }
    const std::string_view line = std::string_view(lines).substr(7);
    FUZZ_CHECK(line.ends_with('\n') && line.find('\n') == line.size() - 1, "not one line: %zu bytes",
               line.size());
    FUZZ_CHECK(line.size() - 1 <= longest, "a line of %zu bytes beyond %zu", line.size() - 1, longest);
    TMQTTMessage message;
    const std::string back = MessageForLine(prefix, line.substr(0, line.size() - 1), message);
    FUZZ_CHECK(back.empty(), "the line of an accepted message is refused: %s", back.c_str());
    FUZZ_CHECK(message.Topic == topic && message.Payload == payload, "published elsewhere: %s",
               message.Topic.c_str());
}

void LineToMessage(std::string_view prefix, std::string_view line) {
    TMQTTMessage message{"topic before", "payload before"};
    const std::string why = MessageForLine(prefix, line, message);
    if (!why.empty()) {
        FUZZ_CHECK(message.Topic == "topic before" && message.Payload == "payload before",
                   "a refused line changed the message: %s", why.c_str());
        return;
    }
    FUZZ_CHECK(prefix.empty() || message.Topic.starts_with(std::string(prefix) + "/"),
               "topic %s not under %s", message.Topic.c_str(), std::string(prefix).c_str());
    // A line the program sends has no line feed: it comes back whole from the broker.
    if (line.find('\n') != std::string_view::npos)
        return;
    std::string lines;
    const std::string back = AppendLineForMessage(prefix, message.Topic, message.Payload, line.size(), lines);
    FUZZ_CHECK(back.empty(), "the message of a line is refused: %s", back.c_str());
    FUZZ_CHECK(lines == std::string(line) + "\n", "came back as another line: %s", lines.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // First the longest line allowed, in bytes; then prefix, topic and payload, or prefix and line.
    const size_t longest = data[0] * 4u;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string_view> parts = Parts(input, 3);
    // The program refuses such a prefix before it connects.
    if (!CheckTopicPrefix(parts[0]).empty())
        return 0;
    MessageToLine(parts[0], parts[1], parts[2], longest);
    LineToMessage(parts[0],
                  std::string_view(input).substr(parts[0].size() + (parts[0].size() < input.size())));
    return 0;
}
