#include "history/uHistoryStore.h"

#include "history/uHistoryExport.h"
#include "model/uTextFormat.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <chrono>

namespace {

// Rows wait this long to gather into one transaction, unless this many come first.
constexpr auto BatchDelay = std::chrono::milliseconds(250);
constexpr size_t BatchRows = 4096;
// One turn takes at most a batch of rows, so that the rows out of the queue are few. A file's
// transaction goes on over the turns while rows keep coming, up to this many: one transaction
// writes each page of the indexes once for them all.
constexpr size_t TransactionRowLimit = 32 * BatchRows;
constexpr auto RetentionInterval = std::chrono::hours(1);

} // namespace

THistoryStore::THistoryStore(QObject* parent, size_t maxWaitingRows, TQueueFull whenFull)
    : QObject(parent), Rows(maxWaitingRows, whenFull) {}

THistoryStore::~THistoryStore() {
    if (!Worker.joinable())
        return;
    {
        const std::lock_guard lock(Mutex);
        Stopping = true;
    }
    Wake.notify_one();
    Worker.join();
    // What the thread can no longer tell: answers still waiting are for receivers going away.
    if (!OnLog)
        return;
    if (Away && !Rows.Empty())
        OnLog(nullptr, "ERROR",
              FormatPattern("History server %s unreachable: %zu rows not written",
                            HistoryServerText(Where.Server).c_str(), Rows.Size()));
    if (Rows.Dropped() > 0)
        OnLog(nullptr, "ERROR", DroppedText());
}

void THistoryStore::Open(const THistoryTarget& target, int retentionDays, int busyTimeoutMs) {
    if (Worker.joinable())
        return;
    Where = target;
    if (Where.Driver == THistoryDriver::SQLite)
        Where.File = QFileInfo(QString::fromStdString(target.File)).absoluteFilePath().toStdString();
    RetentionDays = retentionDays;
    BusyTimeoutMs = busyTimeoutMs;
    Usable = true;
    {
        // Before the thread starts and before the rows held for it.
        const std::lock_guard lock(Mutex);
        Jobs.push_front({Rows.First(), [this](THistoryDatabase& database) { OpenDatabase(database); }, {}});
        if (RetentionDays > 0)
            CleanUpAt = TClock::now() + RetentionInterval;
    }
    Worker = std::thread([this] { Run(); });
    DeleteExpiredRows();
}

void THistoryStore::Open(const std::string& fileName, int retentionDays, int busyTimeoutMs) {
    Open(SQLiteHistory(fileName), retentionDays, busyTimeoutMs);
}

void THistoryStore::HoldRows() {
    if (!Worker.joinable())
        Usable = true;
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
    Queue(ExpiryWork(), {});
}

std::function<void(THistoryDatabase&)> THistoryStore::ExpiryWork() {
    const int64_t cutoff = UtcMillisecondsNow() - RetentionDays * MillisecondsPerDay;
    return [this, cutoff](THistoryDatabase& database) {
        if (Failed)
            return;
        // A server that is away is asked again in an hour.
        if (const std::string error = database.DeleteOlderThan(cutoff);
            !error.empty() && !database.Unreachable())
            Fail(database, error);
    };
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

void THistoryStore::ReadNodeIDs(std::optional<int64_t> since, QObject* receiver,
                                std::function<void(std::vector<uint8_t>, std::string)> done) {
    auto ids = std::make_shared<std::vector<uint8_t>>();
    auto error = std::make_shared<std::string>();
    Queue([=](THistoryDatabase& database) { *error = database.ReadNodeIDs(since, *ids); },
          [guard = QPointer(receiver), done, ids, error] {
              if (guard)
                  done(std::move(*ids), *error);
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
        Jobs.push_back({Rows.End(), std::move(work), std::move(answer)});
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

// Nothing to do before the server is back counts as nothing to do.
bool THistoryStore::IsIdle() const {
    return Jobs.empty() && !Busy && (Rows.Empty() || Away || Failed);
}

void THistoryStore::Run() {
    THistoryDatabase database;
    std::unique_lock lock(Mutex);
    for (;;) {
        WaitForWork(lock);
        if (Stopping && Jobs.empty() && (Rows.Empty() || Away || Failed))
            return;
        if (Away && Jobs.empty() && !Stopping) {
            if (TClock::now() < RetryAt)
                continue;
            Busy = true;
            lock.unlock();
            OpenDatabase(database);
            lock.lock();
            Busy = false;
            Idle.notify_all();
            continue;
        }
        // Rows alone wait a little, so that one transaction takes many.
        Wake.wait_for(lock, BatchDelay, [this] { return Urgent(); });
        TRound round = Take();
        Busy = true;
        lock.unlock();
        RunRound(round, database);
        lock.lock();
        Busy = false;
        Idle.notify_all();
    }
}

// Until there is work, a retry is due or the hour's clean-up is; that one joins the jobs, also
// while rows keep the thread busy. Rows that slipped in as the history failed are never written:
// they wake nobody.
void THistoryStore::WaitForWork(std::unique_lock<std::mutex>& lock) {
    const auto ready = [this] { return Stopping || !Jobs.empty() || (!Rows.Empty() && !Away && !Failed); };
    std::optional<TClock::time_point> until = CleanUpAt;
    if (Away)
        until = std::min(until.value_or(RetryAt), RetryAt);
    if (until)
        Wake.wait_until(lock, *until, ready);
    else
        Wake.wait(lock, ready);
    if (const TClock::time_point now = TClock::now(); CleanUpAt && now >= *CleanUpAt) {
        CleanUpAt = now + RetentionInterval;
        Jobs.push_back({Rows.End(), ExpiryWork(), {}});
    }
}

// Under the lock. While the server is away the rows stay where they are, and every job runs, to
// answer that it cannot be served; otherwise a job waits for a later turn while rows appended
// before it are still queued.
THistoryStore::TRound THistoryStore::Take() {
    TRound round;
    round.First = Rows.First();
    const bool writing = !Away && !Failed;
    if (writing)
        Rows.Take(round.Rows, BatchRows);
    while (!Jobs.empty() && (!writing || Jobs.front().RowsBefore <= Rows.First())) {
        round.Jobs.push_back(std::move(Jobs.front()));
        Jobs.pop_front();
    }
    return round;
}

void THistoryStore::RunRound(TRound& round, THistoryDatabase& database) {
    TProgress done;
    bool writing = true;
    for (TJob& job : round.Jobs) {
        // A job reads what was appended before it: those rows are committed first.
        writing = writing && Write(round, done, job.RowsBefore, database) && Commit(round, done, database);
        if (job.Work)
            job.Work(database);
        if (job.Answer)
            PostAnswer(std::move(job.Answer));
    }
    if (writing && Write(round, done, round.First + round.Rows.size(), database) &&
        (KeepTransactionOpen() || Commit(round, done, database))) {
        const std::lock_guard lock(Mutex);
        if (Rows.Dropped() > 0 && !Rows.Full()) {
            Log("ERROR", DroppedText());
            Rows.ToldDrops();
        }
        // Told once the rows that waited for the server are all in, over as many turns as it takes.
        if (Returning) {
            WrittenSinceReturn += done.Written;
            if (round.First + round.Rows.size() >= BacklogEnd) {
                Returning = false;
                ReportWritten(WrittenSinceReturn);
            }
        }
        return;
    }
    PutBack(round, done.Committed);
}

// Writes the round's rows up to (not including) row number upTo; false when the server is away.
bool THistoryStore::Write(TRound& round, TProgress& done, uint64_t upTo, THistoryDatabase& database) {
    const size_t end = static_cast<size_t>(
        std::clamp<uint64_t>(upTo, round.First, round.First + round.Rows.size()) - round.First);
    if (Away)
        return false;
    if (end <= done.Written || Failed)
        return true;
    ReopenIfGone(database);
    if (Failed)
        return true;
    std::string error = InTransaction ? std::string() : database.Begin();
    InTransaction = error.empty();
    if (error.empty())
        error = database.Insert(std::span(round.Rows).subspan(done.Written, end - done.Written));
    if (!error.empty())
        return WriteFailed(round, done, error, database);
    RowsInTransaction += end - done.Written;
    done.Written = end;
    return true;
}

// Makes the rows written so far safe; false when the server is away.
bool THistoryStore::Commit(TRound& round, TProgress& done, THistoryDatabase& database) {
    if (!InTransaction || Failed) {
        done.Committed = done.Written;
        return true;
    }
    InTransaction = false;
    RowsInTransaction = 0;
    if (const std::string error = database.Commit(); !error.empty())
        return WriteFailed(round, done, error, database);
    done.Committed = done.Written;
    return true;
}

// A file's transaction goes on into the next turn while the writer is behind (a full batch
// waits) and it is not full; a writer that keeps up commits each turn, so that readers see the
// rows at once. A server's ends with each turn: what a lost connection takes with it can then go
// back to the queue, as the turn still holds those rows.
bool THistoryStore::KeepTransactionOpen() {
    if (!InTransaction || Where.Driver != THistoryDriver::SQLite || RowsInTransaction >= TransactionRowLimit)
        return false;
    const std::lock_guard lock(Mutex);
    return Rows.Size() >= FullBatch();
}

// A file that fails turns the history off. A server that went away took the transaction with it:
// the rows it held go back to the queue; false, as nothing more can be written.
bool THistoryStore::WriteFailed(TRound& round, const TProgress& done, const std::string& error,
                                THistoryDatabase& database) {
    if (InTransaction)
        database.Rollback();
    InTransaction = false;
    RowsInTransaction = 0;
    if (!database.Unreachable()) {
        Fail(database, error);
        return true;
    }
    database.Close();
    const std::lock_guard lock(Mutex);
    ServerAway(error, round.Rows.size() - done.Committed);
    return false;
}

// Rows the server did not take go back to the front of the queue, where they were.
void THistoryStore::PutBack(TRound& round, size_t committed) {
    const std::lock_guard lock(Mutex);
    Rows.PutBack(round.Rows, committed);
}

void THistoryStore::OpenDatabase(THistoryDatabase& database) {
    if (Failed)
        return;
    const std::string error = database.OpenForWriting(Where, BusyTimeoutMs);
    if (!error.empty() && !database.Unreachable()) {
        Fail(database, error);
        return;
    }
    const std::lock_guard lock(Mutex);
    if (!error.empty()) {
        ServerAway(error, 0);
        return;
    }
    if (!database.Upgraded().empty())
        Log("INFO", "History database " + HistoryTargetText(Where) + ": " + database.Upgraded());
    if (Away) {
        Away = false;
        Rows.SuspendWaiting(false);
        RetryDelay = {};
        BacklogEnd = Rows.End();
        WrittenSinceReturn = 0;
        // Without rows waiting it is told at once, and only once.
        Returning = !Rows.Empty();
        if (!Returning)
            ReportWritten(0);
    }
}

// Before each batch: rows written on would go to a file nobody can reach any more. A new one is
// made as at start.
void THistoryStore::ReopenIfGone(THistoryDatabase& database) {
    if (!database.FileGone())
        return;
    // What the open transaction held went with the old file, as the rows committed to it did.
    database.Close();
    InTransaction = false;
    RowsInTransaction = 0;
    Log("ERROR", "The history database " + HistoryTargetText(Where) +
                     " was deleted or replaced; the history goes on in a new file");
    OpenDatabase(database);
}

// Under the lock; inFlight rows are on their way back to the queue. Told once for each time it
// goes away; the pauses grow to half a minute.
void THistoryStore::ServerAway(const std::string& reason, size_t inFlight) {
    if (!Away && !Returning)
        Log("ERROR",
            FormatPattern("History server %s unreachable: %s (%zu rows waiting)",
                          HistoryServerText(Where.Server).c_str(), reason.c_str(), Rows.Size() + inFlight));
    Away = true;
    Rows.SuspendWaiting(true);
    Returning = false;
    RetryDelay = std::clamp(RetryDelay * 2, std::chrono::seconds(1), std::chrono::seconds(30));
    RetryAt = TClock::now() + RetryDelay;
}

std::string THistoryStore::DroppedText() const {
    return FormatPattern("History queue full: the oldest %llu rows were dropped (at most %zu wait)",
                         static_cast<unsigned long long>(Rows.Dropped()), Rows.Capacity());
}

void THistoryStore::ReportWritten(size_t rows) {
    Log("INFO", FormatPattern("History server back: %zu rows written", rows));
}

void THistoryStore::Fail(THistoryDatabase& database, const std::string& reason) {
    if (Failed)
        return;
    Failed = true;
    Usable = false;
    database.Close();
    {
        const std::lock_guard lock(Mutex);
        Rows.Clear();
    }
    Log("ERROR", "Could not use the history database " + HistoryTargetText(Where) + ": " + reason +
                     "; history is off");
}

// From any thread: the line reaches OnLog on this object's thread.
void THistoryStore::Log(std::string category, std::string text) {
    PostAnswer([this, category = std::move(category), text = std::move(text)] {
        if (OnLog)
            OnLog(nullptr, category, text);
    });
}

void THistoryStore::PostAnswer(std::function<void()> answer) {
    bool first = false;
    {
        const std::lock_guard lock(AnswersMutex);
        first = Answers.empty();
        Answers.push_back(std::move(answer));
    }
    if (first)
        QMetaObject::invokeMethod(this, &THistoryStore::DeliverResults, Qt::QueuedConnection);
}

void THistoryStore::DeliverResults() {
    std::vector<std::function<void()>> answers;
    {
        const std::lock_guard lock(AnswersMutex);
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
        Idle.wait(lock, [this] { return IsIdle(); });
        --Waiting;
    }
    DeliverResults();
}
