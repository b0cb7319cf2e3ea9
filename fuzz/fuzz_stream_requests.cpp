// Stream requests of a node that is being updated, against a loaded image of any block count.
// Every block sent back is the image's own, echoes the request and lies inside the image.
#include "FuzzCore.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uTextFormat.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

constexpr uint8_t UpdatedNode = 9;

uint16_t Word(const TStreamBytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// A stream payload: mostly hexadecimal text, sometimes anything that stays one plain field.
std::string Payload(FuzzedDataProvider& input) {
    std::string text = input.ConsumeRandomLengthString(60);
    const bool hexadecimal = input.ConsumeBool();
    for (char& c : text) {
        if (hexadecimal)
            c = "0123456789ABCDEFabcdef"[static_cast<uint8_t>(c) % 22];
        else if (c == ';' || c == '\n' || c == '"') // a leading quote would make it a quoted field
            c = '0';
    }
    return text;
}

void CheckBlockReply(const TFirmware& image, const std::string& request, const std::string& reply) {
    TStreamBytes asked, sent;
    FUZZ_CHECK(TZarnet::DecodeStreamPayload(request, asked), "a block was served for \"%s\"",
               request.c_str());
    FUZZ_CHECK(reply.size() == 44 && TZarnet::DecodeStreamPayload(reply, sent), "reply \"%s\"",
               reply.c_str());
    const uint16_t block = Word(sent, 4);
    FUZZ_CHECK(block < image.Blocks, "block %u of %u served", block, image.Blocks);
    FUZZ_CHECK((size_t{block} + 1) * TFirmware::BlockSize <= TFirmware::Capacity,
               "block %u lies past the buffer", block);
    FUZZ_CHECK(std::equal(sent.begin(), sent.begin() + 6, asked.begin()),
               "the reply does not echo the request");
    FUZZ_CHECK(
        std::equal(sent.begin() + 6, sent.begin() + 22, image.Data.begin() + block * TFirmware::BlockSize),
        "block %u is not the image's", block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TFirmware image;
    image.Name = "fuzzed";
    image.Type = input.ConsumeIntegral<uint16_t>();
    image.Version = input.ConsumeIntegral<uint16_t>();
    // Any count, also more than the buffer holds: the server must keep to the buffer itself.
    image.Blocks = input.ConsumeBool() ? input.ConsumeIntegral<uint16_t>()
                                       : input.ConsumeIntegralInRange<uint16_t>(0, TFirmware::Capacity / 16);
    image.Size = static_cast<uint16_t>(std::min<size_t>(size_t{image.Blocks} * 16, 0xFFFF));
    for (size_t i = 0; i < image.Data.size(); ++i)
        image.Data[i] = static_cast<uint8_t>(i * 31 + i / 256);
    image.Loaded = true;

    TFuzzCore fuzz;
    TNode* node = fuzz.Core.AddNode(UpdatedNode);
    node->AssignedFirmware = &image;
    while (input.remaining_bytes() > 0) {
        static const uint8_t streamTypes[] = {0, 2, 2, 2, 6, 3, 7};
        const uint8_t type = input.PickValueInArray(streamTypes);
        const std::string payload = Payload(input);
        fuzz.Events.clear();
        fuzz.Core.ProcessLine(FormatLine(UpdatedNode, 255, 4, false, type, payload));
        fuzz.CheckRegistry();
        for (const TFuzzEvent& event : fuzz.Events) {
            if (event.Kind != ZM_TRANSMIT)
                continue;
            const std::vector<std::string> fields = SplitLine(event.Text);
            FUZZ_CHECK(fields.size() == 6 && fields[0] == std::to_string(UpdatedNode) && fields[2] == "4",
                       "unexpected line \"%s\"", event.Text.c_str());
            if (fields[4] == "3")
                CheckBlockReply(image, payload, fields[5]);
            else if (fields[4] == "7")
                FUZZ_CHECK(fields[5] ==
                               HexEncode(std::string(image.SHA256.begin(), image.SHA256.begin() + 12)),
                           "validation reply \"%s\"", fields[5].c_str());
        }
    }
    node->AssignedFirmware = nullptr;
    return 0;
}
