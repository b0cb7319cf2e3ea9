#include "controller/uHistoryRecorder.h"

#include "history/uHistoryStore.h"

void THistoryRecorder::TelegramReceived(const TZARTelegram& telegram) {
    Record(telegram, THistoryDirection::Received);
}

void THistoryRecorder::TelegramSent(const TZARTelegram& telegram, bool written) {
    Record(telegram, written ? THistoryDirection::Sent : THistoryDirection::NotSent);
}

void THistoryRecorder::Record(const TZARTelegram& telegram, THistoryDirection direction) {
    // Without a history to keep them nor a chart to draw them, rows would cost a clock read and a
    // copy each for nothing.
    if (!OnRow && !Store.Active())
        return;
    THistoryRow row = HistoryRowOf(telegram, direction, UtcMillisecondsNow());
    if (OnRow)
        OnRow(row);
    Store.Append(std::move(row));
}
