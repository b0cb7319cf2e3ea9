/*
 * Holds what the history back ends share: a named Qt connection, transactions, running statements
 * and turning result rows into THistoryRow. Results are reported as text, where an empty string
 * means success. Member functions fetch the connection by name for each call and pass their errors
 * through the virtual Failed, so a derived back end can react to them.
 */
#include "history/uHistoryBackEnd.h"

#include <QSqlError>

// The object's address makes the name, so two back ends alive at once do not share a connection.
THistoryBackEnd::THistoryBackEnd(THistoryTarget target)
    : Target(std::move(target)),
      ConnectionName(QStringLiteral("history-%1").arg(reinterpret_cast<quintptr>(this), 0, 16)) {}

THistoryBackEnd::~THistoryBackEnd() {
    // Qt wants no query or database object left when a connection is removed, so the prepared
    // statements go first, then the connection is closed and removed.
    Prepared.clear();
    QSqlDatabase::database(ConnectionName, false).close();
    QSqlDatabase::removeDatabase(ConnectionName);
}

QSqlDatabase THistoryBackEnd::AddConnection(const char* driver) const {
    return QSqlDatabase::addDatabase(QString::fromLatin1(driver), ConnectionName);
}

std::string THistoryBackEnd::Begin() {
    QSqlDatabase database = Database();
    return database.transaction() ? std::string() : Failed(database.lastError());
}

std::string THistoryBackEnd::Commit() {
    QSqlDatabase database = Database();
    if (database.commit())
        return {};
    // The reason is taken before Rollback, which runs on the same connection and could replace its
    // last error.
    std::string error = Failed(database.lastError());
    Rollback();
    return error;
}

void THistoryBackEnd::Rollback() {
    Database().rollback();
}

std::string THistoryBackEnd::Failed(const QSqlError& error) {
    return Reason(error);
}

std::string THistoryBackEnd::Execute(QSqlQuery& query) {
    return query.exec() ? std::string() : Failed(query.lastError());
}

std::string THistoryBackEnd::Execute(const QString& statement) {
    QSqlQuery query(Database());
    return query.exec(statement) ? std::string() : Failed(query.lastError());
}

std::string THistoryBackEnd::Single(const QString& statement, QVariant& value) {
    QSqlQuery query(Database());
    if (!query.exec(statement))
        return Failed(query.lastError());
    // A statement without rows is no failure: value becomes an invalid QVariant and the result is
    // still "".
    value = query.next() ? query.value(0) : QVariant();
    return {};
}

// A server's messages come in lines, with blanks to line them up: one line is enough here.
std::string Reason(const QSqlError& error) {
    // The server's or file's own message comes first; the driver's text stands in when there is
    // none.
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.simplified().toStdString();
}

namespace {

THistoryDirection DirectionOf(const QVariant& text) {
    const QString direction = text.toString();
    if (direction == QLatin1String("RX"))
        return THistoryDirection::Received;
    // Any text other than "RX" and "!TX" counts as sent.
    return direction == QLatin1String("!TX") ? THistoryDirection::NotSent : THistoryDirection::Sent;
}

} // namespace

// The indexes follow the order of RowColumns, so a change to one needs the same change in the
// other. The payload is copied by size, which keeps zero bytes inside it.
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

// No rows means no calls and "". Rows handed over before an error stay with the caller, who must
// check the returned text before treating them as complete.
std::string ForEach(QSqlQuery& query, const std::function<void(const QSqlQuery&)>& each) {
    if (!query.exec())
        return Reason(query.lastError());
    while (query.next())
        each(query);
    // A page found damaged halfway ends the rows early; that must not pass for their end.
    return query.lastError().isValid() ? Reason(query.lastError()) : std::string();
}
