#pragma once

#include "uReplay.h"

// --history FILE stores every received and sent telegram of the replay in a history database,
// through the controller's store and recorder, as the window does. Nothing is deleted from it for
// its age.
class THistoryReplay : public TReplayExtension {
public:
    void Register(TReplay& replay) override;
    std::string Start(TReplay& replay) override;
    void Finish(TReplay& replay) override;

private:
    std::string FileName;
};
