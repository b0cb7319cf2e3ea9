#include "core/uTelegram.h"

#include "core/uByteScan.h"
#include "core/uZarnetCore.h"
#include "model/uZarnetComponents.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

constexpr char FieldSeparator = ';';
constexpr char Quote = '"';

// Hands onField the fields from pos on, up to one that begins with a quote; returns where that
// one begins, or npos at the end of the line.
template <class OnField> size_t ForEachPlainField(std::string_view line, size_t pos, OnField& onField) {
    if (pos < line.size() && line[pos] == Quote)
        return pos;
    size_t quoted = std::string_view::npos;
    ByteScan::ForEachPart(line, pos, FieldSeparator, [&](std::string_view field, size_t next) {
        onField(field);
        if (next < line.size() && line[next] == Quote) {
            quoted = next;
            return false;
        }
        return true;
    });
    return quoted;
}

// Calls onField with each field of the line. Quoted fields are unescaped into scratch; the views
// handed out stay valid because scratch is reserved once for the whole line before the first one.
template <class OnField> void ForEachField(std::string_view line, std::string& scratch, OnField onField) {
    if (line.empty())
        return;
    bool reserved = false;
    for (size_t pos = ForEachPlainField(line, 0, onField); pos != std::string_view::npos;) {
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
        if (!closed || i == line.size())
            return;
        if (line[i] == FieldSeparator)
            ++i;
        // Otherwise the text after the closing quote begins a further field.
        pos = ForEachPlainField(line, i, onField);
    }
}

constexpr size_t LineFieldCount = 6;

// The six fields of a line; Count tells how many the line really has.
struct TLineFields {
    std::array<std::string_view, LineFieldCount> Field;
    size_t Count = 0;
};

// The views point into line or scratch, so both must outlive the result.
TLineFields SplitSix(std::string_view line, std::string& scratch) {
    TLineFields fields;
    ForEachField(line, scratch, [&fields](std::string_view field) {
        if (fields.Count < LineFieldCount)
            fields.Field[fields.Count] = field;
        // Counts beyond six without storing, so a line with seven fields can be told from a
        // correct one.
        ++fields.Count;
    });
    return fields;
}

constexpr size_t NumberFieldCount = LineFieldCount - 1;

// A line as its five numbers (none where a field is not one) and its payload.
struct TLineValues {
    std::array<std::optional<uint8_t>, NumberFieldCount> Number;
    std::string_view Payload;
    bool SixFields = false;
};

// The common line: five fields of digits alone, and a payload without a separator that does not
// begin with a quote, read in one pass without cutting it first. False for any other line.
bool ReadPlainLine(std::string_view line, TLineValues& values) {
    const char* pos = line.data();
    const char* const end = pos + line.size();
    for (auto& number : values.Number) {
        // Past 255 the value stays at 256, so that no count of digits can overflow it.
        constexpr unsigned TooBig = 256;
        const char* const digits = pos;
        unsigned value = 0;
        for (; pos != end; ++pos) {
            const unsigned digit = static_cast<unsigned char>(*pos) - static_cast<unsigned>('0');
            if (digit > 9)
                break;
            value = std::min(value * 10 + digit, TooBig);
        }
        if (pos == digits || pos == end || *pos != FieldSeparator)
            return false;
        ++pos;
        if (value < TooBig)
            number = static_cast<uint8_t>(value);
    }
    values.Payload = std::string_view(pos, static_cast<size_t>(end - pos));
    if (!values.Payload.empty() && values.Payload.front() == Quote)
        return false;
    values.SixFields = ByteScan::Find(values.Payload, 0, FieldSeparator) == values.Payload.size();
    return values.SixFields;
}

TLineValues ReadLine(std::string_view line, std::string& scratch) {
    TLineValues values;
    if (ReadPlainLine(line, values))
        return values;
    values = {};
    const TLineFields fields = SplitSix(line, scratch);
    if (fields.Count != LineFieldCount)
        return values;
    for (size_t i = 0; i < NumberFieldCount; ++i)
        values.Number[i] = ReadByteField(fields.Field[i]);
    values.Payload = fields.Field[NumberFieldCount];
    values.SixFields = true;
    return values;
}

enum : uint8_t {
    // One bit per number field, so errors add up: 3 means that both node and child are bad. All
    // five together make 31, which keeps 255 distinct.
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

std::string FormatLine(int nodeID, int childID, int command, bool ack, int type, std::string_view payload) {
    std::string line;
    line.reserve(20 + payload.size());
    // The longest int, "-2147483648", takes 11 characters, so to_chars cannot run out of room
    // here.
    char number[16];
    for (const int value : {nodeID, childID, command, ack ? 1 : 0, type}) {
        const auto result = std::to_chars(number, number + sizeof number, value);
        line.append(number, result.ptr);
        line += FieldSeparator;
    }
    // The payload goes in as it is, without quoting: 1, 2, 1, false, 0 and "20.5" give
    // "1;2;1;0;0;20.5".
    line.append(payload);
    return line;
}

uint8_t TZarnet::ParseTelegram(std::string_view line, TZARTelegram& telegram) {
    return ParseTelegram(line, telegram, Now());
}

uint8_t TZarnet::ParseTelegram(std::string_view line, TZARTelegram& telegram, TDateTime now) {
    std::string scratch;
    const TLineValues values = ReadLine(line, scratch);

    telegram.MsgID = ++MsgCounter;
    telegram.Timestamp = now;
    if (!values.SixFields)
        return WrongFieldCount;

    uint8_t flags = 0;
    TNode* node = nullptr;
    if (const auto nodeID = values.Number[0]) {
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
    if (const auto childID = values.Number[1]) {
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

    if (const auto command = values.Number[2])
        telegram.Command = *command;
    else
        flags |= CommandFieldInvalid;
    if (const auto ack = values.Number[3])
        telegram.Ack = *ack > 0;
    else
        flags |= AckFieldInvalid;
    if (const auto type = values.Number[4])
        telegram.MsgType = *type;
    else
        flags |= TypeFieldInvalid;

    if (flags == 0) {
        telegram.Payload.assign(values.Payload);
        if (sensor) {
            sensor->LastPayload.assign(values.Payload);
            sensor->Touch(now);
        }
    }
    return flags;
}
