/*
 * Fronts one open history, whichever back end serves it, and turns its rows into what listings,
 * charts and the writer need. Opening builds a new back end and keeps it only on success; later
 * operations check for one first and otherwise return the closed reason. Transaction calls go to
 * the back end and then note whether the server was lost. Most reads build SQL here with bound
 * values and hand each row to a callback. A series is read by several threads, each thinning its
 * share of the range, and the shares are merged in time order.
 */
#include "history/uHistoryDatabase.h"

#include "history/uHistoryBackEnd.h"
#include "model/uTextFormat.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <thread>

THistoryDatabase::THistoryDatabase() = default;

THistoryDatabase::~THistoryDatabase() = default;

// LostServer and UpgradeNote stay as they are, so a caller can close after a failure and still ask
// whether the server was the cause.
void THistoryDatabase::Close() {
    BackEnd.reset();
}

bool THistoryDatabase::Unreachable() const {
    return LostServer;
}

bool THistoryDatabase::FileGone() const {
    return BackEnd && BackEnd->Gone();
}

std::string THistoryDatabase::ClosedReason() const {
    return LostServer ? "the history server cannot be reached" : "the history is closed";
}

// The old connection goes first, so a failed open leaves nothing open rather than the former
// history.
std::string THistoryDatabase::Open(const THistoryTarget& target, THistoryOpen mode, int busyTimeoutMs) {
    Close();
    auto backEnd = target.Driver == THistoryDriver::SQLite ? MakeSQLiteHistory(target, busyTimeoutMs)
                                                           : MakePostgresHistory(target);
    const std::string error = backEnd->Open(mode);
    // Has to be read here: a back end that failed to open is destroyed on return, and the reason
    // with it.
    LostServer = backEnd->Unreachable();
    // Any open other than a successful one for writing clears the note, so it cannot speak of an
    // earlier upgrade.
    UpgradeNote = error.empty() && mode == THistoryOpen::Write ? backEnd->Found : std::string();
    if (error.empty())
        BackEnd = std::move(backEnd);
    return error;
}

std::string THistoryDatabase::OpenForWriting(const THistoryTarget& target, int busyTimeoutMs) {
    return Open(target, THistoryOpen::Write, busyTimeoutMs);
}

std::string THistoryDatabase::OpenForWriting(const std::string& fileName, int busyTimeoutMs) {
    return OpenForWriting(SQLiteHistory(fileName), busyTimeoutMs);
}

std::string THistoryDatabase::OpenForReading(const THistoryTarget& target) {
    return Open(target, THistoryOpen::Read, DefaultBusyTimeoutMs);
}

std::string THistoryDatabase::OpenForReading(const std::string& fileName) {
    return OpenForReading(SQLiteHistory(fileName));
}

// Works on a back end of its own that ends with the call, so no open THistoryDatabase is affected.
std::string ProbeHistory(const THistoryTarget& target) {
    auto backEnd = target.Driver == THistoryDriver::SQLite
                       ? MakeSQLiteHistory(target, THistoryDatabase::DefaultBusyTimeoutMs)
                       : MakePostgresHistory(target);
    const std::string error = backEnd->Open(THistoryOpen::Check);
    return error.empty() ? backEnd->Found : "Cannot use it: " + error;
}

std::string THistoryDatabase::Begin() {
    if (!BackEnd)
        return ClosedReason();
    const std::string error = BackEnd->Begin();
    // Asked after success as well, so the flag follows the latest transaction call and not an
    // older failure.
    LostServer = BackEnd->Unreachable();
    return error;
}

std::string THistoryDatabase::Insert(std::span<const THistoryRow> rows) {
    if (!BackEnd)
        return ClosedReason();
    const std::string error = BackEnd->Insert(rows);
    LostServer = BackEnd->Unreachable();
    return error;
}

std::string THistoryDatabase::Commit() {
    if (!BackEnd)
        return ClosedReason();
    const std::string error = BackEnd->Commit();
    LostServer = BackEnd->Unreachable();
    return error;
}

// Leaves LostServer alone: after a failed Insert a caller can roll back first and still learn
// whether the server went away.
void THistoryDatabase::Rollback() {
    if (BackEnd)
        BackEnd->Rollback();
}

// The bound is strict: with time 1000 a row at 999 goes and one at 1000 stays.
std::string THistoryDatabase::DeleteOlderThan(int64_t time) {
    if (!BackEnd)
        return ClosedReason();
    QSqlQuery query(BackEnd->Database());
    query.prepare(QStringLiteral("DELETE FROM telegrams WHERE network = ? AND time < ?"));
    query.addBindValue(QString::fromStdString(BackEnd->Target.Network));
    query.addBindValue(static_cast<qlonglong>(time));
    const std::string error = BackEnd->Execute(query);
    // A delete that worked clears the flag; the back end is asked only about a failure.
    LostServer = !error.empty() && BackEnd->Unreachable();
    return error;
}

std::string THistoryDatabase::ReadRows(const THistoryFilter& filter,
                                       const std::function<void(const THistoryRow&)>& each) {
    return ForEachRow(filter, [&each](const QSqlQuery& row) { each(ReadRow(row)); });
}

namespace {

// Follows the type the driver reports, not the one the column should have, so text in a number
// column comes out as text. Null becomes the empty alternative.
THistoryValue StoredValue(const QVariant& value) {
    if (value.isNull())
        return {};
    // A server's driver hands over a positive bigint as unsigned, a smallint as int.
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return int64_t(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QByteArray: {
        // The size is passed along with the data, so zero bytes inside a value survive.
        const QByteArray bytes = value.toByteArray();
        return std::string(bytes.constData(), size_t(bytes.size()));
    }
    default:
        return value.toString().toStdString();
    }
}

} // namespace

std::string THistoryDatabase::ReadStoredRows(const THistoryFilter& filter,
                                             const std::function<void(const THistoryStoredRow&)>& each) {
    return ForEachRow(filter, [&each](const QSqlQuery& row) {
        // The column numbers follow RowColumns, and the braces below follow the member order of
        // THistoryStoredRow; a change to either order has to be made here too.
        const QByteArray payload = row.value(7).toByteArray();
        each({StoredValue(row.value(0)), StoredValue(row.value(1)), StoredValue(row.value(2)),
              StoredValue(row.value(3)), StoredValue(row.value(4)), StoredValue(row.value(5)),
              StoredValue(row.value(6)), std::string(payload.constData(), size_t(payload.size()))});
    });
}

// Conditions and values are appended in pairs, because the placeholders are matched by position. A
// filter with node 5 and Since 1000 gives "node = ? AND time >= ?" with 5 and 1000 bound. An empty
// filter gives no WHERE at all and reads the rows of every network.
std::string THistoryDatabase::ForEachRow(const THistoryFilter& filter,
                                         const std::function<void(const QSqlQuery&)>& each) {
    if (!BackEnd)
        return ClosedReason();
    // Without a network in the filter no condition names that column, so the read can go ahead.
    if (filter.Network && !BackEnd->HasNetworks)
        return "its rows have no network yet: the program gives them its own when it next opens the file";
    QStringList conditions;
    QVariantList values;
    if (filter.Network) {
        conditions << QStringLiteral("network = ?");
        values << QString::fromStdString(*filter.Network);
    }
    // Adds nothing for an unset member. The text comes from the literals below, so what the caller
    // passed reaches the database only as a bound value. Network is handled apart because it is
    // text and this casts to a number.
    const auto condition = [&](const char* text, const auto& value) {
        if (!value)
            return;
        conditions << QString::fromLatin1(text);
        values << QVariant::fromValue(static_cast<qlonglong>(*value));
    };
    condition("node = ?", filter.Node);
    condition("sensor = ?", filter.Sensor);
    condition("time >= ?", filter.Since);
    condition("time < ?", filter.Until);
    QString sql = QStringLiteral("SELECT %1 FROM telegrams").arg(RowColumns);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The id settles the order of rows that share a millisecond.
    sql += QStringLiteral(" ORDER BY time, id");
    QSqlQuery query(BackEnd->Database());
    // Must be set before the query runs. It spares keeping rows already passed, which counts in a
    // long listing.
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return ForEach(query, each);
}

std::string THistoryDatabase::ReadNewestRows(uint8_t node, int limit, std::vector<THistoryRow>& rows) {
    // Emptied before the check, so a closed history does not leave the rows of an earlier call
    // behind.
    rows.clear();
    return BackEnd ? BackEnd->ReadNewestRows(node, limit, rows) : ClosedReason();
}

// One step along the node index for each ID, however many rows each node has.
std::string THistoryDatabase::ReadNodeIDs(std::optional<int64_t> since, std::vector<uint8_t>& ids) {
    ids.clear();
    if (!BackEnd)
        return ClosedReason();
    QSqlQuery query(BackEnd->Database());
    query.prepare(QStringLiteral("SELECT node FROM telegrams WHERE node > ? AND network = ? AND time >= ? "
                                 "ORDER BY node LIMIT 1"));
    // Each pass asks for the smallest ID above the last one found. With nodes 3 and 7 stored, the
    // bounds are 0, 3 and 7, and the third pass finds nothing and ends the loop. The statement is
    // prepared once, and its three values are bound anew in placeholder order.
    for (qlonglong after = 0;;) {
        query.addBindValue(after);
        query.addBindValue(QString::fromStdString(BackEnd->Target.Network));
        // Without since, the lowest possible time lets every integer time through, so one
        // statement serves both cases.
        query.addBindValue(static_cast<qlonglong>(since.value_or(std::numeric_limits<int64_t>::min())));
        std::optional<qlonglong> next;
        const std::string error = ForEach(query, [&next](const QSqlQuery& row) {
            // The conversion gives 0 for text that is no number; the flag tells this apart from a
            // stored 0.
            bool number = false;
            next = row.value(0).toLongLong(&number);
            if (!number)
                next.reset();
        });
        if (!error.empty())
            return error;
        // Another tool may have stored any value: only node IDs count.
        if (!next || *next <= after || *next > 254)
            return {};
        // The check above leaves 1 to 254, so the cast loses nothing, and as each ID exceeds the
        // one before, the loop must end.
        ids.push_back(static_cast<uint8_t>(*next));
        after = *next;
    }
}

std::string THistoryDatabase::ReadTimeSpan(uint8_t node, uint8_t sensor,
                                           std::optional<std::pair<int64_t, int64_t>>& span) {
    span.reset();
    if (!BackEnd)
        return ClosedReason();
    QSqlQuery query(BackEnd->Database());
    query.prepare(QStringLiteral(
        "SELECT min(time), max(time) FROM telegrams WHERE node = ? AND sensor = ? AND network = ?"));
    query.addBindValue(int{node});
    query.addBindValue(int{sensor});
    query.addBindValue(QString::fromStdString(BackEnd->Target.Network));
    return ForEach(query, [&span](const QSqlQuery& row) {
        // min and max over no rows still return one row, holding nulls; the span then stays unset.
        if (!row.value(0).isNull())
            span = std::pair{row.value(0).toLongLong(), row.value(1).toLongLong()};
    });
}

// Readings of different commands and types come mixed, in order of time. A caller that wants
// separate series sorts them by key, as ReadShare does.
std::string
THistoryDatabase::ReadReadings(uint8_t node, uint8_t sensor, int64_t from, int64_t to,
                               const std::function<void(const THistorySeriesKey&, TSeriesPoint)>& each) {
    if (!BackEnd)
        return ClosedReason();
    QSqlQuery query(BackEnd->Database());
    query.setForwardOnly(true);
    // The spliced condition consists of constants and keeps its OR in parentheses of its own, so
    // the other conditions apply to both of its halves.
    query.prepare(
        QStringLiteral("SELECT time, command, type, value FROM telegrams WHERE node = ? AND sensor = ? "
                       "AND network = ? AND time >= ? AND time < ? AND value IS NOT NULL AND %1 "
                       "ORDER BY time, id")
            .arg(QString::fromStdString(ChartableCondition())));
    query.addBindValue(int{node});
    query.addBindValue(int{sensor});
    query.addBindValue(QString::fromStdString(BackEnd->Target.Network));
    query.addBindValue(static_cast<qlonglong>(from));
    query.addBindValue(static_cast<qlonglong>(to));
    return ForEach(query, [&](const QSqlQuery& row) {
        each({node, sensor, static_cast<uint8_t>(row.value(1).toInt()),
              static_cast<uint8_t>(row.value(2).toInt())},
             {row.value(0).toLongLong(), row.value(3).toDouble()});
    });
}

namespace {

// A long series is read in this many shares side by side, each on a connection of its own.
size_t ShareCount() {
    // The count may be reported as 0 when it is unknown, which gives one share; 16 threads give 8.
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

} // namespace

// One series as one reader thinned its share of the range.
struct THistoryDatabase::TThinnedSeries {
    THistorySeries Series;
    TColumnThinner Thinner;
};

// Readings go into the thinner as they arrive instead of being collected first.
std::string THistoryDatabase::ReadShare(uint8_t node, uint8_t sensor, const TShareRange& range,
                                        TSeriesShare& share) {
    return ReadReadings(
        node, sensor, range.ShareFrom, range.ShareTo, [&](const THistorySeriesKey& key, TSeriesPoint point) {
            auto entry = share.find(key);
            // Looked up first so that a thinner is built only for a new key, not for each reading.
            if (entry == share.end()) {
                THistorySeries series;
                series.Key = key;
                entry =
                    share
                        .try_emplace(key, TThinnedSeries{std::move(series),
                                                         TColumnThinner(range.From, range.To, range.Columns)})
                        .first;
            }
            TThinnedSeries& part = entry->second;
            // One other value settles it for good: 0, 1, 0.5 ends as not binary, whatever follows.
            part.Series.Binary = part.Series.Binary && (point.Value == 0 || point.Value == 1);
            part.Thinner.Add(point);
        });
}

std::string THistoryDatabase::ReadSeries(uint8_t node, uint8_t sensor, int64_t from, int64_t to, int columns,
                                         std::vector<THistorySeries>& series) {
    series.clear();
    if (!BackEnd)
        return ClosedReason();
    // Every share thins against the whole range: where two shares meet inside one column, that
    // column keeps up to four points, and the line stays the same.
    const size_t count = to > from ? ShareCount() : 1;
    // Share i runs from shareStart(i) up to, not including, shareStart(i + 1), so neighbours leave
    // no gap and no overlap. From 0 to 1000 in four shares, the starts are 0, 250, 500 and 750.
    // The end is returned exactly, so rounding cannot cut off the last readings.
    const auto shareStart = [&](size_t i) {
        if (i == count)
            return to;
        // Subtracted as floating point, since the difference of two extreme times can overflow
        // int64_t.
        const long double span = static_cast<long double>(to) - static_cast<long double>(from);
        return from +
               static_cast<int64_t>(span * static_cast<long double>(i) / static_cast<long double>(count));
    };
    // Sized before any thread starts and not resized after, so each reader writes to its own
    // elements without a lock.
    std::vector<TSeriesShare> shares(count);
    std::vector<std::string> errors(count);
    std::vector<std::thread> readers;
    // Starts at 1 because this thread reads share 0 on the connection already open. The index is
    // captured by value, as the loop moves on while the threads run.
    for (size_t i = 1; i < count; ++i)
        readers.emplace_back([&, i] {
            THistoryDatabase reader;
            errors[i] = reader.OpenForReading(BackEnd->Target);
            if (errors[i].empty())
                errors[i] = reader.ReadShare(
                    node, sensor, {from, to, columns, shareStart(i), shareStart(i + 1)}, shares[i]);
        });
    errors[0] = ReadShare(node, sensor, {from, to, columns, shareStart(0), shareStart(1)}, shares[0]);
    // Joined before anything is merged or returned: the threads use the locals above and this
    // object's target, and destroying a thread not yet joined ends the program.
    for (std::thread& reader : readers)
        reader.join();

    std::map<THistorySeriesKey, THistorySeries> merged;
    for (TSeriesShare& share : shares) {
        for (auto& [key, part] : share) {
            part.Series.Count = part.Thinner.Count();
            part.Series.Points = part.Thinner.Take();
            auto [entry, fresh] = merged.try_emplace(key, part.Series);
            if (fresh)
                continue;
            THistorySeries& whole = entry->second;
            whole.Binary = whole.Binary && part.Series.Binary;
            whole.Count += part.Series.Count;
            // Shares are visited from the earliest on, so appending keeps their points in order of
            // time.
            whole.Points.insert(whole.Points.end(), part.Series.Points.begin(), part.Series.Points.end());
        }
    }
    for (auto& [key, one] : merged)
        series.push_back(std::move(one));
    // Checked after the merge, so on failure series may hold what other shares read; only the
    // returned text tells whether it is complete. With several errors the earliest share's is
    // returned.
    for (const std::string& error : errors)
        if (!error.empty())
            return error;
    return {};
}
