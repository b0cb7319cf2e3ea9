#pragma once

#include "core/uNodeFile.h"
#include "uReplay.h"

#include <optional>

// --nodes FILE loads a node file after the default nodes; --save-nodes FILE writes one at the end.
class TNodeFileReplay : public TReplayExtension {
public:
    void Register(TReplay& replay) override;
    std::string Start(TReplay& replay) override;
    void Finish(TReplay& replay) override;

private:
    std::string LoadFrom;
    std::string SaveTo;
    std::optional<TNodeFile> File; // one for the run, so a damaged file loaded is kept when saved
};
