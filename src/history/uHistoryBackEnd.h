#pragma once

// Inside the history library only: what an SQLite file and a PostgreSQL server do differently.
// The reads they share are THistoryDatabase's.
#include "history/uHistoryDatabase.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QSqlError;

enum class THistoryOpen {
    Write, // makes the schema when there is none, upgrades an older one
    Read,  // an existing history, left as it is
    Check, // like Read, and says in Found what it found, also when there is no history yet
};

class THistoryBackEnd {
public:
    explicit THistoryBackEnd(THistoryTarget target);
    virtual ~THistoryBackEnd();
    THistoryBackEnd(const THistoryBackEnd&) = delete;
    THistoryBackEnd& operator=(const THistoryBackEnd&) = delete;

    // Connects and checks the schema; "" or why not.
    virtual std::string Open(THistoryOpen mode) = 0;
    // Rows go in within a transaction: Begin, Insert as often as needed, then Commit. A failed
    // Insert is followed by Rollback; a failed Commit rolls back by itself.
    virtual std::string Begin();
    virtual std::string Insert(std::span<const THistoryRow> rows) = 0;
    std::string Commit();
    virtual void Rollback();
    virtual std::string ReadNewestRows(uint8_t node, int limit, std::vector<THistoryRow>& rows) = 0;
    // The last failure came from a server that could not be reached or went away.
    virtual bool Unreachable() const { return false; }
    // The file opened for writing is no longer at its name.
    virtual bool Gone() const { return false; }
    // What a failed statement says; a server also learns from it whether it is still there.
    virtual std::string Failed(const QSqlError& error);

    QSqlDatabase Database() const { return QSqlDatabase::database(ConnectionName, false); }
    // Runs a statement; "" or the reason.
    std::string Execute(QSqlQuery& query);
    std::string Execute(const QString& statement);
    // A statement of one value; "" or the reason.
    std::string Single(const QString& statement, QVariant& value);
    // A new connection of the given driver, under this back end's name.
    QSqlDatabase AddConnection(const char* driver) const;

    const THistoryTarget Target;
    // The rows carry their network: false only for an older file read as it is.
    bool HasNetworks = true;
    std::string Found; // what THistoryOpen::Check found

protected:
    const QString ConnectionName;
    // Statements kept prepared for the life of the connection, dropped before it closes.
    std::vector<std::unique_ptr<QSqlQuery>> Prepared;
};

std::unique_ptr<THistoryBackEnd> MakeSQLiteHistory(const THistoryTarget& target, int busyTimeoutMs);
std::unique_ptr<THistoryBackEnd> MakePostgresHistory(const THistoryTarget& target);

// The columns a row is read from, in THistoryRow's order.
inline constexpr const char* RowColumns = "time, direction, node, sensor, command, ack, type, payload";
std::string Reason(const QSqlError& error);
THistoryRow ReadRow(const QSqlQuery& query);
// Runs a prepared query and hands over each result row; "" or the reason.
std::string ForEach(QSqlQuery& query, const std::function<void(const QSqlQuery&)>& each);
