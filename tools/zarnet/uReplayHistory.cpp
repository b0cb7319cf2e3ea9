#include "uReplayHistory.h"

#include "history/uHistoryStore.h"

namespace {

// A queue of ten million rows would hold gigabytes.
constexpr long long MaxQueueRows = 1'000'000;

} // namespace

void THistoryReplay::Register(TReplay& replay) {
    replay.AddOption({"--history", "FILE",
                      [this](const std::string& value) { return ReadFileArgument(value, FileName); }});
    replay.AddOption({"--history-queue", "ROWS", [this](const std::string& value) {
                          return ReadCountArgument(value, MaxQueueRows, "rows", QueueRows);
                      }});
}

// A file that cannot be used ends the run, as an unreadable input does; later failures are lines
// of the output, as other files' failures are.
std::string THistoryReplay::Start(TReplay& replay) {
    if (FileName.empty())
        return {};
    THistoryStore& store = replay.Controller.History();
    // A replay reads far faster than any history is written: none of its rows may be dropped, so
    // it waits for the writer when the queue is full.
    store.SetMaxWaitingRows(QueueRows, TQueueFull::Wait);
    std::string openError;
    const TLogHandler log =
        std::exchange(store.OnLog, [&openError](TBaseClass*, const std::string&, const std::string& text) {
            openError = text;
        });
    store.Open(FileName, 0);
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
    if (!FileName.empty())
        replay.Controller.History().WaitUntilIdle();
}
