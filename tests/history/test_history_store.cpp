/*
 * Runs the history store against real SQLite files and checks both what lands in them and what its
 * queries answer. Rows go in through a store and come back by another route: ReadAll with a
 * database object of its own, RawRows with plain SQL, or the store's own queries. The store works
 * through a queue, so a test destroys it or calls WaitUntilIdle before looking at the results.
 * Query callbacks fill locals captured by reference, so those locals, and the receiver where an
 * answer is expected, must live until that wait is over.
 */
#include "uFirstVersionFile.h"
#include "uHistoryFixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {

// What a user's own tools see in the file.
std::vector<std::string> RawRows(const std::string& file) {
    // Goes through Qt's SQL driver instead of the program's own database class, so a mistake
    // shared by that class's writing and reading code would still show here.
    std::vector<std::string> rows;
    {
        // The inner scope ends the query and the connection object before removeDatabase, which Qt
        // requires; otherwise it warns that the connection is still in use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        database.setDatabaseName(QString::fromStdString(file));
        EXPECT_TRUE(database.open());
        QSqlQuery query(database);
        // typeof shows that a payload is stored as a blob even when it looks like text. quote
        // turns a missing value into the word NULL, where a plain NULL would become an empty
        // string and be hard to see in the joined row.
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT time, direction, node, sensor, command, ack, type, "
                                              "typeof(payload), quote(value) FROM telegrams "
                                              "ORDER BY id")));
        while (query.next()) {
            QStringList fields;
            // The bound is the number of selected columns and has to change with the SELECT list.
            for (int i = 0; i < 9; ++i)
                fields << query.value(i).toString();
            rows.push_back(fields.join(' ').toStdString());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}

TEST_F(HistoryTest, EveryFieldAndEveryPayloadByteComesBack) {
    const std::string file = PathOf("Zarnet-history.db");
    const std::vector<THistoryRow> rows = EveryField();
    {
        // The store is destroyed at the end of this scope, before the file is read.
        auto store = OpenStore(file);
        for (const THistoryRow& row : rows)
            store->Append(row);
    }
    EXPECT_EQ(ReadAll(file), rows);
    // Creating a new file and writing to it must log nothing.
    EXPECT_EQ(Lines, std::vector<std::string>{});
}

TEST_F(HistoryTest, TheFileReadsAsTheReadmeSays) {
    const std::string file = PathOf("Zarnet-history.db");
    {
        auto store = OpenStore(file);
        store->Append(Reading(Start, 1, 0, "21.5"));
        // The number is read past the leading blank and the carriage return: " -4e2\r" is stored
        // as the value -400.0, while the payload itself stays a blob.
        store->Append({Start + 1, THistoryDirection::Sent, 3, 1, 1, true, 2, " -4e2\r"});
        // "Weather" is no number, so its value column is NULL and not 0, which the last row shows
        // to be a real value.
        store->Append(Reading(Start + 2, 1, 255, "Weather", 3, 11));
        store->Append({Start + 3, THistoryDirection::NotSent, 3, 1, 1, false, 2, "0"});
    }
    EXPECT_EQ(RawRows(file), (std::vector<std::string>{"1767268800123 RX 1 0 1 0 0 blob 21.5",
                                                       "1767268800124 TX 3 1 1 1 2 blob -400.0",
                                                       "1767268800125 RX 1 255 3 0 11 blob NULL",
                                                       "1767268800126 !TX 3 1 1 0 2 blob 0.0"}));
}

TEST_F(HistoryTest, ASecondRunAddsToTheSameFile) {
    const std::string file = PathOf("Zarnet-history.db");
    // The store is a temporary that dies at the end of this statement, so the first run is over
    // before the next line opens the file again.
    OpenStore(file)->Append(Reading(Start, 1, 0, "1"));
    OpenStore(file)->Append(Reading(Start + 1, 1, 0, "2"));
    const std::vector<THistoryRow> rows = ReadAll(file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Payload, "2");
}

// The program's clock, fixed for one test.
class FixedClock {
public:
    explicit FixedClock(int64_t utc) {
        // A TDateTime counts days, and 25569 is its day number for 1970-01-01. A utc of 0 gives
        // 25569.0, and half a day of milliseconds gives 25569.5.
        const TDateTime days = 25569.0 + static_cast<double>(utc) / MillisecondsPerDay;
        FixClock(TFixedTime{days, days});
    }
    // Releasing the clock in the destructor also covers a test that returns early from a failed
    // ASSERT, so the fixed time can't leak into the next test.
    ~FixedClock() { FixClock(std::nullopt); }
};

TEST_F(HistoryTest, RowsOlderThanTheRetentionGoAtStartAndHourly) {
    // Must come before the first store opens, because the age of a row is measured against this
    // clock.
    const FixedClock clock(Start);
    const std::string file = PathOf("Zarnet-history.db");
    // Retention is left at 0 for the writing stores; the limit of 30 days arrives with the store
    // opened below.
    OpenStore(file)->Append(Reading(Start - 31 * MillisecondsPerDay, 1, 0, "old"));
    {
        auto store = OpenStore(file);
        store->Append(Reading(Start - 29 * MillisecondsPerDay, 1, 0, "month"));
        store->Append(Reading(Start - 1000, 1, 0, "new"));
    }
    // Opening with 30 days removes the row aged 31 days and keeps the one aged 29. OpenStore waits
    // until idle, so the deletion is done when it returns.
    auto store = OpenStore(file, 30);
    auto payloads = [&file] {
        std::vector<std::string> texts;
        for (const THistoryRow& row : ReadAll(file))
            texts.push_back(row.Payload);
        return texts;
    };
    EXPECT_EQ(payloads(), (std::vector<std::string>{"month", "new"}));

    // Two days on, the row aged 29 days has reached 31 and must go, while "new" is about two days
    // old and stays. The deletion is called directly, so no timer has to fire.
    AdvanceClock(2 * 86400);
    store->DeleteExpiredRows();
    store->WaitUntilIdle();
    EXPECT_EQ(payloads(), (std::vector<std::string>{"new"}));
}

TEST_F(HistoryTest, AQueryHoldsEveryRowAppendedBeforeIt) {
    auto store = OpenStore(PathOf("Zarnet-history.db"));
    QObject receiver;
    // Readings one second apart alternate between sensors 0 and 1, so sensor 0 gets the even
    // payloads and sensor 1 the odd ones.
    for (int i = 0; i < 10; ++i)
        store->Append(Reading(Start + i * 1000, 7, static_cast<uint8_t>(i % 2), std::to_string(i)));
    store->Append({Start + 20000, THistoryDirection::Sent, 7, 0, 1, false, 2, "1"});
    store->Append(Reading(Start + 30000, 8, 0, "other node"));

    std::vector<THistoryRow> newest;
    // Neither this query nor the next waits for the appends above; both must still see all of
    // those rows.
    store->ReadNewestRows(7, 3, &receiver, [&newest](std::vector<THistoryRow> rows, std::string error) {
        EXPECT_EQ(error, "");
        newest = std::move(rows);
    });
    THistorySeriesResult series;
    store->ReadSeries(7, 0, std::nullopt, std::nullopt, 100, &receiver,
                      [&series](THistorySeriesResult result) { series = std::move(result); });
    // Queued after both queries, so neither may see it. If it slipped in, it would be the newest
    // row of node 7, and the series would count 6 readings and end at Start + 40001.
    store->Append(Reading(Start + 40000, 7, 0, "9"));
    store->WaitUntilIdle();

    ASSERT_EQ(newest.size(), 3u);
    // Of node 7's rows the last three by time are "8", "9" and the sent one at Start + 20000,
    // given oldest first. Node 8's later row doesn't count.
    EXPECT_EQ(newest[0].Payload, "8");
    EXPECT_EQ(newest[1].Payload, "9");
    EXPECT_EQ(newest[2].Direction, THistoryDirection::Sent);

    // Sensor 0's readings 0, 2, 4, 6, 8: the sent one and the later one are no part of it.
    EXPECT_EQ(series.Error, "");
    EXPECT_EQ(series.From, Start);
    // With no bounds given, the range comes from the stored rows. Its end is exclusive, hence one
    // past the sent row at Start + 20000, which stretches the range although it is no point of the
    // series.
    EXPECT_EQ(series.To, Start + 20001);
    ASSERT_EQ(series.Series.size(), 1u);
    EXPECT_EQ(series.Series[0].Key, (THistorySeriesKey{7, 0, 1, 0}));
    EXPECT_EQ(series.Series[0].Count, 5);
    EXPECT_FALSE(series.Series[0].Binary);
    EXPECT_EQ(series.Series[0].Points.front(), (TSeriesPoint{Start, 0}));
    EXPECT_EQ(series.Series[0].Points.back(), (TSeriesPoint{Start + 8000, 8}));
}

// A node's newest rows among many sensors, times shared and out of storing order: exactly the
// newest by time and then by storing order, oldest first, whatever the limit.
TEST_F(HistoryTest, ANodesNewestRowsAreTheNewestOfAllItsSensors) {
    const std::string file = PathOf("Zarnet-history.db");
    auto store = OpenStore(file);
    for (int i = 0; i < 300; ++i) {
        // 37 is odd, so the first 256 rows reach all 256 sensors once and the other 44 go round
        // again.
        const auto sensor = static_cast<uint8_t>(i * 37 % 256);
        // The 300 rows share 50 times, six rows to a time, and jump about: i = 0, 1, 2, 3 gives
        // offsets 0, 19, 38, 7.
        store->Append(Reading(Start + (i * 7919) % 50, 3, sensor, std::to_string(i)));
        // Most of node 4's rows are newer than node 3's last offset of 49, so a query that forgot
        // the node would return them.
        store->Append(Reading(Start + i, 4, sensor, "other node"));
    }
    store->WaitUntilIdle();
    // By time, then in storing order.
    THistoryFilter node;
    node.Node = 3;
    // The expected answers are cut from the end of this full read, which takes a different path
    // from ReadNewestRows.
    const std::vector<THistoryRow> byAge = ReadAll(file, node);
    // 0 asks for nothing and 1000 for more than there is. 7 takes the six rows at offset 49 and
    // then one of the six at offset 48, which must be the one stored last.
    for (const int limit : {0, 1, 7, 299, 300, 1000}) {
        QObject receiver;
        std::vector<THistoryRow> newest;
        store->ReadNewestRows(3, limit, &receiver,
                              [&newest](std::vector<THistoryRow> rows, std::string error) {
                                  EXPECT_EQ(error, "");
                                  newest = std::move(rows);
                              });
        store->WaitUntilIdle();
        const auto kept = std::min<size_t>(static_cast<size_t>(limit), byAge.size());
        EXPECT_EQ(newest,
                  std::vector<THistoryRow>(byAge.end() - static_cast<std::ptrdiff_t>(kept), byAge.end()))
            << "limit " << limit;
    }
}

TEST_F(HistoryTest, ASeriesKeepsItsTypesApartAndKnowsWhenItIsBinary) {
    auto store = OpenStore(PathOf("Zarnet-history.db"));
    for (int i = 0; i < 6; ++i) {
        // Three types share one sensor and the same times: type 16 is just 0 and 1, type 0 has
        // decimals, and type 47 holds text, which has no number and so yields no series.
        store->Append(Reading(Start + i, 4, 1, i % 2 ? "1" : "0", 1, 16));
        store->Append(Reading(Start + i, 4, 1, "21." + std::to_string(i), 1, 0));
        store->Append(Reading(Start + i, 4, 1, "text", 1, 47));
    }
    THistorySeriesResult result;
    QObject receiver;
    // The start is included and the end is not, so the rows for i = 2, 3 and 4 remain, with the
    // values 0, 1, 0 for type 16.
    store->ReadSeries(4, 1, Start + 2, Start + 5, 100, &receiver,
                      [&result](THistorySeriesResult r) { result = std::move(r); });
    store->WaitUntilIdle();
    ASSERT_EQ(result.Series.size(), 2u);
    EXPECT_EQ(result.Series[0].Key.Type, 0);
    EXPECT_FALSE(result.Series[0].Binary);
    EXPECT_EQ(result.Series[1].Key.Type, 16);
    EXPECT_TRUE(result.Series[1].Binary);
    EXPECT_EQ(result.Series[1].Points,
              (std::vector<TSeriesPoint>{{Start + 2, 0}, {Start + 3, 1}, {Start + 4, 0}}));
}

TEST_F(HistoryTest, ALongSeriesReadInSharesHasTheEnvelopeOfEveryReading) {
    auto store = OpenStore(PathOf("Zarnet-history.db"));
    std::vector<TSeriesPoint> points;
    for (int64_t i = 0; i < 30'000; ++i) {
        // The values run through the whole numbers 0 to 999 in a scattered order, so the extremes
        // of a column can sit anywhere in it.
        points.push_back({Start + i * 7, static_cast<double>((i * 7919) % 1000)});
        store->Append(Reading(points.back().Time, 2, 3, std::to_string(points.back().Value)));
        // A second sensor at the same times doubles the rows the read has to tell apart.
        store->Append(Reading(points.back().Time, 2, 4, "0"));
    }
    // One past the last reading, as the end is exclusive; Envelope would index beyond its last
    // column for a point at the end itself.
    const int64_t to = points.back().Time + 1;
    // The span of 209994 ms makes columns of about 210.6 ms, some 30 readings each, with edges
    // that fall between whole milliseconds.
    constexpr int columns = 997;
    THistorySeriesResult result;
    QObject receiver;
    store->ReadSeries(2, 3, Start, to, columns, &receiver,
                      [&result](THistorySeriesResult r) { result = std::move(r); });
    store->WaitUntilIdle();
    ASSERT_EQ(result.Series.size(), 1u);
    const THistorySeries& series = result.Series[0];
    // Count is the number of readings behind the series, not of the points left after thinning.
    EXPECT_EQ(series.Count, 30'000);
    // Allows four points a column, twice what a single ThinSeries pass may keep.
    EXPECT_LE(series.Points.size(), 4u * columns);
    EXPECT_TRUE(std::is_sorted(series.Points.begin(), series.Points.end(),
                               [](const TSeriesPoint& a, const TSeriesPoint& b) { return a.Time < b.Time; }));
    EXPECT_EQ(Envelope(series.Points, Start, to, columns), Envelope(points, Start, to, columns));
}

TEST_F(HistoryTest, AnAnswerForAReceiverThatIsGoneIsDropped) {
    auto store = OpenStore(PathOf("Zarnet-history.db"));
    bool answered = false;
    {
        // The receiver dies at the end of this scope with the query possibly already run; its
        // callback must not be called even then.
        QObject receiver;
        store->ReadNewestRows(1, 10, &receiver, [&answered](auto, auto) { answered = true; });
    }
    store->WaitUntilIdle();
    EXPECT_FALSE(answered);
}

TEST_F(HistoryTest, AnOlderFileIsUpgradedOnceAndItsRowsTakeTheNetworksName) {
    const std::string file = PathOf("Zarnet-history.db");
    const std::vector<THistoryRow> old = {Reading(Start, 1, 0, "21.5"),
                                          Reading(Start + 1, 1, 255, "87", 3, 0)};
    WriteFirstVersionFile(file, old);
    // Read as it is, before the program has seen it.
    EXPECT_EQ(ReadAll(file), old);
    // The same file, now opened under a network name, which the rows written by the first version
    // don't carry.
    THistoryTarget demo = SQLiteHistory(file);
    demo.Network = "Demo";
    {
        auto store = OpenStore(demo);
        store->Append(Reading(Start + 2, 1, 0, "22"));
    }
    EXPECT_EQ(Lines,
              std::vector<std::string>{"INFO History database " + file +
                                       ": upgraded to schema version 2; its 2 rows belong to the network "
                                       "\"Demo\""});
    // Opens and closes the file once more. Lines gathers the log of all stores in this test, so a
    // second upgrade would add a second line.
    OpenStore(demo);
    EXPECT_EQ(Lines.size(), 1u); // once
    THistoryFilter network;
    network.Network = "Demo";
    // The two upgraded rows and the one appended after them.
    EXPECT_EQ(ReadAll(file, network).size(), 3u);
    network.Network = "Zarnet";
    EXPECT_EQ(ReadAll(file, network).size(), 0u);
    // Its charts read the upgraded rows.
    auto store = OpenStore(demo);
    QObject receiver;
    THistorySeriesResult series;
    store->ReadSeries(1, 0, std::nullopt, std::nullopt, 10, &receiver,
                      [&series](THistorySeriesResult result) { series = std::move(result); });
    store->WaitUntilIdle();
    ASSERT_EQ(series.Series.size(), 1u);
    // Sensor 0 has one upgraded row and one new row; the other upgraded row belongs to sensor 255.
    EXPECT_EQ(series.Series[0].Count, 2);
}

TEST_F(HistoryTest, RowsHeldBeforeOpenAreWrittenAfterIt) {
    const std::string file = PathOf("Zarnet-history.db");
    {
        THistoryStore store;
        // Comes before the first Append, since at that point there is no open file to write the
        // row to.
        store.HoldRows();
        store.Append(Reading(Start, 1, 0, "early"));
        store.Open(file, 0);
        store.Append(Reading(Start + 1, 1, 0, "later"));
    }
    const std::vector<THistoryRow> rows = ReadAll(file);
    // Both rows must be there, the held one first.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Payload, "early");
}

} // namespace
