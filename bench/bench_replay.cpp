// `zarnet replay` beside its peers on a million lines of a busy network's traffic (the mix of
// tests/support/uTrafficMix.h, seed 26, about 25 MB), each run a real process, as a user runs it.
// Each iteration is one round of paired runs, the program and its peers one after another, so
// that a busy machine slows all alike; the counters are the medians of the rounds.
// Run it pinned, as the README's figures were taken: taskset -c 0-3 build/bench/bench_replay
// - ReplayQuiet: `zarnet replay --quiet` against a memchr line counter (in this process) and
//   awk splitting every line into its fields (awk -F';' '{n+=$1}').
// - ReplayJsonLines: the JSON Lines output to /dev/null against --quiet.
// - ReplayIntoHistory: `zarnet replay --quiet --history` into a fresh file: rows stored a second
//   and peak resident size, against sqlite3 importing the same rows from CSV into a table with
//   the history's columns and indexes.
#include "uTrafficMix.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MixLines = 1'000'000;
constexpr int Rounds = 11;

// One run of a program: wall seconds, peak resident MiB, and whether it ended well.
struct TProcessRun {
    double Seconds = 0;
    double PeakMiB = 0;
    bool Ok = false;
};

// Runs the program with standard input from inputFile and standard output to outputFile. It is
// forked, not spawned: a child that shares this process's memory until it starts its program
// would count this process's peak as its own.
TProcessRun Run(const std::vector<std::string>& command, const std::string& inputFile = "/dev/null",
                const std::string& outputFile = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    TProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inputFile.c_str(), O_RDONLY);
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0 && out >= 0 && dup2(in, STDIN_FILENO) >= 0 && dup2(out, STDOUT_FILENO) >= 0)
            execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// The peer that only finds the lines: read in blocks, line feeds counted with memchr.
TProcessRun CountLines(const std::string& file, size_t& lines) {
    TProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(file.c_str(), O_RDONLY);
    std::vector<char> block(1 << 16);
    lines = 0;
    for (ssize_t got; fd >= 0 && (got = read(fd, block.data(), block.size())) > 0;) {
        const char* pos = block.data();
        const char* const end = pos + got;
        while ((pos = static_cast<const char*>(std::memchr(pos, '\n', static_cast<size_t>(end - pos))))) {
            ++lines;
            ++pos;
        }
    }
    run.Ok = fd >= 0;
    if (fd >= 0)
        close(fd);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The mix as a file, written once for all benchmarks.
class TMixFile {
public:
    TMixFile() { std::ofstream(Path, std::ios::binary) << TTrafficMix().Lines(MixLines); }
    QTemporaryDir Dir;
    const std::string Path = Dir.filePath("mix.txt").toStdString();
};

const TMixFile& Mix() {
    static const TMixFile mix;
    return mix;
}

// Per name, each round's figure; the counters are their medians.
class TRounds {
public:
    void Add(const std::string& name, double value) { Figures[name].push_back(value); }
    void Report(benchmark::State& state) const {
        for (const auto& [name, values] : Figures)
            state.counters[name] = Median(values);
    }

private:
    std::map<std::string, std::vector<double>> Figures;
};

bool Check(benchmark::State& state, const TProcessRun& run, const char* what) {
    if (!run.Ok)
        state.SkipWithError(what);
    return run.Ok;
}

constexpr double Million = 1e6;

void BM_ReplayQuiet(benchmark::State& state) {
    const std::string& file = Mix().Path;
    TRounds rounds;
    for (auto _ : state) {
        size_t lines = 0;
        const TProcessRun memchr = CountLines(file, lines);
        const TProcessRun awk = Run({"awk", "-F;", "{n+=$1}", file});
        const TProcessRun replay = Run({ZARNET_PROGRAM, "replay", "--quiet", file});
        if (!Check(state, memchr, "cannot read the mix") || !Check(state, awk, "awk failed") ||
            !Check(state, replay, "zarnet replay failed"))
            return;
        rounds.Add("Replay_Mlines_s", MixLines / replay.Seconds / Million);
        rounds.Add("Memchr_Mlines_s", static_cast<double>(lines) / memchr.Seconds / Million);
        rounds.Add("Awk_Mlines_s", MixLines / awk.Seconds / Million);
        rounds.Add("ReplayPerAwk", awk.Seconds / replay.Seconds);
        rounds.Add("MemchrPerReplay", replay.Seconds / memchr.Seconds);
    }
    rounds.Report(state);
    state.counters["Target_Mlines_s"] = 10;
}
BENCHMARK(BM_ReplayQuiet)->Iterations(Rounds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplayJsonLines(benchmark::State& state) {
    const std::string& file = Mix().Path;
    TRounds rounds;
    for (auto _ : state) {
        const TProcessRun quiet = Run({ZARNET_PROGRAM, "replay", "--quiet", file});
        const TProcessRun json = Run({ZARNET_PROGRAM, "replay", file});
        if (!Check(state, quiet, "zarnet replay --quiet failed") ||
            !Check(state, json, "zarnet replay failed"))
            return;
        rounds.Add("Json_Mlines_s", MixLines / json.Seconds / Million);
        rounds.Add("Quiet_Mlines_s", MixLines / quiet.Seconds / Million);
        rounds.Add("JsonPerQuiet", json.Seconds / quiet.Seconds);
    }
    rounds.Report(state);
    state.counters["Target_Mlines_s"] = 3;
}
BENCHMARK(BM_ReplayJsonLines)->Iterations(Rounds)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows the replay stores, as CSV for sqlite3, and a table like the history's, with its
// indexes, that they go into.
class TImportPeer {
public:
    explicit TImportPeer(const std::string& mix) {
        const std::string history = Dir.filePath("rows.db").toStdString();
        Ok = Run({ZARNET_PROGRAM, "replay", "--quiet", "--history", history, mix}).Ok &&
             Run({"sqlite3", "-csv", history,
                  "SELECT id, time, direction, node, sensor, command, ack, type, payload, value, network "
                  "FROM telegrams ORDER BY id"},
                 "/dev/null", Csv)
                 .Ok;
        std::ofstream(Script)
            << "CREATE TABLE telegrams (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, direction TEXT NOT "
               "NULL, node INTEGER NOT NULL, sensor INTEGER NOT NULL, command INTEGER NOT NULL, ack INTEGER "
               "NOT NULL, type INTEGER NOT NULL, payload BLOB NOT NULL, value REAL, network TEXT NOT NULL);\n"
               "CREATE INDEX telegrams_time ON telegrams (time);\n"
               "CREATE INDEX telegrams_node_sensor_time ON telegrams (node, sensor, network, time, id, "
               "direction, command, type, value);\n"
               ".import --csv "
            << Csv << " telegrams\n";
        for (std::ifstream rows(Csv); rows.ignore(1 << 20, '\n');)
            ++Rows;
    }
    QTemporaryDir Dir;
    const std::string Csv = Dir.filePath("rows.csv").toStdString();
    const std::string Script = Dir.filePath("import.sql").toStdString();
    size_t Rows = 0;
    bool Ok = false;
};

void BM_ReplayIntoHistory(benchmark::State& state) {
    const std::string& file = Mix().Path;
    const TImportPeer peer(file);
    if (!peer.Ok) {
        state.SkipWithError("the rows for sqlite3 could not be made");
        return;
    }
    TRounds rounds;
    int round = 0;
    for (auto _ : state) {
        const std::string replayed = peer.Dir.filePath(QString("replay%1.db").arg(round)).toStdString();
        const std::string imported = peer.Dir.filePath(QString("import%1.db").arg(round++)).toStdString();
        const TProcessRun replay = Run({ZARNET_PROGRAM, "replay", "--quiet", "--history", replayed, file});
        const TProcessRun import = Run({"sqlite3", imported}, peer.Script);
        if (!Check(state, replay, "zarnet replay --history failed") ||
            !Check(state, import, "sqlite3 failed"))
            return;
        rounds.Add("Replay_krows_s", static_cast<double>(peer.Rows) / replay.Seconds / 1e3);
        rounds.Add("Replay_PeakMiB", replay.PeakMiB);
        rounds.Add("Sqlite3Import_krows_s", static_cast<double>(peer.Rows) / import.Seconds / 1e3);
        rounds.Add("Sqlite3Import_PeakMiB", import.PeakMiB);
        std::remove(replayed.c_str());
        std::remove(imported.c_str());
    }
    rounds.Report(state);
    state.counters["Rows"] = static_cast<double>(peer.Rows);
    state.counters["Target_krows_s"] = 400;
    state.counters["Target_PeakMiB"] = 40;
}
BENCHMARK(BM_ReplayIntoHistory)->Iterations(Rounds)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
