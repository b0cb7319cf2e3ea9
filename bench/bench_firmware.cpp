#include "../tests/firmware/HexFixture.h"
#include "firmware/uFirmwareRepository.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int RepositoryImages = 100;

// A folder of 100 full 32 KiB images, written once.
const QTemporaryDir& RepositoryFolder() {
    static const QTemporaryDir dir = [] {
        QTemporaryDir folder;
        std::string table = "type,name,version,file\r\n";
        for (int i = 0; i < RepositoryImages; ++i) {
            const std::string name = "image" + std::to_string(i) + ".hex";
            hexfixture::WriteFile(folder.path() + "/" + QString::fromStdString(name),
                                  hexfixture::Image(TFirmware::Capacity, static_cast<uint8_t>(i)));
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
    state.counters["per_image"] = benchmark::Counter(
        RepositoryImages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadRepository)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
