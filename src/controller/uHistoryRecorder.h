#pragma once

#include "history/uHistoryRow.h"

#include <functional>

class THistoryStore;
class TZARTelegram;

// Keeps every telegram the controller receives or sends in the history, and hands each row on to
// the window's charts as the store takes it.
class THistoryRecorder {
public:
    using TRowHandler = std::function<void(const THistoryRow& row)>;

    explicit THistoryRecorder(THistoryStore& store) : Store(store) {}

    // The rows take the UTC clock's time. A telegram that was not written is stored as not sent.
    void TelegramReceived(const TZARTelegram& telegram);
    void TelegramSent(const TZARTelegram& telegram, bool written);
    // An empty handler takes none.
    void SetRowHandler(TRowHandler handler) { OnRow = std::move(handler); }

private:
    void Record(const TZARTelegram& telegram, THistoryDirection direction);

    THistoryStore& Store;
    TRowHandler OnRow;
};
