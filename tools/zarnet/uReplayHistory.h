#pragma once

#include "history/uHistoryTarget.h"
#include "uReplay.h"

// --history FILE|URI stores every received and sent telegram of the replay in a history database,
// a file or a server, through the controller's store and recorder, as the window does; --network
// names the network its rows carry. Nothing is deleted from it for its age, and no row is dropped
// while it can be written: when the store's queue is full, the replay waits for the writer.
class THistoryReplay : public TReplayExtension {
public:
    void Register(TReplay& replay) override;
    std::string Start(TReplay& replay) override;
    void Finish(TReplay& replay) override;

private:
    std::optional<THistoryTarget> Target;
    std::string Network = THistoryTarget().Network;
    // Rows waiting for the writer, beside the batch it writes: a few batches' worth keep it busy,
    // more only cost memory.
    size_t QueueRows = 20'000;
};
