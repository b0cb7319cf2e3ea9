#pragma once

#include "uReplay.h"

// The core's own options and directives: settings, the clock, node commands, the queue, the relay.
class TCoreReplay : public TReplayExtension {
public:
    void Register(TReplay& replay) override;
};
