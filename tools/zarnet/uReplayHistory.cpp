#include "uReplayHistory.h"

#include "history/uHistoryStore.h"

namespace {

// A queue of ten million rows would hold gigabytes.
constexpr long long MaxQueueRows = 1'000'000;

} // namespace

void THistoryReplay::Register(TReplay& replay) {
    replay.AddOption({"--history", "FILE|URI", [this](const std::string& value) {
                          std::string location;
                          if (std::string error = ReadFileArgument(value, location); !error.empty())
                              return error;
                          THistoryTarget target;
                          std::string error = ParseHistoryLocation(location, target);
                          if (error.empty())
                              Target = std::move(target);
                          return error;
                      }});
    replay.AddOption({"--network", "NAME", [this](const std::string& value) {
                          if (value.empty())
                              return std::string("NAME must not be empty");
                          Network = value;
                          return std::string();
                      }});
    replay.AddOption({"--history-queue", "ROWS", [this](const std::string& value) {
                          return ReadCountArgument(value, MaxQueueRows, "rows", QueueRows);
                      }});
}

// A history that cannot be used ends the run, as an unreadable input does, and so does a server
// that cannot be reached at the start; later failures are lines of the output, as other files'
// failures are.
std::string THistoryReplay::Start(TReplay& replay) {
    if (!Target)
        return {};
    Target->Network = Network;
    THistoryStore& store = replay.Controller.History();
    // A replay reads far faster than any history is written: none of its rows may be dropped, so
    // it waits for the writer when the queue is full.
    store.SetMaxWaitingRows(QueueRows, TQueueFull::Wait);
    std::string openError;
    const TLogHandler log = store.OnLog;
    store.OnLog = [&openError, &log](TBaseClass* source, const std::string& category,
                                     const std::string& text) {
        if (category == "ERROR")
            openError = text;
        else if (log)
            log(source, category, text);
    };
    store.Open(*Target, 0);
    store.WaitUntilIdle();
    // A quiet replay still tells the history's errors, on standard error: a history that fails
    // halfway must not pass for one that worked.
    store.OnLog = [log, &replay](TBaseClass* sender, const std::string& category, const std::string& text) {
        if (log)
            log(sender, category, text);
        if (replay.Quiet && category == "ERROR")
            replay.PrintError(text);
    };
    return openError;
}

void THistoryReplay::Finish(TReplay& replay) {
    if (Target)
        replay.Controller.History().WaitUntilIdle();
}
