#pragma once

#include "history/uHistoryRow.h"
#include "history/uHistoryTarget.h"
#include "history/uSeriesThinning.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

class QSqlQuery;

// Which stored rows to read; unset members do not filter.
struct THistoryFilter {
    std::optional<std::string> Network;
    std::optional<uint8_t> Node;
    std::optional<uint8_t> Sensor;
    std::optional<int64_t> Since; // from this time on
    std::optional<int64_t> Until; // before this time
};

// A value as the history holds it. The columns are the program's, but any tool may have written
// a file, and a listing shows what is there.
using THistoryValue = std::variant<std::monostate, int64_t, double, std::string>;

// A row as the history holds it: time, direction, node, sensor, command, ack, type, payload.
struct THistoryStoredRow {
    THistoryValue Time, Direction, Node, Sensor, Command, Ack, Type;
    std::string Payload; // the bytes of whatever the column holds
};

// A chart's series as read from the file: thinned to its columns.
struct THistorySeries {
    THistorySeriesKey Key;
    bool Binary = true; // every value is 0 or 1
    int64_t Count = 0;  // values in the range before thinning
    std::vector<TSeriesPoint> Points;
};

class THistoryBackEnd;
enum class THistoryOpen;

// One connection to a history, an SQLite file or a PostgreSQL server, used on one thread. Rows
// written carry the target's network name, and the reads of a chart or a node are limited to
// it. Every operation returns "" when it worked, else the reason in a few words.
class THistoryDatabase {
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int DefaultBusyTimeoutMs = 5000;
    // The schema both kinds share; an older one is upgraded when the program opens it.
    static constexpr int SchemaVersion = 2;

    THistoryDatabase();
    ~THistoryDatabase();
    THistoryDatabase(const THistoryDatabase&) = delete;
    THistoryDatabase& operator=(const THistoryDatabase&) = delete;

    // A history, made when there is none and upgraded when it is older. Anything else (not a
    // database, a damaged one, another program's) is refused before anything is written to it.
    std::string OpenForWriting(const THistoryTarget& target, int busyTimeoutMs = DefaultBusyTimeoutMs);
    std::string OpenForWriting(const std::string& fileName, int busyTimeoutMs);
    // An existing history, left as it is.
    std::string OpenForReading(const THistoryTarget& target);
    std::string OpenForReading(const std::string& fileName);
    void Close();
    // The last failure was a server that could not be reached, or went away: it may serve again.
    bool Unreachable() const;
    // What the last OpenForWriting upgraded, in a few words; "" when nothing.
    const std::string& Upgraded() const { return UpgradeNote; }
    // The file opened for writing is no longer at its name: it was deleted, or another took its
    // place. A server is never gone this way.
    bool FileGone() const;

    // Rows go in within a transaction: Begin, Insert as often as needed, then Commit. All rows of
    // a transaction are stored or none: a failed Insert is followed by Rollback, a failed Commit
    // rolls back by itself.
    std::string Begin();
    std::string Insert(std::span<const THistoryRow> rows);
    std::string Commit();
    void Rollback();
    // Of the target's network only.
    std::string DeleteOlderThan(int64_t time);

    // Oldest first.
    std::string ReadRows(const THistoryFilter& filter, const std::function<void(const THistoryRow&)>& each);
    // The same rows, each value as stored.
    std::string ReadStoredRows(const THistoryFilter& filter,
                               const std::function<void(const THistoryStoredRow&)>& each);
    // The node's newest rows, at most limit, oldest first.
    std::string ReadNewestRows(uint8_t node, int limit, std::vector<THistoryRow>& rows);
    // The IDs from 1 to 254 of the nodes the target's network has rows of from `since` on (from
    // the first without it), ascending.
    std::string ReadNodeIDs(std::optional<int64_t> since, std::vector<uint8_t>& ids);
    // The first and last time of a sensor's rows; none when it has none.
    std::string ReadTimeSpan(uint8_t node, uint8_t sensor, std::optional<std::pair<int64_t, int64_t>>& span);
    // Each chartable reading of a sensor in [from, to), oldest first.
    std::string ReadReadings(uint8_t node, uint8_t sensor, int64_t from, int64_t to,
                             const std::function<void(const THistorySeriesKey&, TSeriesPoint)>& each);
    // The sensor's series in [from, to), each thinned to columns. A long range is read in shares
    // side by side, each on a connection of its own.
    std::string ReadSeries(uint8_t node, uint8_t sensor, int64_t from, int64_t to, int columns,
                           std::vector<THistorySeries>& series);

private:
    struct TThinnedSeries;
    using TSeriesShare = std::map<THistorySeriesKey, TThinnedSeries>;
    // The whole range thinned into columns, and the share of it one reader reads.
    struct TShareRange {
        int64_t From, To;
        int Columns;
        int64_t ShareFrom, ShareTo;
    };
    std::string ReadShare(uint8_t node, uint8_t sensor, const TShareRange& range, TSeriesShare& share);
    std::string ForEachRow(const THistoryFilter& filter, const std::function<void(const QSqlQuery&)>& each);
    std::string Open(const THistoryTarget& target, THistoryOpen mode, int busyTimeoutMs);

    std::string ClosedReason() const;

    std::unique_ptr<THistoryBackEnd> BackEnd;
    bool LostServer = false;
    std::string UpgradeNote;
};

// What a history target holds, in one line for the user, without changing anything there: what
// the settings page's "Test connection" shows. Blocks for as long as a connection takes.
std::string ProbeHistory(const THistoryTarget& target);
