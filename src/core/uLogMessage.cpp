/*
 * Decodes a log text of three blank-separated tokens (mode, route, header with payload) into a
 * TZARLogTelegram. ParseLogMessage splits the text, then DecodeRoute and DecodeMessage fill the
 * record from views into the tokens. Numbers go through DecodeInt32, which throws TDecodeFailure
 * at the first bad one; ParseLogMessage catches it, resets the record and logs the offending
 * value.
 */
#include "core/uZarnetCore.h"

namespace {

bool IsBlank(char c) {
    // Control characters count as blanks too. The cast keeps bytes from 128 up, as in UTF-8 text,
    // from turning negative and passing as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

// A quoted token runs to its closing quote; a doubled quote inside stands for one.
// An unterminated quote takes the rest of the text.
size_t ReadQuotedToken(std::string_view text, size_t pos, std::string& token) {
    // Expects pos on the opening quote and steps over it.
    ++pos;
    while (pos < text.size()) {
        if (text[pos] != '"') {
            token += text[pos++];
        } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
            token += '"';
            pos += 2;
        } else {
            // Text right after the closing quote starts a token of its own: "a"b gives a and b.
            return pos + 1;
        }
    }
    return pos;
}

std::vector<std::string> SplitTokens(std::string_view text) {
    std::vector<std::string> tokens;
    size_t pos = 0;
    while (pos < text.size()) {
        if (IsBlank(text[pos])) {
            ++pos;
            continue;
        }
        // Added before reading, so that a pair of quotes with nothing inside still counts as an
        // empty token.
        std::string& token = tokens.emplace_back();
        if (text[pos] == '"') {
            pos = ReadQuotedToken(text, pos, token);
            continue;
        }
        const size_t start = pos;
        while (pos < text.size() && !IsBlank(text[pos]))
            ++pos;
        token.assign(text.substr(start, pos - start));
    }
    return tokens;
}

// Gives one part more than there are separators: "a,,b" has three, the middle one empty, and empty
// text has one empty part. The parts are views, so text must outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t pos = text.find(separator); pos != std::string_view::npos;
         pos = text.find(separator, start)) {
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Decoding stops at the first number that is not one; the text names it.
struct TDecodeFailure {
    std::string Value;
};

int32_t DecodeInt32(std::string_view text) {
    const auto value = ReadInt32(text);
    if (!value)
        throw TDecodeFailure{std::string(text)};
    return *value;
}

void DecodeRoute(TZARLogTelegram& record, std::string_view route) {
    // "5-3-0" fills Sender 5, Last 3 and Destination 0; "5-3-2-0" also sets Next to 2. With
    // another number of parts the route fields stay as they were.
    const auto parts = SplitAt(route, '-');
    if (parts.size() != 3 && parts.size() != 4)
        return;
    record.Sender = DecodeInt32(parts[0]);
    record.Last = DecodeInt32(parts[1]);
    if (parts.size() == 4)
        record.Next = DecodeInt32(parts[2]);
    record.Destination = DecodeInt32(parts.back());
}

// Pairs a header key with the member it fills, so that one loop serves the plain integer keys.
struct TIntegerKey {
    std::string_view Key;
    int32_t TZARLogTelegram::*Field;
};

constexpr TIntegerKey IntegerKeys[] = {
    {"s", &TZARLogTelegram::ChildID},      {"c", &TZARLogTelegram::Command}, {"t", &TZARLogTelegram::MsgType},
    {"pt", &TZARLogTelegram::PayloadType}, {"l", &TZARLogTelegram::Length},
};

void DecodeHeaderItem(TZARLogTelegram& record, std::string_view key, std::string_view value) {
    for (const auto& integerKey : IntegerKeys) {
        if (key == integerKey.Key) {
            record.*integerKey.Field = DecodeInt32(value);
            return;
        }
    }
    // These two need their own handling: "sg" is narrowed to a byte and "st" stays text. An
    // unknown key is ignored.
    if (key == "sg")
        record.Signed = static_cast<uint8_t>(DecodeInt32(value));
    else if (key == "st")
        record.Status.assign(value);
}

void DecodeHeader(TZARLogTelegram& record, std::string_view header) {
    for (const auto item : SplitAt(header, ',')) {
        const auto keyAndValue = SplitAt(item, '=');
        // An item without exactly one "=" is skipped, not reported.
        if (keyAndValue.size() == 2)
            DecodeHeaderItem(record, keyAndValue[0], keyAndValue[1]);
    }
}

void DecodeMessage(TZARLogTelegram& record, std::string_view headerAndPayload) {
    // The first colon divides, so the payload may hold more of them: "s=1,c=1:a:b" has the payload
    // "a:b". Without a colon the whole token is payload.
    const size_t colon = headerAndPayload.find(':');
    if (colon == std::string_view::npos) {
        record.Payload.assign(headerAndPayload);
        return;
    }
    record.Payload.assign(headerAndPayload.substr(colon + 1));
    DecodeHeader(record, headerAndPayload.substr(0, colon));
}

} // namespace

void TZarnet::ParseLogMessage(TZARLogTelegram& logTelegram, const std::string& text) {
    const auto tokens = SplitTokens(text);
    // A payload with blanks must be quoted to stay one token; with any other token count the
    // record is left untouched and nothing is logged.
    if (tokens.size() != 3)
        return;
    try {
        // Set ahead of the decoding; if that throws, the handler replaces the whole record, this
        // flag included.
        logTelegram.Valid = true;
        logTelegram.ReadMode = tokens[0] == "read:";
        DecodeRoute(logTelegram, tokens[1]);
        DecodeMessage(logTelegram, tokens[2]);
    } catch (const TDecodeFailure& failure) {
        // Half a record would put wrong numbers into the debug grid; show none.
        logTelegram = TZARLogTelegram();
        PostLog("ERROR", "Log message not decoded, \"" + failure.Value + "\" is not an integer: " + text);
    }
}
