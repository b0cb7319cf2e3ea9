/*
 * Converts between radio messages and the controller's text lines, and words the gateway's debug
 * trace of them. A payload is held only as text, so the trace functions derive from its form which
 * type and length to print. Nothing is kept between calls.
 */
#include "uSimMessage.h"

#include "core/uTelegram.h"
#include "core/uTypeTables.h"
#include "model/uTextFormat.h"

#include <cstdio>

namespace {

// Needs something on both sides of the first point: "5." and ".5" fail, and so does "1.2.3", whose
// remainder holds another point.
bool IsDecimalFraction(std::string_view text) {
    const auto point = text.find('.');
    if (point == std::string_view::npos || point == 0 || point + 1 == text.size())
        return false;
    const auto digits = text.substr(point + 1);
    return ReadInteger(text.substr(0, point)).has_value() &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
}

bool HasControlCharacters(std::string_view text) {
    // Without the cast, bytes from 128 up could be negative and make UTF-8 text count as control
    // characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 32)
            return true;
    return false;
}

// What the radio would carry: the payload type and byte length the gateway prints, and the
// payload text (binary payloads are printed as hexadecimal).
struct TTracePayload {
    int Type = P_STRING;
    size_t Length = 0;
    std::string Text;
};

TTracePayload DescribePayload(const TSimMessage& message) {
    const std::string& payload = message.Payload;
    // Tested first, because hexadecimal such as "1234" would also read as a number. Two characters
    // make one byte, so 50 characters give a length of 25.
    if (message.Command == C_STREAM)
        return {P_CUSTOM, payload.size() / 2, payload};
    if (HasControlCharacters(payload))
        return {P_CUSTOM, payload.size(), HexEncode(payload)};
    if (const auto number = ReadInteger(payload);
        number && payload.find_first_of(" \t") == std::string::npos) {
        // The first type that fits wins: 200 is a byte, 300 and -5 are int16, 40000 is uint16 and
        // 70000 is long32.
        if (*number >= 0 && *number <= 255)
            return {P_BYTE, 1, payload};
        if (*number >= -32768 && *number <= 32767)
            return {P_INT16, 2, payload};
        if (*number >= 0 && *number <= 65535)
            return {P_UINT16, 2, payload};
        return {P_LONG32, 4, payload};
    }
    if (IsDecimalFraction(payload))
        return {P_FLOAT32, 4, payload};
    return {P_STRING, payload.size(), payload};
}

std::string Header(const TSimMessage& message, const TTracePayload& payload) {
    // Only numbers are printed here; the callers append the payload text, so its length cannot
    // overrun the buffer.
    char text[96];
    std::snprintf(text, sizeof text, "s=%d,c=%d,t=%d,pt=%d,l=%zu,sg=0", message.Child, message.Command,
                  message.Type, payload.Type, payload.Length);
    return text;
}

} // namespace

std::string TSimMessage::Line() const {
    return FormatLine(Node, Child, Command, Ack, Type, Payload);
}

std::optional<TSimMessage> ParseControllerLine(std::string_view line) {
    const auto fields = SplitLine(line);
    if (fields.size() != 6)
        return std::nullopt;
    const auto node = ReadByteField(fields[0]);
    const auto child = ReadByteField(fields[1]);
    const auto command = ReadByteField(fields[2]);
    const auto ack = ReadByteField(fields[3]);
    const auto type = ReadByteField(fields[4]);
    if (!node || !child || !command || !ack || !type)
        return std::nullopt;
    // Any ack value above 0 counts as set.
    return TSimMessage{*node, *child, *command, *ack > 0, *type, fields[5]};
}

std::string TraceRead(const TSimMessage& message, uint8_t lastHop) {
    const auto payload = DescribePayload(message);
    char route[32];
    // Sender, last hop, gateway: node 3 behind repeater 2 gives "3-2-0".
    std::snprintf(route, sizeof route, "%d-%d-0", message.Node, lastHop);
    return "read: " + std::string(route) + " " + Header(message, payload) + ":" + payload.Text;
}

std::string TraceSend(const TSimMessage& message, uint8_t nextHop, bool delivered) {
    const auto payload = DescribePayload(message);
    char route[32];
    // Next hop before addressee: node 3 behind repeater 2 gives "0-0-2-3".
    std::snprintf(route, sizeof route, "0-0-%d-%d", nextHop, message.Node);
    return "send: " + std::string(route) + " " + Header(message, payload) +
           (delivered ? ",st=ok:" : ",st=fail:") + payload.Text;
}
