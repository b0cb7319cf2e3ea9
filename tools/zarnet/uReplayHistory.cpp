#include "uReplayHistory.h"

#include "history/uHistoryStore.h"

#include <limits>

void THistoryReplay::Register(TReplay& replay) {
    replay.AddOption({"--history", "FILE",
                      [this](const std::string& value) { return ReadFileArgument(value, FileName); }});
}

// A file that cannot be used ends the run, as an unreadable input does; later failures are lines
// of the output, as other files' failures are.
std::string THistoryReplay::Start(TReplay& replay) {
    if (FileName.empty())
        return {};
    THistoryStore& store = replay.Controller.History();
    // A replay reads far faster than any history is written: none of its rows may be dropped
    // for waiting.
    store.SetMaxWaitingRows(std::numeric_limits<size_t>::max());
    std::string openError;
    const TLogHandler log =
        std::exchange(store.OnLog, [&openError](TBaseClass*, const std::string&, const std::string& text) {
            openError = text;
        });
    store.Open(FileName, 0);
    store.WaitUntilIdle();
    store.OnLog = log;
    return openError;
}

void THistoryReplay::Finish(TReplay& replay) {
    if (!FileName.empty())
        replay.Controller.History().WaitUntilIdle();
}
