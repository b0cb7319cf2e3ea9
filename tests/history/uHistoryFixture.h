/*
 * Supplies the history tests with a temporary folder per test, ways to open a store and read its
 * file back, and sample rows. OpenStore hooks up the log and waits for the opening work, and
 * ReadAll then reads through a separate THistoryDatabase, so what a test compares has been through
 * the file. Envelope serves as a simple reference for thinned series.
 */
#pragma once

#include "history/uHistoryDatabase.h"
#include "history/uHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Per column of [from, to): the lowest and the highest value of the points in it.
inline std::vector<std::pair<double, double>> Envelope(const std::vector<TSeriesPoint>& points, int64_t from,
                                                       int64_t to, int columns) {
    // A column without points keeps these start values, so two envelopes agree on it only if both
    // have it empty.
    std::vector<std::pair<double, double>> lowHigh(static_cast<size_t>(columns), {1e300, -1e300});
    for (const TSeriesPoint& p : points) {
        // From 0 to 100 in 10 columns, time 99 gives 99 * 10 / 100 = 9. Times must lie in [from,
        // to): a time equal to to would give 10, one past the last column.
        auto& [low, high] = lowHigh[static_cast<size_t>((p.Time - from) * columns / (to - from))];
        low = std::min(low, p.Value);
        high = std::max(high, p.Value);
    }
    return lowHigh;
}

// The int casts matter, as a uint8_t would be printed as a character; PrintToString escapes the
// unprintable bytes of a payload.
inline void PrintTo(const THistoryRow& row, std::ostream* out) {
    *out << row.Time << ' ' << DirectionText(row.Direction) << ' ' << int{row.Node} << ';' << int{row.Sensor}
         << ';' << int{row.Command} << ';' << row.Ack << ';' << int{row.Type} << ';'
         << testing::PrintToString(row.Payload);
}

constexpr int64_t Start = 1767268800123; // 2026-01-01T12:00:00.123Z

// Every field at its edges, every direction, every payload byte alone and all of them in one payload.
inline std::vector<THistoryRow> EveryField() {
    std::vector<THistoryRow> rows;
    // Byte 10 gives direction 1, node 10, sensor 245, command 5, no ack and type 10. Times rise
    // with the byte, so reading by time returns the rows in this order.
    for (int byte = 0; byte < 256; ++byte)
        rows.push_back({Start + byte, static_cast<THistoryDirection>(byte % 3), static_cast<uint8_t>(byte),
                        static_cast<uint8_t>(255 - byte), static_cast<uint8_t>(byte / 2), byte % 3 == 0,
                        static_cast<uint8_t>(byte), std::string(1, static_cast<char>(byte))});
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    rows.push_back({Start + 1000, THistoryDirection::Received, 255, 255, 255, true, 255, all});
    // An empty payload must come back as empty, not as a missing one.
    rows.push_back({Start + 1001, THistoryDirection::Sent, 0, 0, 0, false, 0, ""});
    return rows;
}

// A history file in a folder of its own, and the store's debug lines.
class HistoryTest : public testing::Test {
protected:
    std::string PathOf(const char* name) const { return QDir(Dir.path()).filePath(name).toStdString(); }

    // Returns once the store is idle, so the file is ready and the lines logged while opening are
    // in Lines. The log callback holds this fixture's address, so the store must not outlive the
    // test.
    std::unique_ptr<THistoryStore> OpenStore(const THistoryTarget& target, int retentionDays = 0,
                                             int busyTimeoutMs = THistoryDatabase::DefaultBusyTimeoutMs,
                                             size_t maxWaitingRows = THistoryStore::MaxWaitingRows,
                                             TQueueFull whenFull = TQueueFull::DropOldest) {
        auto store = std::make_unique<THistoryStore>(nullptr, maxWaitingRows, whenFull);
        // Set before Open, or the line about an upgrade would be missed.
        store->OnLog = [this](TBaseClass*, const std::string& category, const std::string& text) {
            Lines.push_back(category + " " + text);
        };
        store->Open(target, retentionDays, busyTimeoutMs);
        store->WaitUntilIdle();
        return store;
    }
    std::unique_ptr<THistoryStore> OpenStore(const std::string& file, int retentionDays = 0,
                                             int busyTimeoutMs = THistoryDatabase::DefaultBusyTimeoutMs) {
        return OpenStore(SQLiteHistory(file), retentionDays, busyTimeoutMs);
    }

    // Errors come back as text, with "" for success. A failure is recorded with EXPECT, as ASSERT
    // can't be used in a function that returns a value, and the rows read so far are still
    // returned.
    static std::vector<THistoryRow> ReadAll(const THistoryTarget& target, const THistoryFilter& filter = {}) {
        THistoryDatabase database;
        EXPECT_EQ(database.OpenForReading(target), "");
        std::vector<THistoryRow> rows;
        EXPECT_EQ(database.ReadRows(filter, [&rows](const THistoryRow& row) { rows.push_back(row); }), "");
        return rows;
    }
    static std::vector<THistoryRow> ReadAll(const std::string& file, const THistoryFilter& filter = {}) {
        return ReadAll(SQLiteHistory(file), filter);
    }

    // A file that can't be opened gives the same empty array as an empty file.
    static QByteArray Bytes(const std::string& file) {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A received row without ack; the defaults suit tests that care about time, sensor and
    // payload.
    static THistoryRow Reading(int64_t time, uint8_t node, uint8_t sensor, const std::string& payload,
                               uint8_t command = 1, uint8_t type = 0) {
        return {time, THistoryDirection::Received, node, sensor, command, false, type, payload};
    }

    // Deleted with its contents when the fixture goes. GoogleTest makes a new fixture for each
    // test, so tests can share a file name.
    QTemporaryDir Dir;
    // Category and text of the log lines, from all stores opened through OpenStore in one test.
    std::vector<std::string> Lines;
};
