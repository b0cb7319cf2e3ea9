#include "history/uHistoryDatabase.h"

#include "core/uTextFormat.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <map>
#include <memory>
#include <thread>

namespace {

// Marks the file as ours for tools that read SQLite headers, and keeps other databases out.
constexpr int ApplicationID = 0x5A415248; // "ZARH"
constexpr int SchemaVersion = 1;

const QStringList Columns = {"id",      "time", "direction", "node",    "sensor",
                             "command", "ack",  "type",      "payload", "value"};

// The second index carries what a chart reads, so a series never touches the table; with id
// right after time it also hands out a sensor's rows in the order they were stored.
const char* const Schema[] = {
    "CREATE TABLE telegrams (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, direction TEXT NOT NULL, "
    "node INTEGER NOT NULL, sensor INTEGER NOT NULL, command INTEGER NOT NULL, ack INTEGER NOT NULL, "
    "type INTEGER NOT NULL, payload BLOB NOT NULL, value REAL)",
    "CREATE INDEX telegrams_time ON telegrams (time)",
    "CREATE INDEX telegrams_node_sensor_time ON telegrams (node, sensor, time, id, direction, command, type, "
    "value)",
};

const char* const RowColumns = "time, direction, node, sensor, command, ack, type, payload";
// Qt's cost for each bound value is above SQLite's for a whole row: a row's small fields travel
// packed into one integer, which the statement takes apart again.
constexpr int DirectionShift = 40, NodeShift = 32, SensorShift = 24, CommandShift = 16, AckShift = 8;
const char* const InsertRow = "(?, ?, ?, ?)"; // time, the packed fields, payload, value
// Rows go in with statements of this many, which saves most of the cost of one statement a row.
constexpr size_t RowsPerStatement = 64;

std::string Reason(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.toStdString();
}

THistoryDirection DirectionOf(const QVariant& text) {
    return text.toString() == QLatin1String("RX") ? THistoryDirection::Received : THistoryDirection::Sent;
}

THistoryRow ReadRow(const QSqlQuery& query) {
    const QByteArray payload = query.value(7).toByteArray();
    return {query.value(0).toLongLong(),
            DirectionOf(query.value(1)),
            static_cast<uint8_t>(query.value(2).toInt()),
            static_cast<uint8_t>(query.value(3).toInt()),
            static_cast<uint8_t>(query.value(4).toInt()),
            query.value(5).toInt() != 0,
            static_cast<uint8_t>(query.value(6).toInt()),
            std::string(payload.constData(), static_cast<size_t>(payload.size()))};
}

void BindRow(QSqlQuery& query, const THistoryRow& row) {
    const auto field = [](auto value, int shift) { return static_cast<qlonglong>(value) << shift; };
    query.addBindValue(static_cast<qlonglong>(row.Time));
    query.addBindValue(field(row.Direction == THistoryDirection::Sent, DirectionShift) |
                       field(row.Node, NodeShift) | field(row.Sensor, SensorShift) |
                       field(row.Command, CommandShift) | field(row.Ack, AckShift) | field(row.Type, 0));
    query.addBindValue(QByteArray(row.Payload.data(), static_cast<qsizetype>(row.Payload.size())));
    const std::optional<double> number = PayloadNumber(row.Payload);
    query.addBindValue(number ? QVariant(*number) : QVariant(QMetaType::fromType<double>()));
}

} // namespace

struct THistoryDatabase::TConnection {
    TConnection(const QString& name, const std::string& fileName) : Name(name), FileName(fileName) {}
    ~TConnection() {
        InsertMany.reset();
        InsertOne.reset();
        QSqlDatabase::database(Name, false).close();
        QSqlDatabase::removeDatabase(Name);
    }

    QSqlDatabase Database() const { return QSqlDatabase::database(Name, false); }

    // Runs a statement; "" or the reason.
    std::string Execute(QSqlQuery& query) { return query.exec() ? std::string() : Reason(query.lastError()); }
    std::string Execute(const QString& statement) {
        QSqlQuery query(Database());
        return query.exec(statement) ? std::string() : Reason(query.lastError());
    }
    // A statement of one value; "" or the reason.
    std::string Single(const QString& statement, QVariant& value) {
        QSqlQuery query(Database());
        if (!query.exec(statement))
            return Reason(query.lastError());
        value = query.next() ? query.value(0) : QVariant();
        return {};
    }
    QSqlQuery& InsertStatement(size_t rows) {
        std::optional<QSqlQuery>& statement = rows == 1 ? InsertOne : InsertMany;
        if (!statement) {
            QString sql = QString::fromStdString(
                FormatPattern("INSERT INTO telegrams (%s, value) SELECT column1, CASE column2 >> %d WHEN 0 "
                              "THEN 'RX' ELSE 'TX' END, "
                              "column2 >> %d & 255, column2 >> %d & 255, column2 >> %d & 255, column2 >> %d "
                              "& 255, column2 & 255, "
                              "column3, column4 FROM (VALUES ",
                              RowColumns, DirectionShift, NodeShift, SensorShift, CommandShift, AckShift));
            for (size_t i = 0; i < rows; ++i)
                sql += (i ? QStringLiteral(", ") : QString()) + InsertRow;
            sql += ')';
            statement.emplace(Database());
            statement->prepare(sql);
        }
        return *statement;
    }

    QString Name;
    std::string FileName;
    std::optional<QSqlQuery> InsertMany;
    std::optional<QSqlQuery> InsertOne;
};

THistoryDatabase::THistoryDatabase() = default;

THistoryDatabase::~THistoryDatabase() = default;

void THistoryDatabase::Close() {
    Connection.reset();
}

std::string THistoryDatabase::Open(const std::string& fileName, const std::string& options) {
    Close();
    const QString name = QString::fromStdString(fileName);
    if (QFileInfo(name).isDir())
        return "it is a folder";
    const QString connectionName = QStringLiteral("history-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    Connection = std::make_unique<TConnection>(connectionName, fileName);
    if (!database.isValid())
        return "the SQLite driver of Qt is missing";
    database.setDatabaseName(name);
    database.setConnectOptions(QString::fromStdString(options));
    if (!database.open())
        return Reason(database.lastError());
    return {};
}

std::string THistoryDatabase::OpenForWriting(const std::string& fileName, int busyTimeoutMs) {
    std::string error = Open(fileName, "QSQLITE_BUSY_TIMEOUT=" + std::to_string(busyTimeoutMs));
    if (error.empty())
        error = CheckSchema(true);
    // A batch inserts into many places of the sensor index at once: statement journals in a temp
    // file would cost a write for every page each statement touches, a small cache a read.
    for (const char* setting :
         {"PRAGMA synchronous = NORMAL", "PRAGMA temp_store = MEMORY", "PRAGMA cache_size = -16384"})
        if (error.empty())
            error = Connection->Execute(QString::fromLatin1(setting));
    if (!error.empty())
        Close();
    return error;
}

std::string THistoryDatabase::OpenForReading(const std::string& fileName) {
    if (!QFileInfo::exists(QString::fromStdString(fileName)))
        return "there is no such file";
    // Readers wait for a writer or another reader as the program itself does.
    std::string error =
        Open(fileName, "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=" + std::to_string(DefaultBusyTimeoutMs));
    if (error.empty())
        error = CheckSchema(false);
    if (!error.empty())
        Close();
    return error;
}

std::string THistoryDatabase::CheckSchema(bool mayCreate) {
    // The first read of the file: a file that is not a database or is locked fails here.
    QVariant applicationID, version, tables;
    std::string error = Connection->Single(QStringLiteral("PRAGMA application_id"), applicationID);
    if (error.empty())
        error = Connection->Single(QStringLiteral("PRAGMA user_version"), version);
    if (error.empty())
        error = Connection->Single(QStringLiteral("SELECT count(*) FROM sqlite_master"), tables);
    if (!error.empty())
        return error;
    const bool empty = applicationID.toInt() == 0 && tables.toInt() == 0;
    if (empty && !mayCreate)
        return "it is not a history database (it is empty)";
    if (!empty && applicationID.toInt() != ApplicationID)
        return "it is not a history database";
    if (!empty && version.toInt() > SchemaVersion)
        return "it was written by a newer version of the program";
    if (!empty) {
        QSqlQuery columns(Connection->Database());
        QStringList names;
        if (columns.exec(QStringLiteral("PRAGMA table_info(telegrams)")))
            while (columns.next())
                names << columns.value(1).toString();
        if (names != Columns)
            return "it is not a history database (its table differs)";
    }
    if (!mayCreate)
        return {};
    QVariant check;
    error = Connection->Single(QStringLiteral("PRAGMA quick_check"), check);
    if (error.empty() && check.toString() != QLatin1String("ok"))
        error = "it is damaged (" + check.toString().toStdString() + ")";
    QVariant journal;
    if (error.empty())
        error = Connection->Single(QStringLiteral("PRAGMA journal_mode = WAL"), journal);
    if (error.empty() && journal.toString() != QLatin1String("wal"))
        error = "its folder does not take the journal files beside it";
    if (!error.empty() || !empty)
        return error;
    QSqlDatabase database = Connection->Database();
    database.transaction();
    QStringList statements = {QStringLiteral("PRAGMA application_id = %1").arg(ApplicationID),
                              QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion)};
    for (const char* statement : Schema)
        statements << QString::fromLatin1(statement);
    for (const QString& statement : statements)
        if (error.empty())
            error = Connection->Execute(statement);
    if (error.empty() && !database.commit())
        error = Reason(database.lastError());
    if (!error.empty())
        database.rollback();
    return error;
}

std::string THistoryDatabase::Begin() {
    if (!Connection)
        return "the history is closed";
    QSqlDatabase database = Connection->Database();
    return database.transaction() ? std::string() : Reason(database.lastError());
}

std::string THistoryDatabase::Insert(std::span<const THistoryRow> rows) {
    if (!Connection)
        return "the history is closed";
    std::string error;
    while (error.empty() && !rows.empty()) {
        const size_t count = rows.size() >= RowsPerStatement ? RowsPerStatement : 1;
        QSqlQuery& statement = Connection->InsertStatement(count);
        for (const THistoryRow& row : rows.first(count))
            BindRow(statement, row);
        error = Connection->Execute(statement);
        rows = rows.subspan(count);
    }
    return error;
}

std::string THistoryDatabase::Commit() {
    if (!Connection)
        return "the history is closed";
    QSqlDatabase database = Connection->Database();
    if (database.commit())
        return {};
    std::string error = Reason(database.lastError());
    database.rollback();
    return error;
}

void THistoryDatabase::Rollback() {
    if (Connection)
        Connection->Database().rollback();
}

std::string THistoryDatabase::DeleteOlderThan(int64_t time) {
    if (!Connection)
        return "the history is closed";
    QSqlQuery query(Connection->Database());
    query.prepare(QStringLiteral("DELETE FROM telegrams WHERE time < ?"));
    query.addBindValue(static_cast<qlonglong>(time));
    return Connection->Execute(query);
}

namespace {

// Runs a prepared query and hands over each result row; "" or the reason.
std::string ForEach(QSqlQuery& query, const std::function<void(const QSqlQuery&)>& each) {
    if (!query.exec())
        return Reason(query.lastError());
    while (query.next())
        each(query);
    // A page found damaged halfway ends the rows early; that must not pass for their end.
    return query.lastError().isValid() ? Reason(query.lastError()) : std::string();
}

} // namespace

std::string THistoryDatabase::ReadRows(const THistoryFilter& filter,
                                       const std::function<void(const THistoryRow&)>& each) {
    if (!Connection)
        return "the history is closed";
    QStringList conditions;
    QVariantList values;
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
    sql += QStringLiteral(" ORDER BY time, id");
    QSqlQuery query(Connection->Database());
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return ForEach(query, [&each](const QSqlQuery& row) { each(ReadRow(row)); });
}

// Ordering the whole node by time would read every row it ever sent. The index hands out each
// sensor's rows newest first, so the node's newest are its sensors' newest, merged: no more rows
// are read than are wanted.
std::string THistoryDatabase::ReadNewestRows(uint8_t node, int limit, std::vector<THistoryRow>& rows) {
    rows.clear();
    if (!Connection)
        return "the history is closed";
    struct TCursor {
        std::unique_ptr<QSqlQuery> Query;
        std::pair<qlonglong, qlonglong> Order; // time, id of the row it stands on
    };
    std::vector<TCursor> cursors;
    // A cursor that has a row stands on it; one at its end, or failed, says so.
    const auto step = [](TCursor& cursor) {
        if (!cursor.Query->next())
            return false;
        cursor.Order = {cursor.Query->value(0).toLongLong(), cursor.Query->value(8).toLongLong()};
        return true;
    };
    for (int sensor = 0; sensor <= 255 && limit > 0; ++sensor) {
        TCursor cursor{std::make_unique<QSqlQuery>(Connection->Database()), {}};
        cursor.Query->setForwardOnly(true);
        cursor.Query->prepare(QStringLiteral("SELECT %1, id FROM telegrams WHERE node = ? AND sensor = ? "
                                             "ORDER BY time DESC, id DESC")
                                  .arg(RowColumns));
        cursor.Query->addBindValue(node);
        cursor.Query->addBindValue(sensor);
        if (!cursor.Query->exec())
            return Reason(cursor.Query->lastError());
        if (step(cursor))
            cursors.push_back(std::move(cursor));
        else if (cursor.Query->lastError().isValid())
            return Reason(cursor.Query->lastError());
    }
    const auto older = [](const TCursor* a, const TCursor* b) { return a->Order < b->Order; };
    std::vector<TCursor*> newest;
    for (TCursor& cursor : cursors)
        newest.push_back(&cursor);
    std::make_heap(newest.begin(), newest.end(), older);
    while (!newest.empty() && rows.size() < static_cast<size_t>(limit)) {
        std::pop_heap(newest.begin(), newest.end(), older);
        TCursor& cursor = *newest.back();
        rows.push_back(ReadRow(*cursor.Query));
        if (step(cursor))
            std::push_heap(newest.begin(), newest.end(), older);
        else if (cursor.Query->lastError().isValid())
            return Reason(cursor.Query->lastError());
        else
            newest.pop_back();
    }
    std::reverse(rows.begin(), rows.end());
    return {};
}

std::string THistoryDatabase::ReadTimeSpan(uint8_t node, uint8_t sensor,
                                           std::optional<std::pair<int64_t, int64_t>>& span) {
    span.reset();
    if (!Connection)
        return "the history is closed";
    QSqlQuery query(Connection->Database());
    query.prepare(QStringLiteral("SELECT min(time), max(time) FROM telegrams WHERE node = ? AND sensor = ?"));
    query.addBindValue(node);
    query.addBindValue(sensor);
    return ForEach(query, [&span](const QSqlQuery& row) {
        if (!row.value(0).isNull())
            span = std::pair{row.value(0).toLongLong(), row.value(1).toLongLong()};
    });
}

std::string
THistoryDatabase::ReadReadings(uint8_t node, uint8_t sensor, int64_t from, int64_t to,
                               const std::function<void(const THistorySeriesKey&, TSeriesPoint)>& each) {
    if (!Connection)
        return "the history is closed";
    QSqlQuery query(Connection->Database());
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT time, command, type, value FROM telegrams WHERE node = ? AND sensor = ? AND "
                       "time >= ? AND time < ? AND value IS NOT NULL AND %1 ORDER BY time, id")
            .arg(QString::fromStdString(ChartableCondition())));
    query.addBindValue(node);
    query.addBindValue(sensor);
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
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

} // namespace

// One series as one reader thinned its share of the range.
struct THistoryDatabase::TThinnedSeries {
    THistorySeries Series;
    TColumnThinner Thinner;
};

std::string THistoryDatabase::ReadShare(uint8_t node, uint8_t sensor, const TShareRange& range,
                                        TSeriesShare& share) {
    return ReadReadings(
        node, sensor, range.ShareFrom, range.ShareTo, [&](const THistorySeriesKey& key, TSeriesPoint point) {
            auto entry = share.find(key);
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
            part.Series.Binary = part.Series.Binary && (point.Value == 0 || point.Value == 1);
            part.Thinner.Add(point);
        });
}

std::string THistoryDatabase::ReadSeries(uint8_t node, uint8_t sensor, int64_t from, int64_t to, int columns,
                                         std::vector<THistorySeries>& series) {
    series.clear();
    if (!Connection)
        return "the history is closed";
    // Every share thins against the whole range: where two shares meet inside one column, that
    // column keeps up to four points, and the line stays the same.
    const size_t count = to > from ? ShareCount() : 1;
    const auto shareStart = [&](size_t i) {
        if (i == count)
            return to;
        const long double span = static_cast<long double>(to) - static_cast<long double>(from);
        return from +
               static_cast<int64_t>(span * static_cast<long double>(i) / static_cast<long double>(count));
    };
    std::vector<TSeriesShare> shares(count);
    std::vector<std::string> errors(count);
    std::vector<std::thread> readers;
    for (size_t i = 1; i < count; ++i)
        readers.emplace_back([&, i] {
            THistoryDatabase reader;
            errors[i] = reader.OpenForReading(Connection->FileName);
            if (errors[i].empty())
                errors[i] = reader.ReadShare(
                    node, sensor, {from, to, columns, shareStart(i), shareStart(i + 1)}, shares[i]);
        });
    errors[0] = ReadShare(node, sensor, {from, to, columns, shareStart(0), shareStart(1)}, shares[0]);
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
            whole.Points.insert(whole.Points.end(), part.Series.Points.begin(), part.Series.Points.end());
        }
    }
    for (auto& [key, one] : merged)
        series.push_back(std::move(one));
    for (const std::string& error : errors)
        if (!error.empty())
            return error;
    return {};
}
