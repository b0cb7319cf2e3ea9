#pragma once

#include "uReplay.h"

// The controller's firmware repository in a replay: --firmware, --autofw, image assignment and the
// bootloader commands.
class TFirmwareReplay : public TReplayExtension {
public:
    void Register(TReplay& replay) override;
    std::string Start(TReplay& replay) override;

private:
    std::string Assign(TReplay& replay, const TDirectiveLine& line);

    std::string Folder;
};
