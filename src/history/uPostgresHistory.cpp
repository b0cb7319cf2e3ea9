// The history on a PostgreSQL server, shared by the controllers of several networks.
#include "history/uHistoryBackEnd.h"
#include "model/uTextFormat.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <libpq-fe.h>
#include <optional>

namespace {

// CheckTable compares these with the table's own columns, names and order both. A column added to
// Schema has to be added here at the same place, or the program would refuse the tables it has
// made.
const QStringList Columns = {"id",  "time", "direction", "node",  "sensor", "command",
                             "ack", "type", "payload",   "value", "network"};

// Times stay milliseconds since 1970 as in the file, so both answer the same queries alike. A
// statement of several lines stands in brackets: one element, not two that lost their comma.
const char* const Schema[] = {
    ("CREATE TABLE telegrams (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, time bigint NOT NULL, "
     "direction text NOT NULL, node smallint NOT NULL, sensor smallint NOT NULL, command smallint NOT NULL, "
     "ack smallint NOT NULL, type smallint NOT NULL, payload bytea NOT NULL, value double precision, "
     "network text NOT NULL)"),
    "CREATE INDEX telegrams_time ON telegrams (time)",
    ("CREATE INDEX telegrams_node_sensor_time ON telegrams (node, sensor, network, time, id) "
     "INCLUDE (direction, command, type, value)"),
    "CREATE TABLE schema_version (version integer NOT NULL)",
};

// Two controllers starting on an empty database must not both make the tables.
constexpr int SchemaLock = 0x5A415248; // "ZARH"
// A row's fields travel as one array each: one statement takes a whole batch.
constexpr size_t RowsPerStatement = 4096;
// unnest sets the arrays side by side, so element n of each makes row n, while the network is one
// value repeated for all rows. The placeholders follow the order of TRowArrays::Fields, with the
// network in front. The id is not named, as the server generates it.
const char* const InsertRows =
    "INSERT INTO telegrams (network, time, direction, node, sensor, command, ack, type, payload, value) "
    "SELECT ?::text, * FROM unnest(?::bigint[], ?::text[], ?::smallint[], ?::smallint[], ?::smallint[], "
    "?::smallint[], ?::smallint[], ?::bytea[], ?::float8[])";

const char* const SSLModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};

// A value of libpq's connection settings: in quotes, its quotes and backslashes escaped.
std::string Quoted(const std::string& value) {
    // For example, /etc/it's ca.crt becomes '/etc/it\'s ca.crt'. Without the quotes, the blank
    // would end the value.
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The fields of a batch as PostgreSQL's array texts, built in one pass over the rows.
class TRowArrays {
public:
    // The braces go on after the last row, because Add knows the first row by Fields[0] being
    // empty. Rows with the times 5 and 7 make that field "5,7" and then "{5,7}".
    explicit TRowArrays(std::span<const THistoryRow> rows) {
        for (std::string& field : Fields)
            field.reserve(rows.size() * 8);
        for (const THistoryRow& row : rows)
            Add(row);
        for (std::string& field : Fields)
            field = "{" + field + "}";
    }
    const std::array<std::string, 9>& Texts() const { return Fields; }

private:
    void Add(const THistoryRow& row) {
        // Taken before anything is appended. The time is at least one digit long, so Fields[0] is
        // empty for the first row alone.
        const char* separator = Fields[0].empty() ? "" : ",";
        for (std::string& field : Fields)
            field += separator;
        Number(Fields[0], row.Time);
        // The direction goes in without quotes, so DirectionText has to give a plain word: a
        // comma, brace or quote in it would break the array.
        Fields[1] += DirectionText(row.Direction);
        Number(Fields[2], row.Node);
        Number(Fields[3], row.Sensor);
        Number(Fields[4], row.Command);
        Number(Fields[5], row.Ack ? 1 : 0);
        Number(Fields[6], row.Type);
        Bytes(Fields[7], row.Payload);
        // A payload that is no number still needs its element. Leaving it out would make this
        // array shorter than the others and move later values up to the wrong rows.
        if (const std::optional<double> value = PayloadNumber(row.Payload))
            Number(Fields[8], *value);
        else
            Fields[8] += "NULL";
    }
    template <typename T> static void Number(std::string& field, T value) {
        // An int64_t takes at most 20 characters and a double in its shortest exact form 24, so
        // the buffer suffices. to_chars ignores the locale: a decimal comma would split one
        // element into two.
        char digits[32];
        field.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    // bytea's hex form, in the quotes an array element needs for its backslash.
    static void Bytes(std::string& field, const std::string& bytes) {
        static const char Hex[] = "0123456789abcdef";
        // The payload OK becomes "\\x4f4b" with its quotes. The array parser turns the two
        // backslashes into one, and bytea reads \x4f4b. An empty payload gives an empty value, not
        // NULL.
        field += "\"\\\\x";
        for (const char c : bytes) {
            // Where char is signed, a byte such as 0xE9 would be negative and index outside Hex.
            const auto byte = static_cast<unsigned char>(c);
            field += Hex[byte >> 4];
            field += Hex[byte & 15];
        }
        field += '"';
    }

    std::array<std::string, 9> Fields;
};

// libpq's message in one line: its hints (indented lines), severity words and the SQL state Qt
// puts behind it left out.
std::string ServerReason(const QSqlError& error) {
    static const QRegularExpression State(QStringLiteral("\\(\\w*\\)\\s*$"));
    static const QRegularExpression Severity(QStringLiteral("\\b(FATAL|ERROR):\\s+"));
    // "ERROR:  permission denied for table telegrams", a line break and "(42501)" come out as
    // "permission denied for table telegrams". The tab that marks a hint is looked for before
    // trimming, which would remove it.
    QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    text.remove(State);
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        if (!line.startsWith(u'\t') && !line.trimmed().isEmpty())
            lines << line.trimmed().remove(Severity);
    return lines.join(QStringLiteral("; ")).toStdString();
}

// Away is the state that ties the methods together. Connect and Failed set it from the kind of
// failure, Unreachable hands it out, Rollback obeys it, and Open and Begin clear it. A new
// database call that can fail should pass its error through Failed, or Away keeps an older
// verdict.
class TPostgresHistory : public THistoryBackEnd {
public:
    explicit TPostgresHistory(const THistoryTarget& target) : THistoryBackEnd(target) {}

    std::string Open(THistoryOpen mode) override;
    std::string Begin() override;
    std::string Insert(std::span<const THistoryRow> rows) override;
    void Rollback() override;
    std::string ReadNewestRows(uint8_t node, int limit, std::vector<THistoryRow>& rows) override;
    bool Unreachable() const override { return Away; }
    std::string Failed(const QSqlError& error) override;

private:
    // What Inspect and CheckTable learn about the database. MissingRight is a finding and not an
    // error of theirs: Open refuses to write because of it, but a Check reports it as its result.
    struct TState {
        std::string User, Schema;
        bool MayCreate = false;
        int Version = 0; // 0: no tables yet
        std::string MissingRight;
    };
    std::string Connect();
    std::string ConnectOptions(std::string& options) const;
    bool ServerAnswers() const;
    std::string Inspect(TState& state);
    std::string CheckTable(TState& state);
    std::string Create(TState& state);
    std::string InsertBatch(std::span<const THistoryRow> rows);

    bool Away = false;
    // Points into Prepared, which owns the query; null until the first batch. Code that empties
    // Prepared has to reset this too.
    QSqlQuery* InsertStatement = nullptr;
};

// The mode stands in the options without quotes, so only an exact match from SSLModes gets there;
// "Require" or an empty text is refused. The 20 s for a dead link are 10 s of silence and then 2
// probes 5 s apart. tcp_user_timeout sets the same limit, in milliseconds, for sent data that
// nobody acknowledges.
std::string TPostgresHistory::ConnectOptions(std::string& options) const {
    const THistoryServer& s = Target.Server;
    if (std::find(std::begin(SSLModes), std::end(SSLModes), s.SSLMode) == std::end(SSLModes))
        return "SSLMODE \"" + s.SSLMode +
               "\" is none of disable, allow, prefer, require, verify-ca, verify-full";
    // Qt joins the options with blanks in place of semicolons, so a path must not hold one.
    if (s.CAFile.find(';') != std::string::npos)
        return "the CA file's name may not hold a semicolon: " + s.CAFile;
    // A server that does not answer is given up within seconds, a link that died within 20.
    options = "sslmode=" + s.SSLMode +
              ";connect_timeout=5;keepalives_idle=10;keepalives_interval=5;keepalives_count=2;"
              "tcp_user_timeout=20000;application_name=ZARController";
    // Left out when empty, so that libpq uses its own default file instead of an empty name.
    if (!s.CAFile.empty())
        options += ";sslrootcert=" + Quoted(s.CAFile);
    return {};
}

// A bad option or a missing driver returns before the server is asked and leaves Away false, as
// Open set it: waiting would not cure either. Only a failed open goes on to ServerAnswers.
std::string TPostgresHistory::Connect() {
    const THistoryServer& s = Target.Server;
    std::string options;
    if (std::string error = ConnectOptions(options); !error.empty())
        return error;
    QSqlDatabase database = AddConnection("QPSQL");
    if (!database.isValid())
        return "the PostgreSQL driver of Qt is missing (Debian package libqt6sql6-psql)";
    database.setHostName(QString::fromStdString(s.Host));
    database.setPort(s.Port);
    database.setDatabaseName(QString::fromStdString(s.Database));
    database.setUserName(QString::fromStdString(s.User));
    // Without one, libpq looks in PGPASSFILE or ~/.pgpass itself.
    database.setPassword(QString::fromStdString(Target.Password));
    database.setConnectOptions(QString::fromStdString(options));
    if (database.open())
        return {};
    const std::string reason = ServerReason(database.lastError());
    // A server that answers has refused us: asking again will not change its mind.
    Away = !ServerAnswers();
    return reason;
}

// Whether a PostgreSQL server runs there and takes connections, whoever asks.
bool TPostgresHistory::ServerAnswers() const {
    const THistoryServer& s = Target.Server;
    const std::string port = std::to_string(s.Port);
    // The two arrays run in parallel and both end with nullptr; a keyword added to one needs its
    // value at the same place in the other.
    const char* const keywords[] = {"host", "port", "dbname", "user", "sslmode", "connect_timeout", nullptr};
    const char* const values[] = {
        s.Host.c_str(), port.c_str(), s.Database.c_str(), s.User.c_str(), s.SSLMode.c_str(), "5", nullptr};
    // A wrong password or an unknown database still gives PQPING_OK. A server that is starting up
    // or shutting down rejects connections and counts as away, so it can be tried again.
    return PQpingParams(keywords, values, 0) == PQPING_OK;
}

// Judges the connection as well as wording the error. A lacking right, 42501, on a live connection
// sets Away to false, while 57P01 sets it to true even if libpq has not yet noticed the break.
std::string TPostgresHistory::Failed(const QSqlError& error) {
    const QVariant handle = Database().driver()->handle();
    // The variant holds the PGconn pointer itself, so constData points to that pointer and is
    // dereferenced once. Without a valid handle there is no connection, which counts as away.
    PGconn* connection = handle.isValid() ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
    const QString state = error.nativeErrorCode();
    // Class 08 is a broken connection, 57P a server shutting down, 53 one out of resources.
    Away = !connection || PQstatus(connection) == CONNECTION_BAD || state.startsWith(QLatin1String("08")) ||
           state.startsWith(QLatin1String("57P")) || state.startsWith(QLatin1String("53"));
    return ServerReason(error);
}

// A Write does everything in one transaction: take the lock, inspect, make the tables if there are
// none, commit. Read and Check only inspect. After the first error the later steps are skipped
// instead of returning, so that the transaction is still ended below.
std::string TPostgresHistory::Open(THistoryOpen mode) {
    Away = false;
    std::string error = Connect();
    if (!error.empty())
        return error;
    QSqlDatabase database = Database();
    const bool write = mode == THistoryOpen::Write;
    if (write && !database.transaction())
        return Failed(database.lastError());
    TState state;
    // The lock lasts until the transaction ends. A second controller waits here and, at
    // PostgreSQL's default isolation level, its Inspect then sees the tables the first one
    // committed. Inspecting before locking would let both find none.
    if (write) {
        QSqlQuery lock(database);
        lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        lock.addBindValue(SchemaLock);
        if (!lock.exec())
            error = Failed(lock.lastError());
    }
    if (error.empty())
        error = Inspect(state);
    // A Check does not fail on an empty database; it describes it in Found.
    if (error.empty() && state.Version == 0 && mode == THistoryOpen::Read)
        error = "there is no history in the database " + Target.Server.Database;
    if (error.empty() && state.Version == 0 && write)
        error = Create(state);
    if (error.empty() && write && !state.MissingRight.empty())
        error = state.MissingRight;
    // PostgreSQL rolls back CREATE TABLE like any other change, so a failure halfway leaves no
    // partial set of tables, which Inspect would refuse at the next start.
    if (write) {
        if (error.empty() && !database.commit())
            error = Failed(database.lastError());
        if (!error.empty())
            database.rollback();
    }
    if (mode == THistoryOpen::Check && error.empty()) {
        QVariant version;
        error = Single(QStringLiteral("SHOW server_version"), version);
        // The server may put its packager's build after the version number; only the part before
        // the first blank is kept.
        const std::string server = "PostgreSQL " + version.toString().section(' ', 0, 0).toStdString() +
                                   ", user \"" + state.User + "\": ";
        Found = server +
                (!state.MissingRight.empty() ? state.MissingRight
                 : state.Version == 0
                     ? "no history yet; it is made in the schema \"" + state.Schema + "\" at the next start"
                     : FormatPattern("a history of schema version %d, which it may write", state.Version));
    }
    return error;
}

// One query asks for all of it. current_schema() is NULL when no schema of the search path exists,
// and coalesce turns that into '' and false. to_regclass gives NULL for a missing table where a
// cast to regclass would raise an error and spoil the transaction.
std::string TPostgresHistory::Inspect(TState& state) {
    QSqlQuery query(Database());
    if (!query.exec(QStringLiteral("SELECT current_user, coalesce(current_schema(), ''), "
                                   "coalesce(has_schema_privilege(current_schema(), "
                                   "'CREATE'), false), to_regclass('telegrams') IS NOT NULL, "
                                   "to_regclass('schema_version') IS NOT NULL")))
        return Failed(query.lastError());
    if (!query.next())
        return Failed(query.lastError());
    state.User = query.value(0).toString().toStdString();
    state.Schema = query.value(1).toString().toStdString();
    state.MayCreate = query.value(2).toBool();
    const bool telegrams = query.value(3).toBool(), versions = query.value(4).toBool();
    if (!telegrams && !versions) {
        // The missing schema is tested first, because MayCreate is false then too and the other
        // message would name a schema "".
        if (state.Schema.empty())
            state.MissingRight =
                "the user \"" + state.User + "\" has no schema to make the tables in (search_path)";
        else if (!state.MayCreate)
            state.MissingRight =
                FormatPattern("the user \"%s\" may not make tables in the schema \"%s\": it lacks "
                              "the right CREATE there",
                              state.User.c_str(), state.Schema.c_str());
        return {};
    }
    // Just one of the two tables exists, so nothing is created beside it.
    if (!telegrams || !versions)
        return "it is not a history database (a table of that name is another program's)";
    return CheckTable(state);
}

std::string TPostgresHistory::CheckTable(TState& state) {
    QSqlQuery query(Database());
    // System columns have negative numbers and dropped ones stay listed, so both are filtered out.
    // The order matters, as the lists are compared place by place. Column types are not compared.
    if (!query.exec(
            QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = 'telegrams'::regclass AND "
                           "attnum > 0 AND NOT attisdropped ORDER BY attnum")))
        return Failed(query.lastError());
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    if (names != Columns)
        return "it is not a history database (its table differs)";
    QVariant version;
    if (std::string error = Single(QStringLiteral("SELECT max(version) FROM schema_version"), version);
        !error.empty())
        return error;
    // The highest number in schema_version counts. One above SchemaVersion is refused, an equal or
    // lower one passes.
    state.Version = version.toInt();
    if (state.Version > THistoryDatabase::SchemaVersion)
        return "it was written by a newer version of the program";
    // Each right the program needs, by its name, so that the one missing can be granted. DELETE
    // serves only RETENTIONDAYS: a server may keep every row.
    for (const char* right : {"SELECT", "INSERT"}) {
        QSqlQuery granted(Database());
        granted.prepare(QStringLiteral("SELECT has_table_privilege('telegrams', ?)"));
        granted.addBindValue(QString::fromLatin1(right));
        if (!granted.exec() || !granted.next())
            return Failed(granted.lastError());
        if (!granted.value(0).toBool()) {
            // Only the first lacking right is named: with both missing it is SELECT, and INSERT
            // shows up once that is granted.
            state.MissingRight = FormatPattern("the user \"%s\" lacks the right %s on the table telegrams",
                                               state.User.c_str(), right);
            break;
        }
    }
    return {};
}

// Needs the transaction and lock that Open holds. After a failed statement the others are not
// sent, since PostgreSQL would refuse them until the rollback and hide the first reason.
std::string TPostgresHistory::Create(TState& state) {
    if (!state.MissingRight.empty())
        return state.MissingRight;
    std::string error;
    for (const char* statement : Schema)
        if (error.empty())
            error = Execute(QString::fromLatin1(statement));
    QSqlQuery version(Database());
    version.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
    version.addBindValue(THistoryDatabase::SchemaVersion);
    if (error.empty() && !version.exec())
        error = Failed(version.lastError());
    if (error.empty())
        state.Version = THistoryDatabase::SchemaVersion;
    return error;
}

std::string TPostgresHistory::InsertBatch(std::span<const THistoryRow> rows) {
    // Prepared once and used again for later batches. The query lives on the heap, so the pointer
    // stays good when Prepared grows.
    if (!InsertStatement) {
        InsertStatement = Prepared.emplace_back(std::make_unique<QSqlQuery>(Database())).get();
        if (!InsertStatement->prepare(QString::fromLatin1(InsertRows)))
            return Failed(InsertStatement->lastError());
    }
    const TRowArrays arrays(rows);
    // Values are bound by position: the network first, then the nine arrays in the order
    // InsertRows names them.
    InsertStatement->addBindValue(QString::fromStdString(Target.Network));
    for (const std::string& field : arrays.Texts())
        InsertStatement->addBindValue(
            QString::fromLatin1(field.data(), static_cast<qsizetype>(field.size())));
    return InsertStatement->exec() ? std::string() : Failed(InsertStatement->lastError());
}

// Clears the verdict of an earlier failure, which would otherwise make Rollback skip this new
// transaction.
std::string TPostgresHistory::Begin() {
    Away = false;
    return THistoryBackEnd::Begin();
}

std::string TPostgresHistory::Insert(std::span<const THistoryRow> rows) {
    std::string error;
    // 10,000 rows go as 4096, 4096 and 1808. The first failure stops the loop; slices sent before
    // it belong to the caller's transaction and are undone with it. No rows means no statement and
    // no error.
    while (error.empty() && !rows.empty()) {
        const size_t count = std::min(rows.size(), RowsPerStatement);
        error = InsertBatch(rows.first(count));
        rows = rows.subspan(count);
    }
    return error;
}

// A server that went away took the transaction with it.
void TPostgresHistory::Rollback() {
    // After an SQL error on a live connection the rollback is needed: the server refuses further
    // statements in the failed transaction until then.
    if (!Away)
        THistoryBackEnd::Rollback();
}

// Each sensor's newest rows come from the index in order; the server merges them and hands
// over only the node's newest.
std::string TPostgresHistory::ReadNewestRows(uint8_t node, int limit, std::vector<THistoryRow>& rows) {
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    // The inner LIMIT repeats the outer one because a single sensor may supply the whole answer.
    // With a limit of 100, at most 256 times 100 rows are merged and 100 sent. The id decides
    // between rows of the same time.
    query.prepare(
        QStringLiteral(
            "SELECT r.time, r.direction, r.node, r.sensor, r.command, r.ack, r.type, r.payload FROM "
            "generate_series(0, 255) AS s(number) CROSS JOIN LATERAL (SELECT %1, id FROM telegrams t WHERE "
            "t.node = ? "
            "AND t.sensor = s.number AND t.network = ? ORDER BY t.time DESC, t.id DESC LIMIT ?) AS r "
            "ORDER BY r.time DESC, r.id DESC LIMIT ?")
            .arg(RowColumns));
    query.addBindValue(int{node});
    query.addBindValue(QString::fromStdString(Target.Network));
    query.addBindValue(limit);
    query.addBindValue(limit);
    if (!query.exec())
        return Failed(query.lastError());
    while (query.next())
        rows.push_back(ReadRow(query));
    // next() returns false at the end and on an error alike, so only lastError tells a complete
    // answer from a broken one.
    if (query.lastError().isValid())
        return Failed(query.lastError());
    // The query gives the newest first, the caller gets the oldest first. The whole vector is
    // reversed, so it has to come in empty.
    std::reverse(rows.begin(), rows.end());
    return {};
}

} // namespace

// The class is local to this file, so other code makes one through here. It connects only when
// Open is called.
std::unique_ptr<THistoryBackEnd> MakePostgresHistory(const THistoryTarget& target) {
    return std::make_unique<TPostgresHistory>(target);
}
