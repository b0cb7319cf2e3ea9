#pragma once

#include "uReplay.h"

// --history FILE stores every received and sent telegram of the replay in a history database,
// through the controller's store and recorder, as the window does. Nothing is deleted from it for
// its age, and no row is dropped: when the store's queue is full, the replay waits for the writer.
class THistoryReplay : public TReplayExtension {
public:
    void Register(TReplay& replay) override;
    std::string Start(TReplay& replay) override;
    void Finish(TReplay& replay) override;

private:
    std::string FileName;
    // Rows waiting for the writer, beside the batch it writes: a few batches' worth keep it busy,
    // more only cost memory.
    size_t QueueRows = 20'000;
};
