#pragma once

#include "model/uClock.h"

class TZARTelegram;

// Whoever wants the decoded traffic the window shows: the traffic grids, and later a history
// store or a chart. Each is told every telegram once, with the time the window took it in.
class TTelegramObserver {
public:
    virtual ~TTelegramObserver() = default;
    virtual void TelegramReceived(const TZARTelegram& telegram, TDateTime time) = 0;
    virtual void TelegramSent(const TZARTelegram& telegram, TDateTime time) = 0;
};
