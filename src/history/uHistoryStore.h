#pragma once

#include "history/uBoundedQueue.h"
#include "history/uHistoryDatabase.h"
#include "model/uBaseClass.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

// What a chart asked for: the range read and the sensor's series in it.
struct THistorySeriesResult {
    int64_t From = 0;
    int64_t To = 0;
    std::vector<THistorySeries> Series;
    std::string Error;
};

// The history file of a running program. Its own thread writes the rows in batched
// transactions on a connection of its own, so the caller's thread only hands rows over.
// A file that cannot be used gives one "ERROR" line through OnLog and the history stays off
// for the rest of the run; the file itself is never deleted or overwritten.
// Rows wait for the writer in a bounded queue. Where nothing may wait (the window, a service),
// a full queue drops its oldest rows, told in one "ERROR" line with their count once the writer
// has caught up; a caller that may wait (a replay) waits for room instead.
class THistoryStore : public QObject {
    Q_OBJECT
public:
    // A queue of 50,000 rows that drops the oldest when full.
    explicit THistoryStore(QObject* parent = nullptr);
    THistoryStore(TQueuePolicy rowQueue, QObject* parent = nullptr);
    // Writes what is queued, then stops the thread.
    ~THistoryStore() override;

    // Runs on this object's thread.
    TLogHandler OnLog;

    // Opens or makes the file. Rows older than retentionDays (0 keeps all) go now and every hour.
    void Open(const std::string& fileName, int retentionDays,
              int busyTimeoutMs = THistoryDatabase::DefaultBusyTimeoutMs);
    // Open was called and nothing has failed yet.
    bool Active() const { return Usable; }
    // The file as given to Open, made absolute.
    const std::string& FileName() const { return File; }

    // Cheap on the caller's thread: the row only joins the queue (or waits for room in it, when
    // the queue's policy says so).
    void Append(THistoryRow row);
    // The hourly clean-up, also run by Open.
    void DeleteExpiredRows();

    // Queries see every row appended before they were asked. done runs on this object's thread
    // once the answer is there, unless receiver is gone by then. Ranges are [from, to); an unset
    // end is the sensor's first or last row.
    void ReadSeries(uint8_t node, uint8_t sensor, std::optional<int64_t> from, std::optional<int64_t> to,
                    int columns, QObject* receiver, std::function<void(THistorySeriesResult)> done);
    void ReadNewestRows(uint8_t node, int limit, QObject* receiver,
                        std::function<void(std::vector<THistoryRow>, std::string error)> done);
    // The chartable readings of the sensors in [from, to) as a CSV file; done gets "" or why not.
    void ExportReadings(std::vector<std::pair<uint8_t, uint8_t>> sensors, int64_t from, int64_t to,
                        std::string fileName, QObject* receiver, std::function<void(std::string)> done);

    // Blocks until everything queued so far is written and answered, then runs the answers.
    void WaitUntilIdle();
    // Runs the answers that are in; the event loop does this without being asked.
    void DeliverResults();

private:
    struct TJob {
        uint64_t RowMark = 0;                        // the rows appended before it: written first
        std::function<void(THistoryDatabase&)> Work; // on the store's thread
        std::function<void()> Answer;                // then on this object's thread
    };

    void Queue(std::function<void(THistoryDatabase&)> work, std::function<void()> answer);
    void Run();
    bool Urgent() const;
    size_t FullBatch() const;
    bool JobDue() const;
    void WriteQueuedRows(std::unique_lock<std::mutex>& lock, THistoryDatabase& database);
    void RunJobs(std::deque<TJob>& jobs, THistoryDatabase& database);
    void TellDrops(std::unique_lock<std::mutex>& lock);
    bool Begin(THistoryDatabase& database);
    void Write(std::span<const THistoryRow> rows, THistoryDatabase& database);
    void Commit(THistoryDatabase& database);
    void Fail(THistoryDatabase& database, const std::string& reason);
    void PostAnswer(std::function<void()> answer);
    std::string DroppedText(uint64_t dropped) const;

    std::string File;
    int RetentionDays = 0;
    QTimer RetentionTimer;
    std::atomic<bool> Usable{false};
    bool Failed = false; // the store's thread only

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::deque<TJob> Jobs;
    TBoundedQueue<THistoryRow> Rows;
    uint64_t UntoldDrops = 0; // rows dropped and not yet told
    int Waiting = 0;
    bool Busy = false;
    bool Stopping = false;
    std::vector<std::function<void()>> Answers;
    std::thread Worker;
};
