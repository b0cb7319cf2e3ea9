/*
 * Times two firmware jobs: loading a repository folder of hex images through its table, and
 * answering a node that asks for a full image block by block. The folder is built once on first
 * use, and the load benchmark then reads it again on each iteration. For serving, TUpdateBench
 * wires a core to fake links and prepares the request lines in advance, so the timed loop only
 * passes them to ProcessLine while the event callback adds up the bytes sent back.
 */
#include "../tests/firmware/HexFixture.h"
#include "core/uFakeLinks.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int RepositoryImages = 100;

// A folder of 100 full 32 KiB images, written once.
const QTemporaryDir& RepositoryFolder() {
    // The static runs the lambda on the first call and keeps the folder until the process exits,
    // when QTemporaryDir deletes it from disk.
    static const QTemporaryDir dir = [] {
        QTemporaryDir folder;
        std::string table = "type,name,version,file\r\n";
        for (int i = 0; i < RepositoryImages; ++i) {
            const std::string name = "image" + std::to_string(i) + ".hex";
            hexfixture::WriteFile(folder.path() + "/" + QString::fromStdString(name),
                                  hexfixture::Image(TFirmware::Capacity, static_cast<uint8_t>(i)));
            // Row 7 reads "7,Image 7,1,image7.hex", so the type differs in every row.
            table += std::to_string(i) + ",Image " + std::to_string(i) + ",1," + name + "\r\n";
        }
        hexfixture::WriteFile(folder.path() + "/" + TFirmwareRepository::TableName, table);
        return folder;
    }();
    return dir;
}

void BM_LoadRepository(benchmark::State& state) {
    const std::string folder = RepositoryFolder().path().toStdString();
    TFirmwareRepository repository;
    for (auto _ : state) {
        if (!repository.Load(folder) || repository.Count() != RepositoryImages)
            state.SkipWithError("repository did not load");
    }
    // Invert turns images per second into seconds per image: a 50 ms load shows as 500u.
    state.counters["per_image"] = benchmark::Counter(
        RepositoryImages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadRepository)->Unit(benchmark::kMillisecond);

constexpr uint16_t ServedBlocks = 2048;
// 115,200 baud with 8N1 framing carries 11,520 bytes a second.
constexpr double LinkBytesPerSecond = 115200.0 / 10;

// Node 9 booted into its bootloader, with a full 32 KiB image assigned; the window consumes events.
struct TUpdateBench {
    // Core keeps the addresses of members and the callback captures this, so the object must stay
    // where it was constructed.
    TUpdateBench() : Core(&Serial, &TCP, &Relay) {
        Core.Event = &Event;
        Core.OnEvent = [this] {
            // The extra byte is the line feed that ends a line on the link.
            if (Event.Kind == ZM_TRANSMIT)
                TransmittedBytes += Event.Text.size() + 1;
            Event.Clear();
        };
        for (size_t a = 0; a < TFirmware::Capacity; ++a)
            Firmware.Data[a] = static_cast<uint8_t>(a * 7);
        Firmware.Type = 1;
        Firmware.Version = 3;
        Firmware.Blocks = ServedBlocks;
        Firmware.Size = 0x8000;
        Firmware.Loaded = true;
        Core.AddNode(9)->AssignedFirmware = &Firmware;
        Core.ProcessLine("9;255;4;0;0;0100020010003412FFFF");
        // Blocks are asked for from the last down to the first, low byte first: block 2047 is
        // 0x07FF and goes out as "FF07".
        for (int block = ServedBlocks - 1; block >= 0; --block) {
            char line[32];
            std::snprintf(line, sizeof line, "9;255;4;0;2;01000300%02X%02X", block & 0xFF, block >> 8);
            Requests.emplace_back(line);
        }
    }

    TFakeLink Serial;
    TFakeLink TCP;
    TFakeRelay Relay;
    TZARMessage Event;
    TZarnet Core;
    TFirmware Firmware;
    std::vector<std::string> Requests;
    size_t TransmittedBytes = 0;
};

void BM_ServeImage(benchmark::State& state) {
    TUpdateBench bench;
    size_t requestBytes = 0;
    for (const std::string& request : bench.Requests)
        requestBytes += request.size() + 1;
    for (auto _ : state) {
        bench.TransmittedBytes = 0;
        for (const std::string& request : bench.Requests)
            bench.Core.ProcessLine(request);
    }
    // An answer is the 12-character header, 44 hexadecimal digits and the line feed, 57 bytes in
    // all. The digits hold 22 bytes: type, version and block at two bytes each, then 16 of data.
    // The total is reset on each iteration, so this checks the last round.
    if (bench.TransmittedBytes != ServedBlocks * std::string("9;255;4;0;3;").size() + ServedBlocks * 45)
        state.SkipWithError("not every block was answered");
    // Requests take 2048 * 25 = 51,200 bytes and answers 116,736, which is about 14.6 seconds of
    // link time for one image.
    const double linkSeconds =
        static_cast<double>(requestBytes + bench.TransmittedBytes) / LinkBytesPerSecond;
    state.counters["per_block"] = benchmark::Counter(
        ServedBlocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // How many times faster than the gateway link could carry the same requests and answers.
    state.counters["x_link"] = benchmark::Counter(linkSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ServeImage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
