/*
 * Passes the controller's telegram signals on to a list of observers, in the order they were added
 * and with one shared time per telegram. The list holds plain pointers and starts with the grids.
 */
#include "ui/uTelegramObserver.h"

#include "controller/uController.h"

#include <algorithm>

TTelegramFeed::TTelegramFeed(TController& controller, TTelegramObserver& grids, QObject* parent)
    : QObject(parent), Observers{&grids} {
    connect(&controller, &TController::TelegramReceived, this, &TTelegramFeed::ShowReceivedTelegram);
    connect(&controller, &TController::TelegramSent, this, &TTelegramFeed::ShowSentTelegram);
}

void TTelegramFeed::AddTelegramObserver(TTelegramObserver* observer) {
    Observers.push_back(observer);
}

// An observer must be removed before it is destroyed, or the next telegram calls through a
// dangling pointer. Removing an unknown one changes nothing.
void TTelegramFeed::RemoveTelegramObserver(TTelegramObserver* observer) {
    std::erase(Observers, observer);
}

void TTelegramFeed::ShowReceivedTelegram(const TZARTelegram& telegram) {
    // The core read the clock as it took the line in.
    const TDateTime now = telegram.Timestamp != 0 ? telegram.Timestamp : Now();
    for (TTelegramObserver* observer : Observers)
        observer->TelegramReceived(telegram, now);
}

void TTelegramFeed::ShowSentTelegram(const TZARTelegram& telegram, bool written) {
    const TDateTime now = Now();
    for (TTelegramObserver* observer : Observers)
        observer->TelegramSent(telegram, now, written);
}
