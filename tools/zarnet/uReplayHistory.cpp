#include "uReplayHistory.h"

#include "history/uHistoryStore.h"

#include <limits>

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
}

// A history that cannot be used ends the run, as an unreadable input does, and so does a server
// that cannot be reached at the start; later failures are lines of the output, as other files'
// failures are.
std::string THistoryReplay::Start(TReplay& replay) {
    if (!Target)
        return {};
    Target->Network = Network;
    THistoryStore& store = replay.Controller.History();
    // A replay reads far faster than any history is written: none of its rows may be dropped
    // for waiting.
    store.SetMaxWaitingRows(std::numeric_limits<size_t>::max());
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
    store.OnLog = log;
    return openError;
}

void THistoryReplay::Finish(TReplay& replay) {
    if (Target)
        replay.Controller.History().WaitUntilIdle();
}
