/*
 * Builds a history file with the schema of version 1, so that a test can open it with the present
 * program and watch the upgrade. The statements run in order, the table before its indexes, and
 * then the rows are inserted over a Qt connection that is closed again before the function returns
 * normally. Direction texts and numbers come from the program's current DirectionText and
 * PayloadNumber.
 */
#pragma once

#include "history/uHistoryRow.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A file as the program made it before rows carried their network, in that version's own SQL.
inline const char* const FirstVersionSchema[] = {
    "PRAGMA application_id = 1514230344",
    "PRAGMA user_version = 1",
    ("CREATE TABLE telegrams (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, direction TEXT NOT NULL, "
     "node INTEGER NOT NULL, sensor INTEGER NOT NULL, command INTEGER NOT NULL, ack INTEGER NOT NULL, "
     "type INTEGER NOT NULL, payload BLOB NOT NULL, value REAL)"),
    "CREATE INDEX telegrams_time ON telegrams (time)",
    ("CREATE INDEX telegrams_node_sensor_time ON telegrams (node, sensor, time, id, direction, command, "
     "type, "
     "value)"),
};

// The file must not hold a telegrams table yet, or CREATE TABLE fails. The function returns void
// because ASSERT_TRUE needs that; a failed one leaves this function but not the calling test.
inline void WriteFirstVersionFile(const std::string& file, const std::vector<THistoryRow>& rows) {
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        database.setDatabaseName(QString::fromStdString(file));
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        for (const char* statement : FirstVersionSchema)
            ASSERT_TRUE(query.exec(QString::fromLatin1(statement))) << statement;
        for (const THistoryRow& row : rows) {
            // The id is left out, so SQLite numbers the rows in the order given.
            query.prepare(
                QStringLiteral("INSERT INTO telegrams (time, direction, node, sensor, command, ack, type, "
                               "payload, value) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // Placeholders are filled by position, so this order must match the column list. A
            // QByteArray binds as a blob even for text, and a payload with no number binds NULL:
            // "21.5" gives 21.5, "Weather" gives NULL.
            for (const QVariant& value :
                 {QVariant::fromValue(static_cast<qlonglong>(row.Time)),
                  QVariant(QString::fromLatin1(DirectionText(row.Direction))), QVariant(int{row.Node}),
                  QVariant(int{row.Sensor}), QVariant(int{row.Command}), QVariant(int{row.Ack}),
                  QVariant(int{row.Type}), QVariant(QByteArray::fromStdString(row.Payload)),
                  PayloadNumber(row.Payload) ? QVariant(*PayloadNumber(row.Payload))
                                             : QVariant(QMetaType::fromType<double>())})
                query.addBindValue(value);
            ASSERT_TRUE(query.exec());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
}
