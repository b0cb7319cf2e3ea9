#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Builds one JSON text. Byte strings are written byte for byte: printable ASCII as it is,
// escapes for control characters, and every byte from 0x80 as the code point of that value,
// so any payload survives the trip exactly. The text grows in a buffer of its own that Clear
// keeps, so a writer used again and again stops allocating; the small steps are inline, as a
// line of the replay's output takes dozens of them.
class TJsonWriter {
public:
    TJsonWriter& BeginObject() { return Open('{'); }
    TJsonWriter& EndObject() { return Close('}'); }
    TJsonWriter& BeginArray() { return Open('['); }
    TJsonWriter& EndArray() { return Close(']'); }
    // The key of the next value inside an object. Keys are the program's own names in plain ASCII,
    // written as they stand.
    TJsonWriter& Key(std::string_view key) {
        BeforeValue();
        char* out = Room(key.size() + 3);
        *out++ = '"';
        std::memcpy(out, key.data(), key.size());
        out += key.size();
        *out++ = '"';
        *out++ = ':';
        Size = static_cast<size_t>(out - Buffer.get());
        AfterKey = true;
        return *this;
    }

    TJsonWriter& String(std::string_view bytes) {
        BeforeValue();
        PutString(bytes);
        return *this;
    }
    TJsonWriter& Int(long long value) {
        BeforeValue();
        constexpr size_t Digits = 24;
        char* out = Room(Digits);
        Size = static_cast<size_t>(std::to_chars(out, out + Digits, value).ptr - Buffer.get());
        return *this;
    }
    TJsonWriter& Number(double value);
    TJsonWriter& Bool(bool value) {
        BeforeValue();
        Put(value ? std::string_view("true") : std::string_view("false"));
        return *this;
    }
    TJsonWriter& Null() {
        BeforeValue();
        Put(std::string_view("null"));
        return *this;
    }
    // An ID, or null when there is none.
    TJsonWriter& OptionalInt(std::optional<long long> value) { return value ? Int(*value) : Null(); }

    template <class T> TJsonWriter& Field(std::string_view key, const T& value) {
        Key(key);
        return Value(value);
    }

    std::string_view Text() const { return {Buffer.get(), Size}; }
    void Clear() {
        Size = 0;
        NeedsComma = 0;
        Depth = 0;
        AfterKey = false;
    }

private:
    TJsonWriter& Value(std::string_view bytes) { return String(bytes); }
    TJsonWriter& Value(const std::string& bytes) { return String(bytes); }
    TJsonWriter& Value(const char* bytes) { return String(bytes); }
    TJsonWriter& Value(bool value) { return Bool(value); }
    TJsonWriter& Value(double value) { return Number(value); }
    TJsonWriter& Value(std::optional<long long> value) { return OptionalInt(value); }
    template <class T> TJsonWriter& Value(T value) { return Int(static_cast<long long>(value)); }

    void BeforeValue() {
        if (AfterKey) {
            AfterKey = false;
            return;
        }
        if (Depth == 0)
            return;
        if (NeedsComma & 1)
            Put(',');
        NeedsComma |= 1;
    }
    TJsonWriter& Open(char bracket) {
        BeforeValue();
        Put(bracket);
        NeedsComma <<= 1;
        ++Depth;
        return *this;
    }
    TJsonWriter& Close(char bracket) {
        Put(bracket);
        NeedsComma >>= 1;
        --Depth;
        return *this;
    }
    void PutString(std::string_view bytes);

    // Room for count more bytes at the end of the text; where they go.
    char* Room(size_t count) {
        if (Capacity - Size < count)
            Grow(count);
        return Buffer.get() + Size;
    }
    void Grow(size_t count);
    void Put(char c) {
        *Room(1) = c;
        ++Size;
    }
    void Put(std::string_view text) {
        std::memcpy(Room(text.size()), text.data(), text.size());
        Size += text.size();
    }

    std::unique_ptr<char[]> Buffer;
    size_t Size = 0;
    size_t Capacity = 0;
    // Per open object or array, the innermost in the lowest bit: does the next value need a comma?
    // The program's documents nest a few levels deep, far from the 64 this holds.
    uint64_t NeedsComma = 0;
    unsigned Depth = 0;
    bool AfterKey = false;
};

// A byte string as a JSON string literal, quotes included.
std::string JsonString(std::string_view bytes);
