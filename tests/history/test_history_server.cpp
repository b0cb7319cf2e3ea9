// The history on a real PostgreSQL server.
#include "uGarbagePort.h"
#include "uHistoryFixture.h"
#include "uPostgresServer.h"
#include "uRunUntil.h"

#include <gmock/gmock.h>
#include <regex>

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

namespace {

// Upper limit for LinesReach, 60 seconds in milliseconds.
constexpr int WaitMs = 60000;

// A server with the database "zarnet" of the user "writer", who may make its tables.
class HistoryServerTest : public HistoryTest {
public:
    // GTEST_SKIP and the ASSERT macros return from here and keep the test body from running, so a
    // body can count on a running server with its database.
    void SetUp() override {
        if (const QString missing = TPostgresServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(Server.Start()) << Server.Log().toStdString();
        ASSERT_TRUE(Server.AddDatabaseOfOwner("zarnet", "writer", "writer-secret"))
            << Server.LastSqlError().toStdString();
    }

    // Call it once the server runs, for the port is read here. The database name is left at its
    // default, which the refusal lines show to be zarnet.
    THistoryTarget Target(const std::string& network = "Zarnet", const std::string& user = "writer",
                          const std::string& password = "writer-secret") const {
        THistoryTarget target;
        target.Driver = THistoryDriver::PostgreSQL;
        target.Server.Host = "127.0.0.1";
        target.Server.Port = Server.Port();
        target.Server.User = user;
        target.Password = password;
        target.Network = network;
        return target;
    }
    // Public, like Target, for the Prepare functions of the refusal cases, which are not members.
    TPostgresServer Server;

protected:
    std::string ServerText() const { return "127.0.0.1:" + std::to_string(Server.Port()); }
    // A failed statement is recorded but does not end the test. Results come back as text: a count
    // as "10", a true as "t".
    std::string Query(const QString& sql) {
        QString output;
        EXPECT_TRUE(Server.Sql(sql, QStringLiteral("zarnet"), &output))
            << Server.LastSqlError().toStdString();
        return output.toStdString();
    }
    // Waits for the store's line count to reach count, with the event loop running.
    bool LinesReach(size_t count) {
        return RunUntil([&] { return Lines.size() >= count; }, WaitMs);
    }
};

TEST_F(HistoryServerTest, TheSchemaIsMadeOnceAndEveryByteComesBack) {
    const std::vector<THistoryRow> rows = EveryField();
    {
        // The inner block ends the store's life before the second writer opens, so both the schema
        // and the rows are there to be found.
        auto store = OpenStore(Target());
        for (const THistoryRow& row : rows)
            store->Append(row);
    }
    // A second writer finds the schema and adds to it.
    OpenStore(Target())->Append(Reading(Start + 5000, 1, 0, "second"));
    EXPECT_EQ(Lines, std::vector<std::string>{});
    std::vector<THistoryRow> stored = ReadAll(Target());
    ASSERT_EQ(stored.size(), rows.size() + 1);
    EXPECT_EQ(stored.back().Payload, "second");
    stored.pop_back();
    EXPECT_EQ(stored, rows);
    EXPECT_EQ(Query("SELECT version FROM schema_version"), "2");
    // The payload "second" is no number and leaves value NULL, so the count stays at ten.
    EXPECT_EQ(Query("SELECT count(*) FROM telegrams WHERE value IS NOT NULL"), "10"); // payloads "0".."9"
}

// Two controllers on one database: each reads and clears only its own network's rows.
TEST_F(HistoryServerTest, TwoNetworksShareADatabaseAndKeepApart) {
    // Demo keeps 30 days, while Lab is given no limit. Of the rows 40 days old Demo's must go and
    // Lab's stay, which leaves 5 and 6, together 11.
    auto demo = OpenStore(Target("Demo"), 30);
    auto lab = OpenStore(Target("Lab"));
    const int64_t now = UtcMillisecondsNow();
    for (int i = 0; i < 5; ++i) {
        demo->Append(Reading(now - 1000 + i, 1, 0, std::to_string(i)));
        lab->Append(Reading(now - 1000 + i, 1, 0, std::to_string(10 + i)));
    }
    lab->Append(Reading(now - 40 * MillisecondsPerDay, 1, 0, "old in Lab"));
    demo->Append(Reading(now - 40 * MillisecondsPerDay, 1, 0, "old in Demo"));
    // Lab's old row has to be in the database before Demo clears, or a clean-up that ignored the
    // network would go unseen.
    lab->WaitUntilIdle();
    demo->DeleteExpiredRows();
    QObject receiver;
    std::vector<THistoryRow> newest;
    demo->ReadNewestRows(1, 10, &receiver, [&](std::vector<THistoryRow> rows, const std::string& error) {
        EXPECT_EQ(error, "");
        newest = std::move(rows);
    });
    THistorySeriesResult series;
    demo->ReadSeries(1, 0, std::nullopt, std::nullopt, 100, &receiver,
                     [&](THistorySeriesResult result) { series = std::move(result); });
    // The callbacks write to local variables by reference; both answers are in once this returns.
    demo->WaitUntilIdle();

    ASSERT_EQ(newest.size(), 5u);
    EXPECT_EQ(newest.front().Payload, "0");
    ASSERT_EQ(series.Series.size(), 1u);
    EXPECT_EQ(series.Series[0].Count, 5);
    THistoryFilter lab_only;
    lab_only.Network = "Lab";
    EXPECT_EQ(ReadAll(Target(), lab_only).size(), 6u); // its old row stays: Lab keeps every row
    EXPECT_EQ(ReadAll(Target()).size(), 11u);
    EXPECT_EQ(Lines, std::vector<std::string>{});
}

TEST_F(HistoryServerTest, RowsWaitWhileTheServerIsAwayAndAllArriveAfter) {
    auto store = OpenStore(Target(), 30);
    const int64_t now = UtcMillisecondsNow();
    store->Append(Reading(now, 1, 0, "before"));
    // The row "before" is stored by now, so the rows counted as waiting are those appended after
    // Stop.
    store->WaitUntilIdle();
    Server.Stop();
    for (int i = 0; i < 500; ++i)
        store->Append(Reading(now + 1 + i, 1, 0, std::to_string(i)));
    // Idle here means that the writer has tried, not that the rows are stored: 500 still wait.
    store->WaitUntilIdle();
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_THAT(Lines[0], MatchesRegex("ERROR History server " + ServerText() +
                                       " unreachable: .+ \\(500 rows waiting\\)"));
    // More than one turn of the writer takes.
    for (int i = 501; i <= 5001; ++i)
        store->Append(Reading(now + i, 1, 0, "while away"));
    // The hour's clean-up waits for the next hour.
    store->DeleteExpiredRows();
    store->WaitUntilIdle();
    // The outage is told once, whatever is appended or asked for meanwhile.
    EXPECT_EQ(Lines.size(), 1u);
    ASSERT_TRUE(Server.Start()) << Server.Log().toStdString();

    ASSERT_TRUE(LinesReach(2));
    EXPECT_EQ(Lines[1], "INFO History server back: 5001 rows written");
    EXPECT_EQ(ReadAll(Target()).size(), 5002u);
    EXPECT_TRUE(store->Active());
}

class HistoryServerAway : public HistoryServerTest, public testing::WithParamInterface<TQueueFull> {};

// A caller that waits for room waits for the writer, never for a server that is away.
TEST_P(HistoryServerAway, PastTheBoundTheOldestRowsGoAndAreCounted) {
    auto store = OpenStore(Target(), 0, THistoryDatabase::DefaultBusyTimeoutMs, 100, GetParam());
    store->WaitUntilIdle();
    Server.Stop();
    // 150 rows against a bound of 100: payloads 0 to 49 go, 50 to 149 arrive. Both ways of
    // handling a full queue must give this result.
    for (int i = 0; i < 150; ++i)
        store->Append(Reading(Start + i, 1, 0, std::to_string(i)));
    store->WaitUntilIdle();
    ASSERT_TRUE(Server.Start()) << Server.Log().toStdString();

    ASSERT_TRUE(LinesReach(3));
    // The dropped rows are told in one line, between the loss of the server and its return, not
    // row by row.
    EXPECT_THAT(Lines,
                ElementsAre(MatchesRegex("ERROR History server .+ unreachable: .+"),
                            "ERROR History queue full: the oldest 50 rows were dropped (at most 100 wait)",
                            "INFO History server back: 100 rows written"));
    const std::vector<THistoryRow> rows = ReadAll(Target());
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().Payload, "50");
    EXPECT_EQ(rows.back().Payload, "149");
}

INSTANTIATE_TEST_SUITE_P(WhenFull, HistoryServerAway,
                         testing::Values(TQueueFull::DropOldest, TQueueFull::Wait),
                         [](const testing::TestParamInfo<TQueueFull>& info) {
                             return info.param == TQueueFull::Wait ? "Wait" : "DropOldest";
                         });

// A store that starts before its server waits for it.
TEST_F(HistoryServerTest, AServerThatIsNotUpYetIsWaitedFor) {
    // Stopped after SetUp has made the database, so the store finds it ready once the server is up
    // again.
    Server.Stop();
    auto store = OpenStore(Target());
    store->Append(Reading(Start, 1, 0, "early"));
    store->WaitUntilIdle();
    ASSERT_EQ(Lines.size(), 1u);
    // The line tells of the attempt made on opening, with no row queued yet; "early" is counted
    // when the server is back.
    EXPECT_THAT(Lines[0], MatchesRegex("ERROR History server " + ServerText() +
                                       " unreachable: .+ failed: Connection refused \\(0 rows waiting\\)"));
    ASSERT_TRUE(Server.Start());
    ASSERT_TRUE(LinesReach(2));
    EXPECT_EQ(Lines[1], "INFO History server back: 1 rows written");
}

struct TRefusalCase {
    const char* Name;
    // Readies the server; returns the target the store opens.
    std::function<THistoryTarget(HistoryServerTest&)> Prepare;
    const char* Line; // a regular expression
    bool StaysOn;     // the store keeps trying
};

void PrintTo(const TRefusalCase& value, std::ostream* out) {
    *out << value.Name;
}

class HistoryRefusal : public HistoryServerTest, public testing::WithParamInterface<TRefusalCase> {};

// One line each, and the caller's thread never waits on the server.
TEST_P(HistoryRefusal, GivesOneErrorLine) {
    const THistoryTarget target = GetParam().Prepare(*this);
    auto store = OpenStore(target);
    store->Append(Reading(Start, 1, 0, "1"));
    store->WaitUntilIdle();
    EXPECT_EQ(store->Active(), GetParam().StaysOn);
    ASSERT_EQ(Lines.size(), 1u);
    // Taken from the target and not from Server, as a case may point to another port. It is known
    // at run time alone, so the expected lines carry the word PORT in its place.
    const std::string port = std::to_string(target.Server.Port);
    // MatchesRegex wants the whole line to match, so extra text at either end fails too.
    EXPECT_THAT(Lines[0], MatchesRegex(std::regex_replace(GetParam().Line, std::regex("PORT"), port)));
}

// What the server itself refuses turns the history off; a port that answers with something else
// counts as unreachable and is tried again.
INSTANTIATE_TEST_SUITE_P(
    Servers, HistoryRefusal,
    testing::Values(
        TRefusalCase{
            "AWrongPassword", [](HistoryServerTest& t) { return t.Target("Zarnet", "writer", "wrong"); },
            "ERROR Could not use the history database postgresql://writer@127.0.0.1:PORT/zarnet: .*password "
            "authentication failed for user \"writer\"; history is off",
            false},
        TRefusalCase{
            "NoRightToMakeTables",
            [](HistoryServerTest& t) {
                t.Server.Sql("CREATE ROLE reader LOGIN PASSWORD 'r'");
                return t.Target("Zarnet", "reader", "r");
            },
            "ERROR Could not use the history database postgresql://reader@127.0.0.1:PORT/zarnet: the user "
            "\"reader\" may not make tables in the schema \"public\": it lacks the right CREATE there; "
            "history is off",
            false},
        TRefusalCase{
            "NoRightToWrite",
            [](HistoryServerTest& t) {
                // The temporary store is finished by the end of this statement, so the tables
                // exist when GRANT names them.
                THistoryStore().Open(t.Target(), 0); // the owner makes the tables
                t.Server.Sql("CREATE ROLE reader LOGIN PASSWORD 'r'");
                // Roles belong to the whole server, tables to one database, which is why this
                // statement names zarnet and the one before does not.
                t.Server.Sql("GRANT SELECT ON telegrams, schema_version TO reader", QStringLiteral("zarnet"));
                return t.Target("Zarnet", "reader", "r");
            },
            "ERROR Could not use the history database postgresql://reader@127.0.0.1:PORT/zarnet: the user "
            "\"reader\" lacks the right INSERT on the table telegrams; history is off",
            false},
        TRefusalCase{"NoSuchDatabase",
                     [](HistoryServerTest& t) {
                         THistoryTarget target = t.Target();
                         target.Server.Database = "elsewhere";
                         return target;
                     },
                     "ERROR Could not use the history database postgresql://writer@127.0.0.1:PORT/elsewhere: "
                     ".*database \"elsewhere\" does not exist; history is off",
                     false},
        // Something else on the port: tried again later, as a server that is not up.
        TRefusalCase{"NotAPostgreSQLServer",
                     [](HistoryServerTest& t) {
                         // Static, as the store connects after this function has returned; a local
                         // object would be gone by then.
                         static TGarbagePort garbage;
                         THistoryTarget target = t.Target();
                         target.Server.Port = garbage.Port();
                         return target;
                     },
                     "ERROR History server 127.0.0.1:PORT unreachable: .*received invalid response to SSL "
                     "negotiation: H.* \\(0 rows waiting\\)",
                     true}),
    [](const auto& info) { return std::string(info.param.Name); });

// What "Test connection" says, without changing the database.
TEST_F(HistoryServerTest, AProbeSaysWhatItFinds) {
    // Shared by the two answers that get as far as logging in; the wrong password below does not.
    const std::string answers = "PostgreSQL 1[0-9.]+, user \"writer\": ";
    EXPECT_THAT(
        ProbeHistory(Target()),
        MatchesRegex(answers + "no history yet; it is made in the schema \"public\" at the next start"));
    // to_regclass gives NULL for a table that does not exist, so the probe has made none.
    EXPECT_EQ(Query("SELECT to_regclass('telegrams') IS NULL"), "t");
    // Makes the schema and closes at once, which is what the second probe then finds.
    OpenStore(Target());
    EXPECT_THAT(ProbeHistory(Target()),
                MatchesRegex(answers + "a history of schema version 2, which it may write"));
    EXPECT_THAT(ProbeHistory(Target("Zarnet", "writer", "wrong")),
                MatchesRegex("Cannot use it: .*password authentication failed for user \"writer\""));
}

// Charts, Filter Node's earlier rows, the export and Auto ID's node IDs read a server as they read a
// file.
TEST_F(HistoryServerTest, QueriesAnswerAsTheFileDoes) {
    const std::string file = PathOf("Zarnet-history.db");
    auto server = OpenStore(Target());
    auto local = OpenStore(file);
    for (int i = 0; i < 3000; ++i) {
        // 7919 has no factor in common with 2000, so the times jump about (offsets 0, 1919, 1838)
        // and reach all 2000 offsets; rows 2000 apart share a time but differ in the third
        // argument. Server and file must therefore agree even on the order of rows with equal
        // times. The last argument alternates, which gives the two series expected below.
        const THistoryRow row = Reading(Start + (i * 7919) % 2000, 3, static_cast<uint8_t>(i * 37 % 7),
                                        std::to_string((i * 13) % 100), 1, static_cast<uint8_t>(i % 2));
        server->Append(row);
        local->Append(row);
    }
    // 0 and 255 are stored but must be left out of the node IDs, while 7, 200 and 254 appear.
    // These rows lie at Start + 5000, past the second query's Start + 4000; node 3 ends at Start +
    // 1999, so recent lacks it.
    for (const uint8_t node : {0, 7, 200, 254, 255}) {
        server->Append(Reading(Start + 5000, node, 0, "1"));
        local->Append(Reading(Start + 5000, node, 0, "1"));
    }
    QObject receiver;
    for (THistoryStore* store : {server.get(), local.get()}) {
        std::vector<uint8_t> all, recent;
        store->ReadNodeIDs(std::nullopt, &receiver, [&all](std::vector<uint8_t> ids, std::string error) {
            EXPECT_EQ(error, "");
            all = std::move(ids);
        });
        store->ReadNodeIDs(Start + 4000, &receiver,
                           [&recent](std::vector<uint8_t> ids, std::string) { recent = std::move(ids); });
        store->WaitUntilIdle();
        EXPECT_EQ(all, (std::vector<uint8_t>{3, 7, 200, 254}));
        EXPECT_EQ(recent, (std::vector<uint8_t>{7, 200, 254}));
    }
    // Queued here and not waited for at once; WaitUntilIdle in the loop below lets both exports
    // finish before the files are compared.
    for (THistoryStore* store : {server.get(), local.get()})
        store->ExportReadings({{3, 0}, {3, 5}}, Start, Start + 2000,
                              PathOf(store == local.get() ? "f.csv" : "s.csv"), &receiver,
                              [](const std::string& error) { EXPECT_EQ(error, ""); });
    // One row, a part of node 3's 3000 rows, and more than there are.
    for (const int limit : {1, 499, 5000}) {
        std::vector<THistoryRow> answers[2];
        THistorySeriesResult series[2];
        for (int i = 0; i < 2; ++i) {
            // Index 0 holds the server's answers, 1 the file's.
            THistoryStore& store = i ? *local : *server;
            store.ReadNewestRows(
                3, limit, &receiver,
                [&answers, i](std::vector<THistoryRow> rows, std::string) { answers[i] = std::move(rows); });
            store.ReadSeries(3, 5, std::nullopt, std::nullopt, limit, &receiver,
                             [&series, i](THistorySeriesResult result) { series[i] = std::move(result); });
            store.WaitUntilIdle();
        }
        EXPECT_EQ(answers[0], answers[1]) << "limit " << limit;
        ASSERT_EQ(series[0].Series.size(), 2u);
        ASSERT_EQ(series[1].Series.size(), 2u);
        for (size_t s = 0; s < 2; ++s) {
            EXPECT_EQ(series[0].Series[s].Count, series[1].Series[s].Count);
            // Points are compared through Envelope for the given limit, whereas the counts must
            // match exactly.
            EXPECT_EQ(Envelope(series[0].Series[s].Points, series[0].From, series[0].To, limit),
                      Envelope(series[1].Series[s].Points, series[1].From, series[1].To, limit));
        }
    }
    EXPECT_EQ(Bytes(PathOf("s.csv")), Bytes(PathOf("f.csv")));
    // Two empty files would be equal as well.
    EXPECT_FALSE(Bytes(PathOf("s.csv")).isEmpty());
    EXPECT_EQ(Lines, std::vector<std::string>{});
}

} // namespace
