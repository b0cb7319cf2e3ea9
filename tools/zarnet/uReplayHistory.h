#pragma once

#include "uReplay.h"

#include <memory>

class THistoryStore;

// --history FILE stores every received and sent telegram of the replay in a history database,
// through the same store as the window. Nothing is deleted from it for its age, and no row is
// dropped: when the store's queue is full, the replay waits for the writer.
class THistoryReplay : public TReplayExtension {
public:
    THistoryReplay();
    ~THistoryReplay() override;

    void Register(TReplay& replay) override;
    std::string Start(TReplay& replay) override;
    bool WantsEvents() const override { return Store != nullptr; }
    void Event(TReplay& replay, const TZARMessage& event) override;
    void Finish(TReplay& replay) override;

private:
    std::string FileName;
    // Rows waiting for the writer, beside the batch it writes: a few batches' worth keep it busy,
    // more only cost memory.
    size_t QueueRows = 20'000;
    std::unique_ptr<THistoryStore> Store;
};
