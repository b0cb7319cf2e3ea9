// A gateway with its debug trace on: internal messages and decoded log payloads against the
// link's own time, and the node file a large network writes at close and reads at start.
#include "core/uNodeFile.h"
#include "uBenchCore.h"

#include <QTemporaryDir>

namespace {

const std::vector<std::string> TraceMix = {
    "0;255;3;0;9;read: 1-1-0 s=255,c=3,t=6,pt=1,l=1,sg=0:0",
    "0;255;3;0;9;send: 0-0-1-1 s=255,c=3,t=6,pt=0,l=1,sg=0,st=ok:M",
    "0;255;3;0;9;read: 12-4-0 s=1,c=1,t=0,pt=7,l=5,sg=0:21.5",
    "0;255;3;0;9;send: 0-0-4-12 s=1,c=1,t=2,pt=0,l=0,sg=0,st=fail:",
    "12;255;3;0;6;4",
    "12;255;3;0;1;",
    "12;255;3;0;11;Weather station",
    "12;255;3;0;12;1.4",
    "12;255;3;0;0;87",
    "12;255;3;0;22;123456",
    "0;255;3;0;9;Gateway started",
    "12;255;3;0;15;13",
};

// One iteration is a whole pass over the twelve lines. The core is built once, before the timed
// loop, so whatever one pass leaves in it is there for the next.
void BM_InternalTraffic(benchmark::State& state) {
    TIdleCore idle;
    for (auto _ : state)
        for (const auto& line : TraceMix)
            idle.Core.ProcessLine(line);
    // Both sizes are those of a single pass, not of the whole run.
    ReportLinkTime(state, TraceMix.size(), WireBytes(TraceMix));
}
BENCHMARK(BM_InternalTraffic);

// A large installation: 100 nodes of 8 sensors each.
void FillRegistry(TZarnet& core) {
    // IDs run from 1 to 100 and children from 0 to 7, which makes 800 sensors. BM_LoadNodes
    // repeats the 100 as a literal, so change both together.
    for (int id = 1; id <= 100; ++id) {
        TNode& node = *core.AddNode(static_cast<uint8_t>(id));
        node.Sketch = "Sensor node " + std::to_string(id);
        node.Version = "1.4";
        for (int child = 0; child < 8; ++child) {
            TSensor& sensor = *node.AddSensor(static_cast<uint8_t>(child));
            sensor.Type = 6;
            sensor.Description = "Temperature " + std::to_string(child);
        }
    }
}

void BM_SaveNodes(benchmark::State& state) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("Zarnet.xml").toStdString();
    TIdleCore idle;
    FillRegistry(idle.Core);
    TNodeFile file(idle.Core);
    // Each iteration writes the same path, so from the second one on the file already exists.
    for (auto _ : state)
        benchmark::DoNotOptimize(file.SaveNodes(path));
    state.SetItemsProcessed(static_cast<int64_t>(idle.Core.Nodes.size()) * state.iterations());
}
BENCHMARK(BM_SaveNodes)->Unit(benchmark::kMillisecond);

void BM_LoadNodes(benchmark::State& state) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("Zarnet.xml").toStdString();
    {
        // The file is made once, outside the timed loop, and the writing core is gone before the
        // first load.
        TIdleCore writer;
        FillRegistry(writer.Core);
        TNodeFile(writer.Core).SaveNodes(path);
    }
    for (auto _ : state) {
        // A fresh core each time keeps a load from meeting the nodes of the previous one; building
        // and destroying it counts towards the measured time.
        TIdleCore reader;
        benchmark::DoNotOptimize(TNodeFile(reader.Core).LoadNodes(path));
    }
    state.SetItemsProcessed(100 * state.iterations());
}
BENCHMARK(BM_LoadNodes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
