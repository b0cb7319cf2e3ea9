#include "history/uHistoryStore.h"

#include "history/uHistoryExport.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <chrono>

namespace {

// Rows wait this long to gather into one transaction, unless this many come first.
constexpr auto BatchDelay = std::chrono::milliseconds(250);
constexpr size_t BatchRows = 4096;
// A transaction takes the queue's rows a batch at a time, so that the rows out of the queue and
// on their way to the file are never more than a batch, up to this many: a transaction of many
// rows writes each page of the indexes once for them all.
constexpr size_t TransactionRows = 32 * BatchRows;
constexpr int RetentionIntervalMs = 60 * 60 * 1000;

} // namespace

THistoryStore::THistoryStore(QObject* parent) : THistoryStore(TQueuePolicy{}, parent) {}

THistoryStore::THistoryStore(TQueuePolicy rowQueue, QObject* parent) : QObject(parent), Rows(rowQueue) {
    RetentionTimer.setInterval(RetentionIntervalMs);
    connect(&RetentionTimer, &QTimer::timeout, this, &THistoryStore::DeleteExpiredRows);
}

THistoryStore::~THistoryStore() {
    if (!Worker.joinable())
        return;
    {
        const std::lock_guard lock(Mutex);
        Stopping = true;
    }
    Wake.notify_one();
    Worker.join();
    // The writer has emptied the queue: whatever it dropped and has not told yet is told now.
    if (const uint64_t dropped = UntoldDrops + Rows.TakeDropped(); dropped > 0 && !Failed && OnLog)
        OnLog(nullptr, "ERROR", DroppedText(dropped));
}

void THistoryStore::Open(const std::string& fileName, int retentionDays, int busyTimeoutMs) {
    if (Worker.joinable())
        return;
    File = QFileInfo(QString::fromStdString(fileName)).absoluteFilePath().toStdString();
    RetentionDays = retentionDays;
    Usable = true;
    Worker = std::thread([this] { Run(); });
    Queue(
        [this, busyTimeoutMs](THistoryDatabase& database) {
            if (const std::string error = database.OpenForWriting(File, busyTimeoutMs); !error.empty())
                Fail(database, error);
        },
        {});
    DeleteExpiredRows();
    if (RetentionDays > 0)
        RetentionTimer.start();
}

void THistoryStore::Append(THistoryRow row) {
    if (!Usable)
        return;
    bool wake = false;
    {
        std::unique_lock lock(Mutex);
        Rows.Push(std::move(row), lock);
        // The thread needs waking for the first row of a batch and for a full one, no other.
        wake = Rows.Size() == 1 || Rows.Size() == FullBatch();
    }
    if (wake)
        Wake.notify_one();
}

void THistoryStore::DeleteExpiredRows() {
    if (RetentionDays <= 0 || !Worker.joinable())
        return;
    const int64_t cutoff = UtcMillisecondsNow() - RetentionDays * MillisecondsPerDay;
    Queue(
        [this, cutoff](THistoryDatabase& database) {
            if (Failed)
                return;
            if (const std::string error = database.DeleteOlderThan(cutoff); !error.empty())
                Fail(database, error);
        },
        {});
}

void THistoryStore::ReadSeries(uint8_t node, uint8_t sensor, std::optional<int64_t> from,
                               std::optional<int64_t> to, int columns, QObject* receiver,
                               std::function<void(THistorySeriesResult)> done) {
    auto result = std::make_shared<THistorySeriesResult>();
    Queue(
        [=](THistoryDatabase& database) {
            std::optional<std::pair<int64_t, int64_t>> span;
            if (!from || !to)
                result->Error = database.ReadTimeSpan(node, sensor, span);
            if (!result->Error.empty() || (!span && (!from || !to)))
                return;
            result->From = from.value_or(span ? span->first : 0);
            result->To = to.value_or(span ? span->second + 1 : 0);
            result->Error =
                database.ReadSeries(node, sensor, result->From, result->To, columns, result->Series);
        },
        [guard = QPointer(receiver), done, result] {
            if (guard)
                done(std::move(*result));
        });
}

void THistoryStore::ReadNewestRows(uint8_t node, int limit, QObject* receiver,
                                   std::function<void(std::vector<THistoryRow>, std::string)> done) {
    auto rows = std::make_shared<std::vector<THistoryRow>>();
    auto error = std::make_shared<std::string>();
    Queue([=](THistoryDatabase& database) { *error = database.ReadNewestRows(node, limit, *rows); },
          [guard = QPointer(receiver), done, rows, error] {
              if (guard)
                  done(std::move(*rows), *error);
          });
}

void THistoryStore::ExportReadings(std::vector<std::pair<uint8_t, uint8_t>> sensors, int64_t from, int64_t to,
                                   std::string fileName, QObject* receiver,
                                   std::function<void(std::string)> done) {
    auto error = std::make_shared<std::string>();
    Queue(
        [=](THistoryDatabase& database) {
            *error = WriteReadingsFile(database, sensors, from, to, fileName);
        },
        [guard = QPointer(receiver), done, error] {
            if (guard)
                done(*error);
        });
}

void THistoryStore::Queue(std::function<void(THistoryDatabase&)> work, std::function<void()> answer) {
    if (!Worker.joinable()) {
        // Never opened: nothing to read, and the answer still comes.
        if (answer)
            PostAnswer(std::move(answer));
        return;
    }
    {
        const std::lock_guard lock(Mutex);
        Jobs.push_back({Rows.Pushed(), std::move(work), std::move(answer)});
    }
    Wake.notify_one();
}

bool THistoryStore::Urgent() const {
    return Stopping || Waiting > 0 || Rows.Size() >= FullBatch() || !Jobs.empty();
}

// A queue smaller than a batch is a batch when full: a caller may be waiting for room.
size_t THistoryStore::FullBatch() const {
    return std::min(BatchRows, Rows.Capacity());
}

void THistoryStore::Run() {
    THistoryDatabase database;
    std::unique_lock lock(Mutex);
    for (;;) {
        Wake.wait(lock, [this] { return Stopping || !Jobs.empty() || !Rows.Empty(); });
        if (Jobs.empty() && Rows.Empty())
            return;
        // Rows alone wait a little, so that one transaction takes many.
        Wake.wait_for(lock, BatchDelay, [this] { return Urgent(); });
        Busy = true;
        WriteQueuedRows(lock, database);
        std::deque<TJob> jobs;
        while (JobDue()) {
            jobs.push_back(std::move(Jobs.front()));
            Jobs.pop_front();
        }
        lock.unlock();
        RunJobs(jobs, database);
        lock.lock();
        TellDrops(lock);
        Busy = false;
        Idle.notify_all();
    }
}

// A job is due once the rows appended before it are written (or dropped).
bool THistoryStore::JobDue() const {
    return !Jobs.empty() && Jobs.front().RowMark <= Rows.Consumed();
}

// Writes the queued rows in one transaction, a batch at a time, until the queue is empty, the
// transaction full or a job due. Called and left with the lock held; writes without it.
void THistoryStore::WriteQueuedRows(std::unique_lock<std::mutex>& lock, THistoryDatabase& database) {
    std::vector<THistoryRow> batch;
    bool begun = false;
    for (size_t written = 0; !Rows.Empty() && written < TransactionRows && !JobDue();
         written += batch.size()) {
        batch.clear();
        // Rows appended after the next job wait until it has run.
        Rows.Take(batch, Jobs.empty()
                             ? BatchRows
                             : std::min<uint64_t>(BatchRows, Jobs.front().RowMark - Rows.Consumed()));
        UntoldDrops += Rows.TakeDropped();
        lock.unlock();
        begun = begun || Begin(database);
        Write(batch, database);
        lock.lock();
    }
    if (begun) {
        lock.unlock();
        Commit(database);
        lock.lock();
    }
}

void THistoryStore::RunJobs(std::deque<TJob>& jobs, THistoryDatabase& database) {
    for (TJob& job : jobs) {
        if (job.Work)
            job.Work(database);
        if (job.Answer)
            PostAnswer(std::move(job.Answer));
    }
}

// Told once the writer keeps up again, so that a burst makes one line, not one a batch. Once the
// history is off, rows are lost anyway: the one line said so.
void THistoryStore::TellDrops(std::unique_lock<std::mutex>& lock) {
    if (UntoldDrops == 0 || Rows.Full() || Failed)
        return;
    std::string text = DroppedText(std::exchange(UntoldDrops, 0));
    lock.unlock();
    PostAnswer([this, text = std::move(text)] {
        if (OnLog)
            OnLog(nullptr, "ERROR", text);
    });
    lock.lock();
}

bool THistoryStore::Begin(THistoryDatabase& database) {
    if (Failed)
        return false;
    if (const std::string error = database.Begin(); !error.empty()) {
        Fail(database, error);
        return false;
    }
    return true;
}

void THistoryStore::Write(std::span<const THistoryRow> rows, THistoryDatabase& database) {
    if (rows.empty() || Failed)
        return;
    if (const std::string error = database.Insert(rows); !error.empty()) {
        database.Rollback();
        Fail(database, error);
    }
}

void THistoryStore::Commit(THistoryDatabase& database) {
    if (Failed)
        return;
    if (const std::string error = database.Commit(); !error.empty())
        Fail(database, error);
}

std::string THistoryStore::DroppedText(uint64_t dropped) const {
    return "The history database " + File + " fell behind: " + std::to_string(dropped) +
           " rows were dropped, the oldest first (the queue holds " + std::to_string(Rows.Capacity()) + ")";
}

void THistoryStore::Fail(THistoryDatabase& database, const std::string& reason) {
    if (Failed)
        return;
    Failed = true;
    Usable = false;
    database.Close();
    PostAnswer(
        [this, text = "Could not use the history database " + File + ": " + reason + "; history is off"] {
            if (OnLog)
                OnLog(nullptr, "ERROR", text);
        });
}

void THistoryStore::PostAnswer(std::function<void()> answer) {
    bool first = false;
    {
        const std::lock_guard lock(Mutex);
        first = Answers.empty();
        Answers.push_back(std::move(answer));
    }
    if (first)
        QMetaObject::invokeMethod(this, &THistoryStore::DeliverResults, Qt::QueuedConnection);
}

void THistoryStore::DeliverResults() {
    std::vector<std::function<void()>> answers;
    {
        const std::lock_guard lock(Mutex);
        answers = std::exchange(Answers, {});
    }
    for (const auto& answer : answers)
        answer();
}

void THistoryStore::WaitUntilIdle() {
    if (Worker.joinable()) {
        std::unique_lock lock(Mutex);
        ++Waiting;
        Wake.notify_one();
        Idle.wait(lock, [this] { return Jobs.empty() && Rows.Empty() && !Busy; });
        --Waiting;
    }
    DeliverResults();
}
