#pragma once

#include "history/uHistoryRow.h"

#include <QObject>

class THistoryStore;
class TZARTelegram;

// Keeps every telegram the controller receives or sends in the history, and hands each row on
// (to the window's charts) once the store has it.
class THistoryRecorder : public QObject {
    Q_OBJECT
public:
    explicit THistoryRecorder(THistoryStore& store, QObject* parent = nullptr);

    // The rows take the UTC clock's time.
    void TelegramReceived(const TZARTelegram& telegram);
    void TelegramSent(const TZARTelegram& telegram);

signals:
    void RowRecorded(const THistoryRow& row);

private:
    void Record(const TZARTelegram& telegram, THistoryDirection direction);

    THistoryStore& Store;
};
