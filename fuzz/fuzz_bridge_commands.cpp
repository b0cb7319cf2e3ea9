// What a hub may send the bridge: any prefix, command topic and payload. A topic taken names a node,
// sensor and V_ variable and is exactly the state topic of that variable plus "/set"; a payload taken
// stands in a gateway line as one field and ends no line; any bytes reach the hub as UTF-8 without
// control characters.
#include "FuzzCheck.h"
#include "bridge/uBridgeTopics.h"
#include "core/uTelegram.h"
#include "core/uTypeTables.h"
#include "transport/uMQTTTopics.h"

#include <QUtf8StringView>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Topic(std::string_view prefix, std::string_view topic) {
    TCommandAddress address;
    if (!ParseCommandTopic(prefix, topic, address).empty())
        return;
    FUZZ_CHECK(VariableName(address.Variable).starts_with("V_"), "variable %d", address.Variable);
    FUZZ_CHECK(topic == ValueTopic(prefix, address.Node, address.Sensor, address.Variable) + "/set",
               "another topic: %.*s", int(topic.size()), topic.data());
}

void Payload(std::string_view payload) {
    if (!CheckCommandPayload(payload).empty())
        return;
    const std::string line = FormatLine(1, 2, C_SET, false, V_STATUS, payload) + "\n";
    FUZZ_CHECK(std::ranges::count(line, ';') == 5, "not six fields: %s", line.c_str());
    FUZZ_CHECK(line.find('\n') == line.size() - 1, "more than one line: %s", line.c_str());
    FUZZ_CHECK(payload.size() <= MaxCommandPayload, "%zu bytes", payload.size());
}

void ToTheHub(std::string_view bytes) {
    std::string escaped;
    const std::string_view text = HubText(bytes, escaped);
    FUZZ_CHECK(QUtf8StringView(text.data(), qsizetype(text.size())).isValidUtf8(), "no UTF-8");
    FUZZ_CHECK(std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
               "a control byte");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The prefix, up to the first NUL; then the topic, up to the next; the payload is the rest.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t prefixEnd = std::min(input.find('\0'), input.size());
    const std::string_view prefix = input.substr(0, prefixEnd);
    input.remove_prefix(std::min(prefixEnd + 1, input.size()));
    const size_t topicEnd = std::min(input.find('\0'), input.size());
    const std::string_view topic = input.substr(0, topicEnd);
    const std::string_view payload = input.substr(std::min(topicEnd + 1, input.size()));
    // The bridge refuses such a prefix before it connects.
    if (CheckTopicPrefix(prefix).empty())
        Topic(prefix, topic);
    Payload(payload);
    ToTheHub(payload);
    return 0;
}
