#include "uReplayHistory.h"

#include "history/uHistoryStore.h"

namespace {

// A queue of ten million rows would hold gigabytes.
constexpr long long MaxQueueRows = 1'000'000;

} // namespace

THistoryReplay::THistoryReplay() = default;

THistoryReplay::~THistoryReplay() = default;

void THistoryReplay::Register(TReplay& replay) {
    replay.AddOption({"--history", "FILE",
                      [this](const std::string& value) { return ReadFileArgument(value, FileName); }});
    replay.AddOption({"--history-queue", "ROWS", [this](const std::string& value) {
                          return ReadCountArgument(value, MaxQueueRows, "rows", QueueRows);
                      }});
}

std::string THistoryReplay::Start(TReplay& replay) {
    if (FileName.empty())
        return {};
    // A replay reads far faster than any history is written: none of its rows may be dropped,
    // so it waits for the writer when the queue is full.
    Store = std::make_unique<THistoryStore>(nullptr, QueueRows, TQueueFull::Wait);
    std::string openError;
    Store->OnLog = [&openError](TBaseClass*, const std::string&, const std::string& text) {
        openError = text;
    };
    Store->Open(FileName, 0);
    Store->WaitUntilIdle();
    if (!openError.empty())
        return openError;
    // From here on a failure is one line of the output, as other files' failures are.
    Store->OnLog = [&replay](TBaseClass*, const std::string& category, const std::string& text) {
        replay.PrintDebug(category, text);
    };
    return {};
}

void THistoryReplay::Event(TReplay&, const TZARMessage& event) {
    if (!Store || !event.Telegram)
        return;
    if (event.Kind == ZM_RECEIVED || event.Kind == ZM_TRANSMITTED)
        Store->Append(
            HistoryRowOf(*event.Telegram,
                         event.Kind == ZM_RECEIVED ? THistoryDirection::Received : THistoryDirection::Sent,
                         UtcMillisecondsNow()));
}

void THistoryReplay::Finish(TReplay&) {
    if (Store)
        Store->WaitUntilIdle();
}
