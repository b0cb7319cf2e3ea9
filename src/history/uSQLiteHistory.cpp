// The history in an SQLite file.
#include "history/uHistoryBackEnd.h"
#include "model/uTextFormat.h"

#include <QFileInfo>
#include <QSqlError>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marks the file as ours for tools that read SQLite headers, and keeps other databases out.
constexpr int ApplicationID = 0x5A415248; // "ZARH"
constexpr int FirstVersion = 1;           // before networks, and before the version table

const QStringList FirstColumns = {"id",      "time", "direction", "node",    "sensor",
                                  "command", "ack",  "type",      "payload", "value"};
const QStringList Columns = FirstColumns + QStringList{"network"};

// The second index carries what a chart reads, so a series never touches the table; with id
// right after time it also hands out a sensor's rows in the order they were stored.
const char* const SensorIndex =
    "CREATE INDEX telegrams_node_sensor_time ON telegrams (node, sensor, network, "
    "time, id, direction, command, type, value)";
const char* const VersionTable = "CREATE TABLE schema_version (version INTEGER NOT NULL)";

// A statement of several lines stands in brackets: one element, not two that lost their comma.
const char* const Schema[] = {
    ("CREATE TABLE telegrams (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, direction TEXT NOT NULL, "
     "node INTEGER NOT NULL, sensor INTEGER NOT NULL, command INTEGER NOT NULL, ack INTEGER NOT NULL, "
     "type INTEGER NOT NULL, payload BLOB NOT NULL, value REAL, network TEXT NOT NULL)"),
    "CREATE INDEX telegrams_time ON telegrams (time)",
    SensorIndex,
    VersionTable,
};

// A file of the first version gains the network column, which its rows fill with the name of
// the network that upgrades it.
const char* const NetworkMigration[] = {
    "DROP INDEX telegrams_node_sensor_time",
    "ALTER TABLE telegrams ADD COLUMN network TEXT NOT NULL DEFAULT ''",
    SensorIndex,
    VersionTable,
};

// Qt's cost for each bound value is above SQLite's for a whole row: a row's small fields travel
// packed into one integer, which the statement takes apart again.
constexpr int DirectionShift = 40, NodeShift = 32, SensorShift = 24, CommandShift = 16, AckShift = 8;
const char* const InsertRow = "(?, ?, ?, ?)"; // time, the packed fields, payload, value
// Rows go in with statements of this many, which saves most of the cost of one statement a row.
constexpr size_t RowsPerStatement = 64;

void BindRow(QSqlQuery& query, const THistoryRow& row) {
    const auto field = [](auto value, int shift) { return static_cast<qlonglong>(value) << shift; };
    query.addBindValue(static_cast<qlonglong>(row.Time));
    query.addBindValue(field(static_cast<uint8_t>(row.Direction), DirectionShift) |
                       field(row.Node, NodeShift) | field(row.Sensor, SensorShift) |
                       field(row.Command, CommandShift) | field(row.Ack, AckShift) | field(row.Type, 0));
    query.addBindValue(QByteArray(row.Payload.data(), static_cast<qsizetype>(row.Payload.size())));
    const std::optional<double> number = PayloadNumber(row.Payload);
    query.addBindValue(number ? QVariant(*number) : QVariant(QMetaType::fromType<double>()));
}

// Which file a name stands for: another file at the name, or none, is not the one opened.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& fileName) {
    struct stat status {};
    if (::stat(fileName.c_str(), &status) != 0)
        return std::nullopt;
    return std::pair{status.st_dev, status.st_ino};
}

// Of a database's files, itself and the journal beside it, those that are not there.
std::vector<std::string> AbsentFiles(const std::string& fileName) {
    std::vector<std::string> absent;
    for (const std::string& file : {fileName, fileName + "-wal", fileName + "-shm"})
        if (struct stat status{}; ::lstat(file.c_str(), &status) != 0)
            absent.push_back(file);
    return absent;
}

class TSQLiteHistory : public THistoryBackEnd {
public:
    TSQLiteHistory(const THistoryTarget& target, int busyTimeoutMs)
        : THistoryBackEnd(target), BusyTimeoutMs(busyTimeoutMs) {}
    ~TSQLiteHistory() override;

    std::string Open(THistoryOpen mode) override;
    bool Gone() const override { return Identity && FileIdentity(Target.File) != Identity; }
    std::string Insert(std::span<const THistoryRow> rows) override;
    std::string ReadNewestRows(uint8_t node, int limit, std::vector<THistoryRow>& rows) override;

private:
    struct TState {
        bool Empty = false;
        int Version = 0;
    };
    std::string OpenAs(THistoryOpen mode);
    std::string Connect(THistoryOpen mode);
    std::string Inspect(TState& state);
    std::string PrepareForWriting();
    std::string Transaction(const std::function<std::string()>& steps);
    std::string Create();
    std::string AddNetworks();
    std::string SetVersion();
    QSqlQuery& InsertStatement(size_t rows);

    int BusyTimeoutMs;
    std::optional<std::pair<dev_t, ino_t>> Identity; // of the file opened for writing
    std::vector<std::string> Made;                   // by an open that failed: to go again
    QSqlQuery* InsertMany = nullptr;
    QSqlQuery* InsertOne = nullptr;
};

std::string TSQLiteHistory::Connect(THistoryOpen mode) {
    const QString name = QString::fromStdString(Target.File);
    if (QFileInfo(name).isDir())
        return "it is a folder";
    if (mode != THistoryOpen::Write && !QFileInfo::exists(name))
        return "there is no such file";
    QSqlDatabase database = AddConnection("QSQLITE");
    if (!database.isValid())
        return "the SQLite driver of Qt is missing";
    database.setDatabaseName(name);
    // Readers wait for a writer or another reader as the program itself does.
    database.setConnectOptions(QString::fromStdString(
        (mode == THistoryOpen::Write ? std::string() : std::string("QSQLITE_OPEN_READONLY;")) +
        "QSQLITE_BUSY_TIMEOUT=" + std::to_string(BusyTimeoutMs)));
    if (!database.open())
        return Reason(database.lastError());
    return {};
}

// A file that cannot be used is left as it was: what the attempt made goes once it is closed.
TSQLiteHistory::~TSQLiteHistory() {
    if (Made.empty())
        return;
    Prepared.clear();
    Database().close();
    for (const std::string& file : Made)
        ::unlink(file.c_str());
}

std::string TSQLiteHistory::Open(THistoryOpen mode) {
    if (mode != THistoryOpen::Write)
        return OpenAs(mode);
    std::vector<std::string> absent = AbsentFiles(Target.File);
    const std::string error = OpenAs(mode);
    if (error.empty())
        Identity = FileIdentity(Target.File);
    else
        Made = std::move(absent);
    return error;
}

std::string TSQLiteHistory::OpenAs(THistoryOpen mode) {
    std::string error = Connect(mode);
    if (!error.empty()) {
        if (mode == THistoryOpen::Check && error == "there is no such file") {
            Found = "No file yet: the history is made there at the next start";
            return {};
        }
        return error;
    }
    TState state;
    if (error = Inspect(state); !error.empty())
        return error;
    HasNetworks = state.Version >= 2;
    switch (mode) {
    case THistoryOpen::Read:
        if (state.Empty)
            return "it is not a history database (it is empty)";
        return {};
    case THistoryOpen::Check:
        Found = state.Empty ? "An empty file: the history is made in it at the next start"
                : state.Version < THistoryDatabase::SchemaVersion
                    ? "A history database of an older version: it is upgraded at the next start"
                    : FormatPattern("A history database (schema version %d)", state.Version);
        return {};
    case THistoryOpen::Write:
        break;
    }
    if (error = PrepareForWriting(); !error.empty())
        return error;
    if (state.Empty)
        error = Transaction([this] { return Create(); });
    else if (state.Version < THistoryDatabase::SchemaVersion)
        error = Transaction([this] { return AddNetworks(); });
    HasNetworks = error.empty();
    return error;
}

// The first read of the file: a file that is not a database or is locked fails here.
std::string TSQLiteHistory::Inspect(TState& state) {
    QVariant applicationID, userVersion, tables, versionTable;
    std::string error = Single(QStringLiteral("PRAGMA application_id"), applicationID);
    if (error.empty())
        error = Single(QStringLiteral("PRAGMA user_version"), userVersion);
    if (error.empty())
        error = Single(QStringLiteral("SELECT count(*) FROM sqlite_master"), tables);
    if (error.empty())
        error = Single(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'"),
                       versionTable);
    if (!error.empty())
        return error;
    state.Empty = applicationID.toInt() == 0 && tables.toInt() == 0;
    if (state.Empty)
        return {};
    if (applicationID.toInt() != ApplicationID)
        return "it is not a history database";
    state.Version = userVersion.toInt();
    if (versionTable.toInt() > 0) {
        QVariant version;
        if (error = Single(QStringLiteral("SELECT max(version) FROM schema_version"), version);
            !error.empty())
            return error;
        state.Version = version.toInt();
    }
    if (state.Version > THistoryDatabase::SchemaVersion)
        return "it was written by a newer version of the program";
    QSqlQuery columns(Database());
    QStringList names;
    if (columns.exec(QStringLiteral("PRAGMA table_info(telegrams)")))
        while (columns.next())
            names << columns.value(1).toString();
    if (names != (state.Version <= FirstVersion ? FirstColumns : Columns))
        return "it is not a history database (its table differs)";
    return {};
}

std::string TSQLiteHistory::PrepareForWriting() {
    QVariant check;
    std::string error = Single(QStringLiteral("PRAGMA quick_check"), check);
    if (error.empty() && check.toString() != QLatin1String("ok"))
        error = "it is damaged (" + check.toString().toStdString() + ")";
    QVariant journal;
    if (error.empty())
        error = Single(QStringLiteral("PRAGMA journal_mode = WAL"), journal);
    if (error.empty() && journal.toString() != QLatin1String("wal"))
        error = "its folder does not take the journal files beside it";
    // A batch inserts into many places of the sensor index at once: statement journals in a temp
    // file would cost a write for every page each statement touches, a small cache a read. 12 MiB
    // write as fast as more, and keep a replay into a file within 40 MiB.
    for (const char* setting :
         {"PRAGMA synchronous = NORMAL", "PRAGMA temp_store = MEMORY", "PRAGMA cache_size = -12288"})
        if (error.empty())
            error = Execute(QString::fromLatin1(setting));
    return error;
}

std::string TSQLiteHistory::Transaction(const std::function<std::string()>& steps) {
    QSqlDatabase database = Database();
    if (!database.transaction())
        return Reason(database.lastError());
    std::string error = steps();
    if (error.empty() && !database.commit())
        error = Reason(database.lastError());
    if (!error.empty())
        database.rollback();
    return error;
}

std::string TSQLiteHistory::Create() {
    std::string error = Execute(QStringLiteral("PRAGMA application_id = %1").arg(ApplicationID));
    for (const char* statement : Schema)
        if (error.empty())
            error = Execute(QString::fromLatin1(statement));
    return error.empty() ? SetVersion() : error;
}

std::string TSQLiteHistory::AddNetworks() {
    std::string error;
    for (const char* statement : NetworkMigration)
        if (error.empty())
            error = Execute(QString::fromLatin1(statement));
    if (!error.empty())
        return error;
    QSqlQuery name(Database());
    name.prepare(QStringLiteral("UPDATE telegrams SET network = ?"));
    name.addBindValue(QString::fromStdString(Target.Network));
    error = Execute(name);
    if (error.empty())
        Found =
            FormatPattern("upgraded to schema version %d; its %d rows belong to the network \"%s\"",
                          THistoryDatabase::SchemaVersion, name.numRowsAffected(), Target.Network.c_str());
    return error.empty() ? SetVersion() : error;
}

std::string TSQLiteHistory::SetVersion() {
    QSqlQuery version(Database());
    version.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
    version.addBindValue(THistoryDatabase::SchemaVersion);
    std::string error = Execute(version);
    // Kept beside the table for the tools that read only the file's header.
    if (error.empty())
        error = Execute(QStringLiteral("PRAGMA user_version = %1").arg(THistoryDatabase::SchemaVersion));
    return error;
}

QSqlQuery& TSQLiteHistory::InsertStatement(size_t rows) {
    QSqlQuery*& statement = rows == 1 ? InsertOne : InsertMany;
    if (!statement) {
        // The network comes first: its placeholder stands before those of the rows.
        QString sql = QString::fromStdString(FormatPattern(
            "INSERT INTO telegrams (network, %s, value) SELECT ?, column1, CASE column2 >> %d WHEN %d "
            "THEN 'RX' WHEN %d THEN 'TX' ELSE '!TX' END, column2 >> %d & 255, column2 >> %d & 255, "
            "column2 >> %d & 255, column2 >> %d & 255, column2 & 255, column3, column4 FROM (VALUES ",
            RowColumns, DirectionShift, int(THistoryDirection::Received), int(THistoryDirection::Sent),
            NodeShift, SensorShift, CommandShift, AckShift));
        for (size_t i = 0; i < rows; ++i)
            sql += (i ? QStringLiteral(", ") : QString()) + InsertRow;
        sql += ')';
        statement = Prepared.emplace_back(std::make_unique<QSqlQuery>(Database())).get();
        statement->prepare(sql);
    }
    return *statement;
}

std::string TSQLiteHistory::Insert(std::span<const THistoryRow> rows) {
    const QString network = QString::fromStdString(Target.Network);
    std::string error;
    while (error.empty() && !rows.empty()) {
        const size_t count = rows.size() >= RowsPerStatement ? RowsPerStatement : 1;
        QSqlQuery& statement = InsertStatement(count);
        statement.addBindValue(network);
        for (const THistoryRow& row : rows.first(count))
            BindRow(statement, row);
        error = Execute(statement);
        rows = rows.subspan(count);
    }
    return error;
}

// Ordering the whole node by time would read every row it ever sent. The index hands out each
// sensor's rows newest first, so the node's newest are its sensors' newest, merged: no more rows
// are read than are wanted.
std::string TSQLiteHistory::ReadNewestRows(uint8_t node, int limit, std::vector<THistoryRow>& rows) {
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
    const QString network = QString::fromStdString(Target.Network);
    for (int sensor = 0; sensor <= 255 && limit > 0; ++sensor) {
        TCursor cursor{std::make_unique<QSqlQuery>(Database()), {}};
        cursor.Query->setForwardOnly(true);
        cursor.Query->prepare(QStringLiteral("SELECT %1, id FROM telegrams WHERE node = ? AND sensor = ? AND "
                                             "network = ? ORDER BY time DESC, id DESC")
                                  .arg(RowColumns));
        cursor.Query->addBindValue(int{node});
        cursor.Query->addBindValue(sensor);
        cursor.Query->addBindValue(network);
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

} // namespace

std::unique_ptr<THistoryBackEnd> MakeSQLiteHistory(const THistoryTarget& target, int busyTimeoutMs) {
    return std::make_unique<TSQLiteHistory>(target, busyTimeoutMs);
}
