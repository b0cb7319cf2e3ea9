#pragma once

#include "history/uBoundedQueue.h"
#include "history/uHistoryDatabase.h"
#include "model/uBaseClass.h"

#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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

// The history of a running program, in a file or on a server. Its own thread writes the rows
// in batched transactions on a connection of its own, so the caller's thread only hands rows
// over. Rows wait in a bounded queue. Where nothing may wait (the window, a service), a full one
// drops its oldest, with one "ERROR" line saying how many once it has room again; a caller that
// may wait (a replay) waits for room instead. A server that cannot be reached, or goes away, is
// tried again after 1, 2, 4 ... 30 s while the rows wait; meanwhile a full queue drops its oldest
// whatever the caller chose, so that nobody waits for as long as the server is away. A history that cannot be
// used (a file that is not one, a server that refuses the login or lacks a right) gives one
// "ERROR" line through OnLog and stays off for the rest of the run; a file is never deleted or
// overwritten.
class THistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr size_t MaxWaitingRows = 100'000;

    // Waiting for room suits a caller with nothing else to do.
    explicit THistoryStore(QObject* parent = nullptr, size_t maxWaitingRows = MaxWaitingRows,
                           TQueueFull whenFull = TQueueFull::DropOldest);
    // Writes what is queued, then stops the thread.
    ~THistoryStore() override;

    // Runs on this object's thread.
    TLogHandler OnLog;

    // Opens or makes the history. Rows older than retentionDays (0 keeps all) go now and every
    // hour: those of the target's network only.
    void Open(const THistoryTarget& target, int retentionDays,
              int busyTimeoutMs = THistoryDatabase::DefaultBusyTimeoutMs);
    void Open(const std::string& fileName, int retentionDays,
              int busyTimeoutMs = THistoryDatabase::DefaultBusyTimeoutMs);
    // Rows are kept from now on, for an Open that waits for its password.
    void HoldRows();
    // Before Open or HoldRows: how many rows may wait at most, and what a full queue does.
    void SetMaxWaitingRows(size_t rows, TQueueFull whenFull = TQueueFull::DropOldest) {
        Rows.SetPolicy(rows, whenFull);
    }
    // Open was called and nothing has failed yet.
    bool Active() const { return Usable; }
    // As given to Open, a file's name made absolute.
    const THistoryTarget& Target() const { return Where; }

    // Cheap on the caller's thread: the row only joins the queue, or waits for room in it when
    // the store was made to wait.
    void Append(THistoryRow row);
    // The clean-up that Open runs, and the store's thread every hour after.
    void DeleteExpiredRows();

    // Queries see every row appended before they were asked. done runs on this object's thread
    // once the answer is there, unless receiver is gone by then. Ranges are [from, to); an unset
    // end is the sensor's first or last row.
    void ReadSeries(uint8_t node, uint8_t sensor, std::optional<int64_t> from, std::optional<int64_t> to,
                    int columns, QObject* receiver, std::function<void(THistorySeriesResult)> done);
    void ReadNewestRows(uint8_t node, int limit, QObject* receiver,
                        std::function<void(std::vector<THistoryRow>, std::string error)> done);
    // The IDs of the nodes the history has rows of from `since` on (all without it).
    void ReadNodeIDs(std::optional<int64_t> since, QObject* receiver,
                     std::function<void(std::vector<uint8_t>, std::string error)> done);
    // The chartable readings of the sensors in [from, to) as a CSV file; done gets "" or why not.
    void ExportReadings(std::vector<std::pair<uint8_t, uint8_t>> sensors, int64_t from, int64_t to,
                        std::string fileName, QObject* receiver, std::function<void(std::string)> done);

    // Blocks until everything queued so far is written and answered, then runs the answers.
    void WaitUntilIdle();
    // Runs the answers that are in; the event loop does this without being asked.
    void DeliverResults();

private:
    using TClock = std::chrono::steady_clock;
    struct TJob {
        uint64_t RowsBefore = 0;                     // rows appended before it was asked
        std::function<void(THistoryDatabase&)> Work; // on the store's thread
        std::function<void()> Answer;                // then on this object's thread
    };
    // What one turn of the store's thread takes from the queue: rows first..first+size.
    struct TRound {
        uint64_t First = 0;
        std::vector<THistoryRow> Rows;
        std::deque<TJob> Jobs;
    };

    void Queue(std::function<void(THistoryDatabase&)> work, std::function<void()> answer);
    // Deletes the rows that are older than the retention now.
    std::function<void(THistoryDatabase&)> ExpiryWork();
    void Run();
    void WaitForWork(std::unique_lock<std::mutex>& lock);
    bool Urgent() const;
    size_t FullBatch() const;
    bool IsIdle() const;
    TRound Take();
    void RunRound(TRound& round, THistoryDatabase& database);
    // How far a turn's rows have gone: inserted, and of those committed.
    struct TProgress {
        size_t Written = 0;
        size_t Committed = 0;
    };
    bool Write(TRound& round, TProgress& done, uint64_t upTo, THistoryDatabase& database);
    bool Commit(TRound& round, TProgress& done, THistoryDatabase& database);
    bool KeepTransactionOpen();
    bool WriteFailed(TRound& round, const TProgress& done, const std::string& error,
                     THistoryDatabase& database);
    void OpenDatabase(THistoryDatabase& database);
    void PutBack(TRound& round, size_t committed);
    void ServerAway(const std::string& reason, size_t inFlight);
    void ReportWritten(size_t rows);
    std::string DroppedText() const;
    void Fail(THistoryDatabase& database, const std::string& reason);
    void ReopenIfGone(THistoryDatabase& database);
    void Log(std::string category, std::string text);
    void PostAnswer(std::function<void()> answer);

    THistoryTarget Where;
    int RetentionDays = 0;
    int BusyTimeoutMs = THistoryDatabase::DefaultBusyTimeoutMs;
    std::atomic<bool> Usable{false};
    bool Failed = false; // the store's thread only, as the two below
    bool InTransaction = false;
    size_t RowsInTransaction = 0;

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    TBoundedQueue<THistoryRow> Rows; // appended, not yet written
    std::deque<TJob> Jobs;
    int Waiting = 0;
    bool Busy = false;
    bool Stopping = false;
    // The server could not be reached: the rows wait until RetryAt.
    bool Away = false;
    bool Returning = false;        // back from Away, not yet written
    uint64_t BacklogEnd = 0;       // the rows that waited while Away end before this number
    size_t WrittenSinceReturn = 0; // of them
    TClock::time_point RetryAt;
    std::chrono::seconds RetryDelay{0};
    // The next hourly clean-up; the thread's own clock, so that no caller needs an event loop.
    std::optional<TClock::time_point> CleanUpAt;
    std::mutex AnswersMutex; // taken alone, or after Mutex
    std::vector<std::function<void()>> Answers;
    std::thread Worker;
};
