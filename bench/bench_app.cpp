// The log file under a flood of debug lines, as the window writes them while logging is on.
#include "services/uLogging.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_LogFileLines(benchmark::State& state) {
    QTemporaryDir folder;
    TLogging logging(folder.filePath("Zarnet.log"));
    const std::string line = "0;0;3;0;9;TSF:MSG:READ,1-1-0,s=0,c=1,t=0,pt=7,l=5,sg=0:21.5";
    for (auto _ : state)
        logging.WriteLine(0, "RX", line);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogFileLines);

} // namespace
