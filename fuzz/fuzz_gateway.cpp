// Received gateway data: any bytes, cut into chunks of any size.
// The framing must not depend on the chunking, every line of ten or more characters is counted
// and either received or reported, and the registry stays consistent after every chunk.
#include "FuzzChunks.h"
#include "FuzzCore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t MinimumLineLength = 10;

// The lines the core must see, by a framer of the harness's own.
std::vector<std::string> ExpectedLines(std::string_view data) {
    std::vector<std::string> lines;
    // Text after the last line feed is not a line yet and is left out. The length excludes the
    // line feed: "1;0;1;0;0;21.5" has 14 characters and is kept, while "short" has 5 and is
    // skipped.
    for (size_t start = 0, end; (end = data.find('\n', start)) != std::string_view::npos; start = end + 1) {
        if (end - start >= MinimumLineLength)
            lines.emplace_back(data.substr(start, end - start));
    }
    return lines;
}

// The lengths are expected to add up to the size of the data. The checks run after every chunk, so
// a broken state shows at the chunk that caused it and not only at the end.
void Feed(TFuzzCore& fuzz, std::string_view data, const std::vector<size_t>& lengths) {
    size_t done = 0;
    for (size_t length : lengths) {
        fuzz.Core.AppendReceived(std::string(data.substr(done, length)));
        done += length;
        fuzz.CheckRegistry();
        FUZZ_CHECK(fuzz.Core.RxBuffer.size() <= TZarnet::MaxPendingBytes, "%zu bytes pending",
                   fuzz.Core.RxBuffer.size());
        // Complete lines must be taken out within the call that brings their line feed; only an
        // unfinished tail may wait.
        FUZZ_CHECK(fuzz.Core.RxBuffer.find('\n') == std::string::npos, "a line feed left in the buffer");
    }
}

void CheckCounters(const TFuzzCore& fuzz, const std::vector<std::string>& lines) {
    std::vector<std::string> logged;
    size_t received = 0, rejected = 0;
    for (const TFuzzEvent& event : fuzz.Events) {
        if (event.Kind == ZM_LOG && event.Category == "RX")
            logged.push_back(event.Text);
        else if (event.Kind == ZM_LOG && event.Category == "ERROR" && event.Text.starts_with("ErrorFlag="))
            ++rejected;
        else if (event.Kind == ZM_RECEIVED)
            ++received;
    }
    const TZarnet& core = fuzz.Core;
    // Compares text and order as well as number, so a line that is cut wrongly or swapped fails
    // too.
    FUZZ_CHECK(logged == lines, "%zu lines logged under RX, %zu framed", logged.size(), lines.size());
    FUZZ_CHECK(core.RxCount == static_cast<int32_t>(lines.size()), "RxCount %d for %zu lines", core.RxCount,
               lines.size());
    // Each framed line must end in exactly one of the two outcomes; one that vanished or was
    // reported twice would upset the sum.
    FUZZ_CHECK(received + rejected == lines.size(), "%zu received + %zu rejected for %zu lines", received,
               rejected, lines.size());
    // Only a lower bound, which leaves room for errors other than rejected lines.
    FUZZ_CHECK(core.ErrorCount >= static_cast<int32_t>(rejected), "ErrorCount %d below %zu rejected lines",
               core.ErrorCount, rejected);
    FUZZ_CHECK(core.MsgCounter >= core.RxCount, "MsgCounter %d below RxCount %d", core.MsgCounter,
               core.RxCount);
    FUZZ_CHECK(core.TxCount >= 0, "TxCount %d", core.TxCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Returning -1 tells libFuzzer to keep the input out of its corpus.
    if (size > TZarnet::MaxPendingBytes / 2)
        return -1; // overlong runs are the babbling-link tests' business
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    const std::vector<std::string> lines = ExpectedLines(data);

    TFuzzCore whole;
    // The braces make a vector with one element, the full size, so everything arrives in one call.
    // This run is the reference for the other two.
    Feed(whole, data, {size});
    CheckCounters(whole, lines);

    TFuzzCore chunked;
    // The chunk lengths come from the data itself, so a saved input repeats the same cuts.
    Feed(chunked, data, ChunkLengths(data));
    FUZZ_CHECK(chunked.Events == whole.Events, "chunking changed the events (%zu against %zu)",
               chunked.Events.size(), whole.Events.size());

    TFuzzCore bytewise;
    // Parentheses here, unlike the braces above, give size elements of value 1. Each line feed
    // then arrives in a call of its own.
    Feed(bytewise, data, std::vector<size_t>(size, 1));
    FUZZ_CHECK(bytewise.Events == whole.Events, "byte-wise feeding changed the events (%zu against %zu)",
               bytewise.Events.size(), whole.Events.size());
    return 0;
}
