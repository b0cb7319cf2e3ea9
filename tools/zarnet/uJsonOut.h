#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Builds one JSON text. Byte strings are written byte for byte: printable ASCII as it is,
// escapes for control characters, and every byte from 0x80 as the code point of that value,
// so any payload survives the trip exactly.
class TJsonWriter {
public:
    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    // The key of the next value inside an object.
    TJsonWriter& Key(std::string_view key);

    TJsonWriter& String(std::string_view bytes);
    TJsonWriter& Int(long long value);
    TJsonWriter& Number(double value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();
    // An ID, or null when there is none.
    TJsonWriter& OptionalInt(std::optional<long long> value);

    template <class T> TJsonWriter& Field(std::string_view key, const T& value) {
        Key(key);
        return Value(value);
    }

    const std::string& Text() const { return Out; }
    void Clear();

private:
    TJsonWriter& Value(std::string_view bytes) { return String(bytes); }
    TJsonWriter& Value(const std::string& bytes) { return String(bytes); }
    TJsonWriter& Value(const char* bytes) { return String(bytes); }
    TJsonWriter& Value(bool value) { return Bool(value); }
    TJsonWriter& Value(double value) { return Number(value); }
    TJsonWriter& Value(std::optional<long long> value) { return OptionalInt(value); }
    template <class T> TJsonWriter& Value(T value) { return Int(static_cast<long long>(value)); }

    void BeforeValue();

    std::string Out;
    // One entry per open object or array: does the next value need a comma?
    std::vector<bool> NeedsComma;
    bool AfterKey = false;
};

// A byte string as a JSON string literal, quotes included.
std::string JsonString(std::string_view bytes);
