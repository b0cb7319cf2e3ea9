// Payloads of the gateway's debug-log messages. Any text must leave either an untouched record
// or a decoded one; a record the harness writes in the gateway's own form must decode to itself.
#include "FuzzCore.h"
#include "FuzzInputKinds.h"

#include <algorithm>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

// Each input takes one of two paths: free text is parsed twice into fresh records, or random
// fields fill an expected record, a line is built from them and the parsed line must give that
// record back. Both paths share one static core, so a parse that depended on earlier calls could
// show up as a difference. IsUntouched leaves out Valid because it is asked only about records
// where Valid is false, while SameRecord compares it too.
bool IsUntouched(const TZARLogTelegram& r) {
    const TZARLogTelegram fresh;
    return r.Sender == fresh.Sender && r.Last == fresh.Last && r.Next == fresh.Next &&
           r.Destination == fresh.Destination && r.ChildID == fresh.ChildID && r.Command == fresh.Command &&
           r.MsgType == fresh.MsgType && r.PayloadType == fresh.PayloadType && r.Length == fresh.Length &&
           r.Signed == fresh.Signed && r.Payload == fresh.Payload && r.ReadMode == fresh.ReadMode &&
           r.Status == fresh.Status;
}

// A field added to TZARLogTelegram goes unchecked until it is compared both here and in
// IsUntouched.
bool SameRecord(const TZARLogTelegram& a, const TZARLogTelegram& b) {
    return a.Sender == b.Sender && a.Last == b.Last && a.Next == b.Next && a.Destination == b.Destination &&
           a.ChildID == b.ChildID && a.Command == b.Command && a.MsgType == b.MsgType &&
           a.PayloadType == b.PayloadType && a.Length == b.Length && a.Signed == b.Signed &&
           a.Payload == b.Payload && a.Valid == b.Valid && a.ReadMode == b.ReadMode && a.Status == b.Status;
}

// Printable text without blanks and quotes: what the gateway prints as payload and status.
std::string Word(FuzzedDataProvider& input, size_t longest, bool allowSeparators) {
    std::string word;
    const size_t length = input.ConsumeIntegralInRange<size_t>(0, longest);
    for (size_t i = 0; i < length; ++i) {
        char c = input.ConsumeIntegralInRange<char>(33, 126);
        // Forbidden characters become 'x', so the drawn length holds. The status may hold no
        // separators: "a:b" would give ",st=a:b:" and leave two places where the payload could
        // begin.
        if (c == '"' || (!allowSeparators && (c == ',' || c == '=' || c == ':')))
            c = 'x';
        word += c;
    }
    return word;
}

void CheckArbitraryText(TZarnet& core, const std::string& text) {
    TZARLogTelegram first, second;
    core.ParseLogMessage(first, text);
    core.ParseLogMessage(second, text);
    FUZZ_CHECK(SameRecord(first, second), "two decodings of one text differ");
    FUZZ_CHECK(first.Valid || IsUntouched(first), "an invalid record has fields set");
    FUZZ_CHECK(first.Payload.size() <= text.size(), "payload longer than the text");
    // The cast counts bytes from 0x80 up as above 32, even where char is signed. Text that starts
    // with a blank, a control character or a quote is left out of the mode check.
    if (first.Valid && !text.empty() && static_cast<uint8_t>(text[0]) > 32 && text[0] != '"') {
        // The word ends before the first byte up to 32, or at the end of the text. "read: 1-2"
        // gives "read:" and must set ReadMode; "read:1" is a different word and must not.
        const size_t end =
            std::find_if(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) <= 32; }) -
            text.begin();
        FUZZ_CHECK(first.ReadMode == (text.substr(0, end) == "read:"), "mode word \"%s\" misread",
                   text.substr(0, end).c_str());
    }
}

void CheckWrittenRecord(TZarnet& core, FuzzedDataProvider& input) {
    TZARLogTelegram expected;
    expected.Valid = true;
    expected.ReadMode = input.ConsumeBool();
    // Route numbers are joined by "-", so the gateway never prints them negative.
    expected.Sender = input.ConsumeIntegralInRange<int32_t>(0, INT32_MAX);
    expected.Last = input.ConsumeIntegralInRange<int32_t>(0, INT32_MAX);
    // Without a draw Next keeps its default, and the line omits the part when Next is -1. Drawn
    // values start at 0, so they never look like an omitted one.
    if (input.ConsumeBool())
        expected.Next = input.ConsumeIntegralInRange<int32_t>(0, INT32_MAX);
    expected.Destination = input.ConsumeIntegralInRange<int32_t>(0, INT32_MAX);
    // From here negative numbers are allowed, since "," and "=" separate the fields and a minus
    // sign stays unambiguous.
    expected.ChildID = input.ConsumeIntegral<int32_t>();
    expected.Command = input.ConsumeIntegral<int32_t>();
    expected.MsgType = input.ConsumeIntegral<int32_t>();
    expected.PayloadType = input.ConsumeIntegral<int32_t>();
    expected.Length = input.ConsumeIntegral<int32_t>();
    expected.Signed = input.ConsumeIntegral<uint8_t>();
    expected.Status = Word(input, 8, false);
    expected.Payload = Word(input, 32, true);

    // A finished line can read "read: 1-2-0 s=3,c=1,t=0,pt=7,l=4,sg=0:21.5"; with Next at 5 the
    // route becomes "1-2-5-0".
    std::string text = expected.ReadMode ? "read: " : "send: ";
    text += std::to_string(expected.Sender) + "-" + std::to_string(expected.Last) + "-";
    if (expected.Next != -1)
        text += std::to_string(expected.Next) + "-";
    text += std::to_string(expected.Destination);
    text += " s=" + std::to_string(expected.ChildID) + ",c=" + std::to_string(expected.Command) +
            ",t=" + std::to_string(expected.MsgType) + ",pt=" + std::to_string(expected.PayloadType) +
            ",l=" + std::to_string(expected.Length) + ",sg=" + std::to_string(expected.Signed);
    if (!expected.Status.empty())
        text += ",st=" + expected.Status;
    // The colon is written even before an empty payload. The payload itself may contain further
    // colons, commas and equals signs, which must come back as text.
    text += ":" + expected.Payload;

    TZARLogTelegram decoded;
    core.ParseLogMessage(decoded, text);
    FUZZ_CHECK(SameRecord(decoded, expected), "the record written as \"%s\" decodes otherwise", text.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Being static, it is built once for all inputs and the lambdas can use it without a capture.
    static TFuzzCore fuzz;
    fuzz.Events.clear();
    DispatchFuzzInput(
        bytes, size, [](FuzzedDataProvider& input) { CheckWrittenRecord(fuzz.Core, input); },
        [](std::string_view text) { CheckArbitraryText(fuzz.Core, std::string(text)); });
    return 0;
}
