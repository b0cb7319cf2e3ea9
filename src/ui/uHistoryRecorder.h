#pragma once

#include "history/uHistoryRow.h"
#include "ui/uTelegramObserver.h"

#include <QPointer>
#include <QString>
#include <vector>

class QWidget;
class TfrmChart;
class THistoryStore;

// Keeps the window's traffic in the history and hands each telegram to the open charts, after
// the store has it. The charts it opens are windows of the owner's; they close with the recorder.
class THistoryRecorder : public TTelegramObserver {
public:
    THistoryRecorder(THistoryStore& store, QWidget* owner);
    ~THistoryRecorder() override;
    THistoryRecorder(const THistoryRecorder&) = delete;
    THistoryRecorder& operator=(const THistoryRecorder&) = delete;

    // The window's time is local: rows take the UTC clock's.
    void TelegramReceived(const TZARTelegram& telegram, TDateTime time) override;
    void TelegramSent(const TZARTelegram& telegram, TDateTime time) override;

    // A new chart window of the sensor, shown.
    TfrmChart* OpenChart(uint8_t node, uint8_t sensor, const QString& caption);
    // The sensor joins the chart opened last that is still open, or a new one.
    TfrmChart* AddToChart(uint8_t node, uint8_t sensor, const QString& caption);
    size_t OpenCharts() const;

private:
    void Record(const TZARTelegram& telegram, THistoryDirection direction);

    THistoryStore& Store;
    QWidget* Owner;
    std::vector<QPointer<TfrmChart>> Charts;
};
