#include "core/uTelegram.h"

#include "core/uZarnetCore.h"
#include "model/uZarnetComponents.h"

#include <array>
#include <charconv>
#include <limits>

namespace {

constexpr char FieldSeparator = ';';
constexpr char Quote = '"';

// Calls onField with each field of the line. Quoted fields are unescaped into scratch; the views
// handed out stay valid because scratch is reserved once for the whole line before the first one.
template <class OnField> void ForEachField(std::string_view line, std::string& scratch, OnField onField) {
    if (line.empty())
        return;
    bool reserved = false;
    size_t pos = 0;
    for (;;) {
        if (pos < line.size() && line[pos] == Quote) {
            if (!reserved) {
                scratch.reserve(scratch.size() + line.size());
                reserved = true;
            }
            const size_t start = scratch.size();
            size_t i = pos + 1;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == Quote) {
                    if (i + 1 < line.size() && line[i + 1] == Quote) {
                        scratch += Quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                scratch += line[i++];
            }
            onField(std::string_view(scratch).substr(start));
            pos = i;
            if (!closed || pos == line.size())
                return;
            if (line[pos] == FieldSeparator)
                ++pos;
            // Otherwise the text after the closing quote begins a further field.
            continue;
        }
        const size_t separator = line.find(FieldSeparator, pos);
        if (separator == std::string_view::npos) {
            onField(line.substr(pos));
            return;
        }
        onField(line.substr(pos, separator - pos));
        pos = separator + 1;
    }
}

constexpr size_t LineFieldCount = 6;

// The six fields of a line; Count tells how many the line really has.
struct TLineFields {
    std::array<std::string_view, LineFieldCount> Field;
    size_t Count = 0;
};

TLineFields SplitSix(std::string_view line, std::string& scratch) {
    TLineFields fields;
    ForEachField(line, scratch, [&fields](std::string_view field) {
        if (fields.Count < LineFieldCount)
            fields.Field[fields.Count] = field;
        ++fields.Count;
    });
    return fields;
}

enum : uint8_t {
    NodeFieldInvalid = 1,
    ChildFieldInvalid = 2,
    CommandFieldInvalid = 4,
    AckFieldInvalid = 8,
    TypeFieldInvalid = 16,
    WrongFieldCount = 255,
};

} // namespace

std::vector<std::string> SplitLine(std::string_view line) {
    std::vector<std::string> fields;
    std::string scratch;
    ForEachField(line, scratch, [&fields](std::string_view field) { fields.emplace_back(field); });
    return fields;
}

std::optional<long long> ReadInteger(std::string_view text) {
    size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string_view::npos)
        return std::nullopt;
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::string_view digits = text.substr(pos);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Accumulate towards the negative side so that the lowest value still fits.
    long long value = 0;
    constexpr long long lowest = std::numeric_limits<long long>::min();
    for (const char digit : digits) {
        const int d = digit - '0';
        if (value < (lowest + d) / 10)
            return std::nullopt;
        value = value * 10 - d;
    }
    if (negative)
        return value;
    if (value == lowest)
        return std::nullopt;
    return -value;
}

std::optional<uint8_t> ReadByteField(std::string_view text) {
    const auto value = ReadInteger(text);
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return static_cast<uint8_t>(*value);
}

std::string FormatLine(int nodeID, int childID, int command, bool ack, int type, std::string_view payload) {
    std::string line;
    line.reserve(20 + payload.size());
    char number[16];
    for (const int value : {nodeID, childID, command, ack ? 1 : 0, type}) {
        const auto result = std::to_chars(number, number + sizeof number, value);
        line.append(number, result.ptr);
        line += FieldSeparator;
    }
    line.append(payload);
    return line;
}

uint8_t TZarnet::ParseTelegram(std::string_view line, TZARTelegram& telegram) {
    std::string scratch;
    const TLineFields fields = SplitSix(line, scratch);

    telegram.MsgID = ++MsgCounter;
    const TDateTime now = Now();
    telegram.Timestamp = now;
    if (fields.Count != LineFieldCount)
        return WrongFieldCount;

    uint8_t flags = 0;
    TNode* node = nullptr;
    if (const auto nodeID = ReadByteField(fields.Field[0])) {
        node = FindNode(*nodeID);
        if (!node) {
            node = AddNode(*nodeID);
            PostNodeAdded(node);
        }
        node->Touch(now);
    } else {
        flags |= NodeFieldInvalid;
    }
    telegram.Node = node;

    TSensor* sensor = nullptr;
    if (const auto childID = ReadByteField(fields.Field[1])) {
        if (node) {
            sensor = node->FindSensor(*childID);
            if (!sensor) {
                sensor = node->AddSensor(*childID);
                PostSensorAdded(node, sensor);
            }
        }
    } else {
        flags |= ChildFieldInvalid;
    }
    telegram.Sensor = sensor;

    if (const auto command = ReadByteField(fields.Field[2]))
        telegram.Command = *command;
    else
        flags |= CommandFieldInvalid;
    if (const auto ack = ReadByteField(fields.Field[3]))
        telegram.Ack = *ack > 0;
    else
        flags |= AckFieldInvalid;
    if (const auto type = ReadByteField(fields.Field[4]))
        telegram.MsgType = *type;
    else
        flags |= TypeFieldInvalid;

    if (flags == 0) {
        telegram.Payload.assign(fields.Field[5]);
        if (sensor) {
            sensor->LastPayload.assign(fields.Field[5]);
            sensor->Touch(now);
        }
    }
    return flags;
}
