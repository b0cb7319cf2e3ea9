#pragma once

#include "model/uClock.h"

#include <QObject>
#include <vector>

class TController;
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

// The controller's decoded telegrams as the window takes them in: each to every observer, the
// grids first.
class TTelegramFeed : public QObject {
    Q_OBJECT
public:
    TTelegramFeed(TController& controller, TTelegramObserver& grids, QObject* parent);

    void AddTelegramObserver(TTelegramObserver* observer);
    void RemoveTelegramObserver(TTelegramObserver* observer);
    void ShowReceivedTelegram(const TZARTelegram& telegram);
    // written: the line reached the gateway.
    void ShowSentTelegram(const TZARTelegram& telegram, bool written);

private:
    std::vector<TTelegramObserver*> Observers;
};
