#include "history/uHistoryStore.h"

#include "history/uHistoryExport.h"

#include <QFileInfo>
#include <QPointer>
#include <chrono>

namespace {

// Rows wait this long to gather into one transaction, unless this many come first.
constexpr auto BatchDelay = std::chrono::milliseconds(250);
constexpr size_t BatchRows = 4096;
constexpr int RetentionIntervalMs = 60 * 60 * 1000;

} // namespace

THistoryStore::THistoryStore(QObject* parent) : QObject(parent) {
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
}

void THistoryStore::Open(const std::string& fileName, int retentionDays, int busyTimeoutMs) {
    if (Worker.joinable())
        return;
    File = QFileInfo(QString::fromStdString(fileName)).absoluteFilePath().toStdString();
    RetentionDays = retentionDays;
    BusyTimeoutMs = busyTimeoutMs;
    Usable = true;
    Worker = std::thread([this] { Run(); });
    Queue(
        [this](THistoryDatabase& database) {
            if (const std::string error = database.OpenForWriting(File, BusyTimeoutMs); !error.empty())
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
        const std::lock_guard lock(Mutex);
        if (Jobs.empty() || Jobs.back().Work)
            Jobs.emplace_back();
        Jobs.back().Rows.push_back(std::move(row));
        ++PendingRows;
        // The thread needs waking for the first row of a batch and for a full one, no other.
        wake = PendingRows == 1 || PendingRows == BatchRows;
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
        Jobs.push_back({{}, std::move(work), std::move(answer)});
    }
    Wake.notify_one();
}

bool THistoryStore::Urgent() const {
    if (Stopping || Waiting > 0 || PendingRows >= BatchRows)
        return true;
    for (const TJob& job : Jobs)
        if (job.Work)
            return true;
    return false;
}

void THistoryStore::Run() {
    THistoryDatabase database;
    std::unique_lock lock(Mutex);
    for (;;) {
        Wake.wait(lock, [this] { return Stopping || !Jobs.empty(); });
        if (Jobs.empty())
            return;
        // Rows alone wait a little, so that one transaction takes many.
        Wake.wait_for(lock, BatchDelay, [this] { return Urgent(); });
        std::deque<TJob> jobs = std::exchange(Jobs, {});
        PendingRows = 0;
        Busy = true;
        lock.unlock();
        RunJobs(jobs, database);
        lock.lock();
        Busy = false;
        Idle.notify_all();
    }
}

void THistoryStore::RunJobs(std::deque<TJob>& jobs, THistoryDatabase& database) {
    for (TJob& job : jobs) {
        if (!job.Rows.empty() && !Failed)
            ReopenIfGone(database);
        if (!job.Rows.empty() && !Failed)
            if (const std::string error = database.Insert(job.Rows); !error.empty())
                Fail(database, error);
        if (job.Work)
            job.Work(database);
        if (job.Answer)
            PostAnswer(std::move(job.Answer));
    }
}

void THistoryStore::Fail(THistoryDatabase& database, const std::string& reason) {
    if (Failed)
        return;
    Failed = true;
    Usable = false;
    database.Close();
    Report("Could not use the history database " + File + ": " + reason + "; history is off");
}

// Rows written on would go to a file nobody can reach any more; a new one is made as at start.
void THistoryStore::ReopenIfGone(THistoryDatabase& database) {
    if (!database.FileGone())
        return;
    database.Close();
    Report("The history database " + File + " was deleted or replaced; the history goes on in a new file");
    if (const std::string error = database.OpenForWriting(File, BusyTimeoutMs); !error.empty())
        Fail(database, error);
}

void THistoryStore::Report(const std::string& text) {
    PostAnswer([this, text] {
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
        Idle.wait(lock, [this] { return Jobs.empty() && !Busy; });
        --Waiting;
    }
    DeliverResults();
}
