/*
 * Builds JSON text by appending to one string, with no tree in between. Each value and key first
 * goes through BeforeValue, which places the commas from a stack with one flag per open object or
 * array. Callers must pair each Begin with its End and follow each Key with one value, since
 * nothing here checks the nesting.
 */
#include "uJsonOut.h"

#include <charconv>
#include <cmath>

namespace {

void AppendEscaped(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 would otherwise be negative and compare as less
        // than 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            } else if (byte >= 0x80) {
                // U+0080..U+00FF in UTF-8.
                out += static_cast<char>(0xC0 | (byte >> 6));
                // The low six bits go here and the top two above: 0xE9 becomes 0xC3 0xA9.
                out += static_cast<char>(0x80 | (byte & 0x3F));
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

std::string JsonString(std::string_view bytes) {
    std::string out;
    AppendEscaped(out, bytes);
    return out;
}

// In {"a":1,"b":2} the first key finds the flag false and sets it, the value 1 only uses up
// AfterKey, and the second key finds the flag true and adds the comma.
void TJsonWriter::BeforeValue() {
    if (AfterKey) {
        AfterKey = false;
        return;
    }
    if (!NeedsComma.empty()) {
        if (NeedsComma.back())
            Out += ',';
        NeedsComma.back() = true;
    }
}

TJsonWriter& TJsonWriter::BeginObject() {
    BeforeValue();
    Out += '{';
    // Pushed after BeforeValue, which has to mark the enclosing level and not the new one.
    NeedsComma.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
    Out += '}';
    NeedsComma.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
    BeforeValue();
    Out += '[';
    NeedsComma.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
    Out += ']';
    NeedsComma.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view key) {
    BeforeValue();
    AppendEscaped(Out, key);
    Out += ':';
    AfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view bytes) {
    BeforeValue();
    AppendEscaped(Out, bytes);
    return *this;
}

TJsonWriter& TJsonWriter::Int(long long value) {
    BeforeValue();
    // Enough for the longest value, 19 digits and a sign.
    char digits[24];
    Out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    return *this;
}

TJsonWriter& TJsonWriter::Number(double value) {
    // JSON has no infinity or NaN. This must come before BeforeValue, because Null calls it too
    // and would add a second comma.
    if (!std::isfinite(value))
        return Null();
    BeforeValue();
    // The shortest text that reads back as the same value.
    char digits[32];
    Out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
    BeforeValue();
    Out += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    BeforeValue();
    Out += "null";
    return *this;
}

TJsonWriter& TJsonWriter::OptionalInt(std::optional<long long> value) {
    return value ? Int(*value) : Null();
}

void TJsonWriter::Clear() {
    Out.clear();
    NeedsComma.clear();
    AfterKey = false;
}
