// Data from a relay client: any bytes, any chunking. Every non-empty line it sends is forwarded
// once, in order and unchanged; the buffer stays bounded and the registry consistent.
#include "FuzzChunks.h"
#include "FuzzCore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The same bytes go to two fresh cores, once in one piece and once split by ChunkLengths. The
// lines forwarded by the first are compared with those NonEmptyLines finds; the second must then
// produce the very same events, so it needs no line check of its own.
std::vector<std::string> NonEmptyLines(std::string_view data) {
    std::vector<std::string> lines;
    // Text after the last newline is not a line yet: "a\n\nbc" yields only "a".
    for (size_t start = 0, end; (end = data.find('\n', start)) != std::string_view::npos; start = end + 1) {
        if (end > start)
            lines.emplace_back(data.substr(start, end - start));
    }
    return lines;
}

void Feed(TFuzzCore& fuzz, std::string_view data, const std::vector<size_t>& lengths) {
    fuzz.Relay.Client = true;
    size_t done = 0;
    // The lengths must not add up past the data before the last chunk, as substr throws when its
    // start lies beyond the end.
    for (size_t length : lengths) {
        fuzz.Core.RelayReceive(std::string(data.substr(done, length)));
        done += length;
        fuzz.CheckRegistry();
        FUZZ_CHECK(fuzz.Core.RelayBuffer.size() <= TZarnet::MaxPendingBytes, "%zu relay bytes pending",
                   fuzz.Core.RelayBuffer.size());
    }
}

void CheckForwarded(const TFuzzCore& fuzz, const std::vector<std::string>& lines) {
    std::vector<std::string> forwarded;
    size_t transmitted = 0;
    for (const TFuzzEvent& event : fuzz.Events) {
        if (event.Kind == ZM_RELAY_INPUT)
            forwarded.push_back(event.Text);
        else if (event.Kind == ZM_TRANSMITTED)
            ++transmitted;
    }
    // Comparing the whole vectors covers count, order and text at once.
    FUZZ_CHECK(forwarded == lines, "%zu lines forwarded, %zu sent", forwarded.size(), lines.size());
    FUZZ_CHECK(transmitted <= forwarded.size(), "%zu shown as sent for %zu forwarded", transmitted,
               forwarded.size());
    FUZZ_CHECK(fuzz.Relay.SentToClient.empty(), "the relay client got its own data back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Data of this size fits the pending bound even without a single newline. Returning -1 tells
    // libFuzzer to keep the input out of its corpus.
    if (size > TZarnet::MaxPendingBytes / 2)
        return -1;
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);

    TFuzzCore whole;
    Feed(whole, data, {size});
    CheckForwarded(whole, NonEmptyLines(data));

    TFuzzCore chunked;
    Feed(chunked, data, ChunkLengths(data));
    FUZZ_CHECK(chunked.Events == whole.Events, "chunking changed the events");
    return 0;
}
