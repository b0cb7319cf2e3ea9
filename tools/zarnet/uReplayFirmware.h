#pragma once

#include "firmware/uFirmwareRepository.h"
#include "uReplay.h"

// The firmware repository in a replay: --firmware, --autofw, image assignment and the bootloader commands.
class TFirmwareReplay : public TReplayExtension {
public:
    void Register(TReplay& replay) override;
    std::string Start(TReplay& replay) override;
    bool WantsEvents() const override { return AutoFW; }
    void Event(TReplay& replay, const TZARMessage& event) override;

private:
    std::string Assign(TReplay& replay, const TDirectiveLine& line);

    TFirmwareRepository Repository;
    std::string Folder;
    bool AutoFW = false;
};
