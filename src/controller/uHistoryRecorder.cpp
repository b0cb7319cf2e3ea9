#include "controller/uHistoryRecorder.h"

#include "history/uHistoryStore.h"

THistoryRecorder::THistoryRecorder(THistoryStore& store, QObject* parent) : QObject(parent), Store(store) {}

void THistoryRecorder::TelegramReceived(const TZARTelegram& telegram) {
    Record(telegram, THistoryDirection::Received);
}

void THistoryRecorder::TelegramSent(const TZARTelegram& telegram) {
    Record(telegram, THistoryDirection::Sent);
}

void THistoryRecorder::Record(const TZARTelegram& telegram, THistoryDirection direction) {
    const THistoryRow row = HistoryRowOf(telegram, direction, UtcMillisecondsNow());
    Store.Append(row);
    emit RowRecorded(row);
}
