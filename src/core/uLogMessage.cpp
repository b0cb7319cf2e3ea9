#include "core/uByteScan.h"
#include "core/uZarnetCore.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// The first parts of a text, as views into it. Count goes on counting past the parts kept, so
// that a caller can tell "too many" apart.
template <size_t Kept> struct TParts {
    std::array<std::string_view, Kept> Part;
    size_t Count = 0;

    // False once there are more parts than kept: no need to look further.
    bool Add(std::string_view part) {
        if (Count < Kept)
            Part[Count] = part;
        return ++Count <= Kept;
    }
};

// The parts of text cut at every separator; empty parts count.
template <size_t Kept> TParts<Kept> SplitAt(std::string_view text, char separator) {
    TParts<Kept> parts;
    ByteScan::ForEachPart(text, 0, separator,
                          [&parts](std::string_view part, size_t) { return parts.Add(part); });
    return parts;
}

// A quoted token runs to its closing quote; a doubled quote inside stands for one.
// An unterminated quote takes the rest of the text. Returns the position after the token.
size_t ReadQuotedToken(std::string_view text, size_t pos, std::string& scratch) {
    ++pos;
    while (pos < text.size()) {
        if (text[pos] != '"') {
            scratch += text[pos++];
        } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
            scratch += '"';
            pos += 2;
        } else {
            return pos + 1;
        }
    }
    return pos;
}

// The message has three tokens; a fourth only tells that there are too many. Quoted tokens are
// unescaped into scratch, reserved once for the whole text, so the views into it stay valid.
using TTokens = TParts<3>;

// A trace line of the usual kind, at most 64 bytes and without quotes: its tokens are found from
// one mask of its bytes that are no blanks. False for any other text.
bool SplitShortTokens(std::string_view text, TTokens& tokens) {
    using namespace ByteScan;
    constexpr size_t MaskBytes = 64;
    if (text.size() > MaskBytes)
        return false;
    uint64_t solid = 0;
    uint64_t quotes = 0;
    for (size_t word = 0; word < text.size(); word += WordBytes) {
        // Past the end the word holds zeros, which are blanks and no quotes.
        const uint64_t bytes = WordAt(text, word);
        solid |= PackFlags(~BlankFlags(bytes) & ~Low7) << word;
        quotes |= PackFlags(EqualFlags(bytes, '"')) << word;
    }
    if (quotes != 0)
        return false;
    uint64_t starts = solid & ~(solid << 1);
    uint64_t ends = solid & ~(solid >> 1);
    for (; starts != 0 && tokens.Count <= 3; starts &= starts - 1, ends &= ends - 1) {
        const auto start = static_cast<size_t>(std::countr_zero(starts));
        tokens.Add(text.substr(start, static_cast<size_t>(std::countr_zero(ends)) + 1 - start));
    }
    return true;
}

TTokens SplitTokens(std::string_view text, std::string& scratch) {
    TTokens tokens;
    if (SplitShortTokens(text, tokens))
        return tokens;
    for (size_t pos = ByteScan::FindNonBlank(text, 0); pos < text.size();
         pos = ByteScan::FindNonBlank(text, pos)) {
        std::string_view token;
        if (text[pos] == '"') {
            if (scratch.capacity() < text.size())
                scratch.reserve(text.size());
            const size_t unescaped = scratch.size();
            pos = ReadQuotedToken(text, pos, scratch);
            token = std::string_view(scratch).substr(unescaped);
        } else {
            const size_t end = ByteScan::FindBlank(text, pos);
            token = text.substr(pos, end - pos);
            pos = end;
        }
        if (!tokens.Add(token))
            break;
    }
    return tokens;
}

// The integer field of a header key, or none.
int32_t TZARLogTelegram::*IntegerField(std::string_view key) {
    if (key.size() == 1) {
        switch (key[0]) {
        case 's':
            return &TZARLogTelegram::ChildID;
        case 'c':
            return &TZARLogTelegram::Command;
        case 't':
            return &TZARLogTelegram::MsgType;
        case 'l':
            return &TZARLogTelegram::Length;
        default:
            return nullptr;
        }
    }
    return key == "pt" ? &TZARLogTelegram::PayloadType : nullptr;
}

// Decoding stops at the first number that is not one; Failure names it.
class TLogDecoder {
public:
    explicit TLogDecoder(TZARLogTelegram& record) : Record(record) {}

    bool Route(std::string_view route) {
        const auto parts = SplitAt<4>(route, '-');
        if (parts.Count != 3 && parts.Count != 4)
            return true;
        return Int32(parts.Part[0], Record.Sender) && Int32(parts.Part[1], Record.Last) &&
               (parts.Count == 3 || Int32(parts.Part[2], Record.Next)) &&
               Int32(parts.Part[parts.Count - 1], Record.Destination);
    }

    bool Message(std::string_view headerAndPayload) {
        const size_t colon = headerAndPayload.find(':');
        if (colon == std::string_view::npos) {
            Record.Payload.assign(headerAndPayload);
            return true;
        }
        Record.Payload.assign(headerAndPayload.substr(colon + 1));
        bool decoded = true;
        ByteScan::ForEachPart(headerAndPayload.substr(0, colon), 0, ',', [&](std::string_view item, size_t) {
            decoded = HeaderItem(item);
            return decoded;
        });
        return decoded;
    }

    std::string_view Failure;

private:
    bool Int32(std::string_view text, int32_t& field) {
        const auto value = ReadInt32(text);
        if (!value) {
            Failure = text;
            return false;
        }
        field = *value;
        return true;
    }

    // An item other than key=value is skipped.
    bool HeaderItem(std::string_view item) {
        // Items are a few bytes long: a plain search beats any other.
        const auto equals = std::find(item.begin(), item.end(), '=');
        if (equals == item.end() || std::find(equals + 1, item.end(), '=') != item.end())
            return true;
        return KeyValue(std::string_view(item.begin(), equals), std::string_view(equals + 1, item.end()));
    }

    bool KeyValue(std::string_view key, std::string_view value) {
        if (const auto field = IntegerField(key))
            return Int32(value, Record.*field);
        if (key == "sg") {
            int32_t signedFlag = 0;
            if (!Int32(value, signedFlag))
                return false;
            Record.Signed = static_cast<uint8_t>(signedFlag);
        } else if (key == "st") {
            Record.Status.assign(value);
        }
        return true;
    }

    TZARLogTelegram& Record;
};

} // namespace

void TZarnet::ParseLogMessage(TZARLogTelegram& logTelegram, const std::string& text) {
    std::string scratch;
    const TTokens tokens = SplitTokens(text, scratch);
    if (tokens.Count != 3)
        return;
    logTelegram.Valid = true;
    logTelegram.ReadMode = tokens.Part[0] == "read:";
    TLogDecoder decoder(logTelegram);
    if (decoder.Route(tokens.Part[1]) && decoder.Message(tokens.Part[2]))
        return;
    // Half a record would put wrong numbers into the debug grid; show none.
    std::string error = "Log message not decoded, \"";
    error.append(decoder.Failure);
    error += "\" is not an integer: ";
    error += text;
    logTelegram = TZARLogTelegram();
    PostLog("ERROR", error);
}
