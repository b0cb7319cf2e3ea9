#pragma once

#include "model/uClock.h"

class TZARTelegram;

// Whoever wants the decoded traffic the window shows: the traffic grids, and later a history
// store or a chart. Each is told every telegram once, with the time the window took it in.
class TTelegramObserver {
public:
    virtual ~TTelegramObserver() = default;
    virtual void TelegramReceived(const TZARTelegram& telegram, TDateTime time) = 0;
    // written: the line reached the gateway (RX only, a closed or lost link, a failed write keep
    // it back).
    virtual void TelegramSent(const TZARTelegram& telegram, TDateTime time, bool written) = 0;
};
