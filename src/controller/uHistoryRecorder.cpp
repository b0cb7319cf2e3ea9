#include "controller/uHistoryRecorder.h"

#include "history/uHistoryStore.h"

void THistoryRecorder::TelegramReceived(const TZARTelegram& telegram) {
    Record(telegram, THistoryDirection::Received);
}

void THistoryRecorder::TelegramSent(const TZARTelegram& telegram, bool written) {
    Record(telegram, written ? THistoryDirection::Sent : THistoryDirection::NotSent);
}

void THistoryRecorder::Record(const TZARTelegram& telegram, THistoryDirection direction) {
    THistoryRow row = HistoryRowOf(telegram, direction, UtcMillisecondsNow());
    if (OnRow)
        OnRow(row);
    Store.Append(std::move(row));
}
