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
    std::vector<std::pair<double, double>> lowHigh(static_cast<size_t>(columns), {1e300, -1e300});
    for (const TSeriesPoint& p : points) {
        auto& [low, high] = lowHigh[static_cast<size_t>((p.Time - from) * columns / (to - from))];
        low = std::min(low, p.Value);
        high = std::max(high, p.Value);
    }
    return lowHigh;
}

// Every row appended is kept, however fast they come: the tests append faster than any link.
constexpr TQueuePolicy KeepEveryRow{50'000, TQueueFull::Wait};

// A history file in a folder of its own, and the store's debug lines.
class HistoryTest : public testing::Test {
protected:
    std::string PathOf(const char* name) const { return QDir(Dir.path()).filePath(name).toStdString(); }

    std::unique_ptr<THistoryStore> OpenStore(const std::string& file, int retentionDays = 0,
                                             int busyTimeoutMs = THistoryDatabase::DefaultBusyTimeoutMs,
                                             TQueuePolicy rowQueue = KeepEveryRow) {
        auto store = std::make_unique<THistoryStore>(rowQueue);
        store->OnLog = [this](TBaseClass*, const std::string& category, const std::string& text) {
            Lines.push_back(category + " " + text);
        };
        store->Open(file, retentionDays, busyTimeoutMs);
        store->WaitUntilIdle();
        return store;
    }

    static std::vector<THistoryRow> ReadAll(const std::string& file, const THistoryFilter& filter = {}) {
        THistoryDatabase database;
        EXPECT_EQ(database.OpenForReading(file), "");
        std::vector<THistoryRow> rows;
        EXPECT_EQ(database.ReadRows(filter, [&rows](const THistoryRow& row) { rows.push_back(row); }), "");
        return rows;
    }

    static QByteArray Bytes(const std::string& file) {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static THistoryRow Reading(int64_t time, uint8_t node, uint8_t sensor, const std::string& payload,
                               uint8_t command = 1, uint8_t type = 0) {
        return {time, THistoryDirection::Received, node, sensor, command, false, type, payload};
    }

    QTemporaryDir Dir;
    std::vector<std::string> Lines;
};
