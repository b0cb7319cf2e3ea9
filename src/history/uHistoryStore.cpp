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
constexpr auto RetentionInterval = std::chrono::hours(1);

} // namespace

THistoryStore::THistoryStore(QObject* parent, size_t maxWaitingRows)
    : QObject(parent), MaxRows(std::max<size_t>(maxWaitingRows, 1)) {}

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
    if (Away && !Rows.empty())
        OnLog(nullptr, "ERROR",
              FormatPattern("History server %s unreachable: %zu rows not written",
                            HistoryServerText(Where.Server).c_str(), Rows.size()));
    if (Dropped > 0)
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
        Jobs.push_front({FirstRow, [this](THistoryDatabase& database) { OpenDatabase(database); }, {}});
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
        const std::lock_guard lock(Mutex);
        Rows.push_back(std::move(row));
        if (Rows.size() > MaxRows)
            DropOldest();
        // The thread needs waking for the first row of a batch and for a full one, no other.
        wake = Rows.size() == 1 || Rows.size() == BatchRows;
    }
    if (wake)
        Wake.notify_one();
}

// Under the lock.
void THistoryStore::DropOldest() {
    Rows.pop_front();
    ++FirstRow;
    ++Dropped;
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
        Jobs.push_back({FirstRow + Rows.size(), std::move(work), std::move(answer)});
    }
    Wake.notify_one();
}

bool THistoryStore::Urgent() const {
    return Stopping || Waiting > 0 || Rows.size() >= BatchRows || !Jobs.empty();
}

// Nothing to do before the server is back counts as nothing to do.
bool THistoryStore::IsIdle() const {
    return Jobs.empty() && !Busy && (Rows.empty() || Away || Failed);
}

void THistoryStore::Run() {
    THistoryDatabase database;
    std::unique_lock lock(Mutex);
    for (;;) {
        WaitForWork(lock);
        if (Stopping && Jobs.empty() && (Rows.empty() || Away || Failed))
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
// while rows keep the thread busy.
void THistoryStore::WaitForWork(std::unique_lock<std::mutex>& lock) {
    const auto ready = [this] { return Stopping || !Jobs.empty() || (!Rows.empty() && !Away); };
    std::optional<TClock::time_point> until = CleanUpAt;
    if (Away)
        until = std::min(until.value_or(RetryAt), RetryAt);
    if (until)
        Wake.wait_until(lock, *until, ready);
    else
        Wake.wait(lock, ready);
    if (const TClock::time_point now = TClock::now(); CleanUpAt && now >= *CleanUpAt) {
        CleanUpAt = now + RetentionInterval;
        Jobs.push_back({FirstRow + Rows.size(), ExpiryWork(), {}});
    }
}

// Under the lock. While the server is away the rows stay where they are.
THistoryStore::TRound THistoryStore::Take() {
    TRound round;
    round.Jobs = std::exchange(Jobs, {});
    round.First = FirstRow;
    if (!Away && !Failed) {
        round.Rows.assign(std::make_move_iterator(Rows.begin()), std::make_move_iterator(Rows.end()));
        FirstRow += Rows.size();
        Rows.clear();
    }
    return round;
}

void THistoryStore::RunRound(TRound& round, THistoryDatabase& database) {
    size_t written = 0;
    bool writing = true;
    for (TJob& job : round.Jobs) {
        writing = writing && Write(round, written, job.RowsBefore, database);
        if (job.Work)
            job.Work(database);
        if (job.Answer)
            PostAnswer(std::move(job.Answer));
    }
    if (writing && Write(round, written, round.First + round.Rows.size(), database)) {
        const std::lock_guard lock(Mutex);
        if (Dropped > 0 && Rows.size() < MaxRows) {
            Log("ERROR", DroppedText());
            Dropped = 0;
        }
        if (Returning) {
            Returning = false;
            ReportWritten(written);
        }
        return;
    }
    PutBack(round, written);
}

// Writes the round's rows up to (not including) row number upTo; false when the server is away.
bool THistoryStore::Write(TRound& round, size_t& written, uint64_t upTo, THistoryDatabase& database) {
    const size_t end = static_cast<size_t>(
        std::clamp<uint64_t>(upTo, round.First, round.First + round.Rows.size()) - round.First);
    if (Away)
        return false;
    if (end <= written || Failed)
        return true;
    ReopenIfGone(database);
    if (Failed)
        return true;
    const std::string error = database.Insert(std::span(round.Rows).subspan(written, end - written));
    if (error.empty()) {
        written = end;
        return true;
    }
    if (!database.Unreachable()) {
        Fail(database, error);
        return true;
    }
    database.Close();
    const std::lock_guard lock(Mutex);
    ServerAway(error, round.Rows.size() - written);
    return false;
}

// Rows the server did not take go back to the front of the queue, where they were.
void THistoryStore::PutBack(TRound& round, size_t written) {
    const std::lock_guard lock(Mutex);
    for (size_t i = round.Rows.size(); i > written; --i)
        Rows.push_front(std::move(round.Rows[i - 1]));
    FirstRow = round.First + written;
    while (Rows.size() > MaxRows)
        DropOldest();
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
        RetryDelay = {};
        Returning = true;
        if (Rows.empty())
            ReportWritten(0);
    }
}

// Before each batch: rows written on would go to a file nobody can reach any more. A new one is
// made as at start.
void THistoryStore::ReopenIfGone(THistoryDatabase& database) {
    if (!database.FileGone())
        return;
    database.Close();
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
                          HistoryServerText(Where.Server).c_str(), reason.c_str(), Rows.size() + inFlight));
    Away = true;
    Returning = false;
    RetryDelay = std::clamp(RetryDelay * 2, std::chrono::seconds(1), std::chrono::seconds(30));
    RetryAt = TClock::now() + RetryDelay;
}

std::string THistoryStore::DroppedText() const {
    return FormatPattern("History queue full: the oldest %zu rows were dropped (at most %zu wait)", Dropped,
                         MaxRows);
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
        Rows.clear();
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
