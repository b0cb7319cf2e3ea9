#include "../history/uFirstVersionFile.h"
#include "history/uHistoryStore.h"
#include "uPostgresServer.h"
#include "uZarnetRun.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

constexpr int64_t Noon = 1767268800000; // 2026-01-01T12:00:00Z

// A history as the window leaves it; stored out of time order on purpose.
void WriteHistory(const THistoryTarget& target) {
    THistoryStore store;
    store.Open(target, 0);
    store.Append({Noon + 2000, THistoryDirection::Received, 1, 0, 1, false, 0, "21.7"});
    store.Append({Noon, THistoryDirection::Received, 1, 0, 1, false, 0, "21.5"});
    store.Append({Noon + 1000, THistoryDirection::Sent, 3, 1, 1, true, 2, "1"});
    store.Append({Noon + 1000, THistoryDirection::Received, 1, 1, 1, false, 1, "64.2"});
    store.Append(
        {Noon + 3600000, THistoryDirection::Received, 3, 255, 3, false, 0, std::string("a,\"b\"\x01\xff")});
}

class HistoryTool : public testing::Test {
protected:
    void SetUp() override { WriteHistory(SQLiteHistory(File)); }
    std::string PathOf(const char* name) const { return QDir(Dir.path()).filePath(name).toStdString(); }

    QTemporaryDir Dir;
    const std::string File = PathOf("Zarnet-history.db");
};

struct TListCase {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::string> Lines;
};

void PrintTo(const TListCase& value, std::ostream* out) {
    *out << value.Name;
}

class HistoryListing : public HistoryTool, public testing::WithParamInterface<TListCase> {};

TEST_P(HistoryListing, PrintsTheStoredRowsOldestFirst) {
    std::vector<std::string> args = {"history", File};
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const TRun run = Zarnet(args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_THAT(run.Lines, ElementsAreArray(GetParam().Lines));
}

const char* const Header = "Time,Direction,Node,Sensor,Command,Ack,Type,Payload\r";

INSTANTIATE_TEST_SUITE_P(
    Options, HistoryListing,
    testing::Values(
        TListCase{"EverythingAsCsv",
                  {},
                  {Header, "2026-01-01T12:00:00.000Z,RX,1,0,1,0,0,21.5\r",
                   "2026-01-01T12:00:01.000Z,TX,3,1,1,1,2,1\r",
                   "2026-01-01T12:00:01.000Z,RX,1,1,1,0,1,64.2\r",
                   "2026-01-01T12:00:02.000Z,RX,1,0,1,0,0,21.7\r",
                   "2026-01-01T13:00:00.000Z,RX,3,255,3,0,0,\"a,\"\"b\"\"\\x01\\xFF\"\r"}},
        TListCase{"OneSensor",
                  {"--node", "1", "--sensor=0", "--csv"},
                  {Header, "2026-01-01T12:00:00.000Z,RX,1,0,1,0,0,21.5\r",
                   "2026-01-01T12:00:02.000Z,RX,1,0,1,0,0,21.7\r"}},
        TListCase{"SinceIsInUntilIsOut",
                  {"--since", "2026-01-01T12:00:01Z", "--until", "2026-01-01T12:00:02"},
                  {Header, "2026-01-01T12:00:01.000Z,TX,3,1,1,1,2,1\r",
                   "2026-01-01T12:00:01.000Z,RX,1,1,1,0,1,64.2\r"}},
        TListCase{
            "JsonLinesKeepTheBytes",
            {"--json", "--node", "3"},
            {R"({"Time":"2026-01-01T12:00:01.000Z","Direction":"TX","Node":3,"Sensor":1,"Command":1,"Ack":true,"Type":2,"Payload":"1"})",
             R"({"Time":"2026-01-01T13:00:00.000Z","Direction":"RX","Node":3,"Sensor":255,"Command":3,"Ack":false,"Type":0,"Payload":"a,\"b\"\u0001)"
             "\xc3\xbf"
             R"("})"}},
        TListCase{"NothingInTheRange", {"--since", "2027-01-01"}, {Header}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TRefusalCase {
    const char* Name;
    std::vector<std::string> Args; // "FILE" stands for the history file
    const char* Message;
};

void PrintTo(const TRefusalCase& value, std::ostream* out) {
    *out << value.Name;
}

class HistoryRefusals : public HistoryTool, public testing::WithParamInterface<TRefusalCase> {};

TEST_P(HistoryRefusals, EndWithAMessageAndStatusTwo) {
    QFile text(QString::fromStdString(PathOf("notes.db")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database at all");
    text.close();
    std::vector<std::string> args = {"history"};
    for (const std::string& arg : GetParam().Args)
        args.push_back(arg == "FILE" ? File : arg == "NOTES" ? PathOf("notes.db") : arg);
    const TRun run = Zarnet(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_THAT(run.Err, HasSubstr(GetParam().Message));
    EXPECT_TRUE(run.Lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HistoryRefusals,
    testing::Values(
        TRefusalCase{"NodeOutOfRange",
                     {"FILE", "--node", "300"},
                     "--node: node ID must be a number 0..255, not \"300\""},
        TRefusalCase{"SensorMissingItsValue", {"FILE", "--sensor"}, "--sensor needs a value S"},
        TRefusalCase{"TimeInWords", {"FILE", "--since", "yesterday"}, "--since: expected YYYY-MM-DD"},
        TRefusalCase{"BothFormats", {"FILE", "--csv", "--json"}, "--json: give either --csv or --json"},
        TRefusalCase{"UnknownOption", {"FILE", "--tail"}, "unknown option '--tail'"},
        TRefusalCase{"NoFile", {"--csv"}, "no history file given"},
        TRefusalCase{"TwoFiles", {"FILE", "FILE"}, ": one history file at most"},
        TRefusalCase{"NotADatabase", {"NOTES"}, "notes.db: file is not a database"},
        TRefusalCase{"NoSuchFile", {"missing.db"}, "cannot read missing.db: there is no such file"},
        TRefusalCase{"APasswordInTheAddress",
                     {"postgresql://writer:secret@127.0.0.1/zarnet"},
                     "a password does not belong in the address"},
        TRefusalCase{"AnUnknownParameter",
                     {"postgresql://writer@127.0.0.1/zarnet?options=-c%20x"},
                     "unknown parameter \"options\""},
        TRefusalCase{"NoServerThere",
                     {"postgresql://writer@127.0.0.1:1/zarnet"},
                     "cannot read postgresql://writer@127.0.0.1:1/zarnet: connection to server at"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A server with the database zarnet of the user writer, whose password is in PGPASSFILE.
class HistoryToolOnAServer : public HistoryTool {
protected:
    void SetUp() override {
        if (const QString missing = TPostgresServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        HistoryTool::SetUp();
        ASSERT_TRUE(Server.Start()) << Server.Log().toStdString();
        ASSERT_TRUE(Server.AddDatabaseOfOwner("zarnet", "writer", "pass:word"))
            << Server.LastSqlError().toStdString();
        const QString passwords = QString::fromStdString(PathOf("pgpass"));
        QFile pgpass(passwords);
        ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
        pgpass.write(QStringLiteral("127.0.0.1:%1:zarnet:writer:pass\\:word\n").arg(Server.Port()).toUtf8());
        pgpass.close();
        pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", passwords.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("PGPASSFILE"); }

    THistoryTarget Target(const std::string& network) const {
        THistoryTarget target;
        target.Driver = THistoryDriver::PostgreSQL;
        target.Server.Host = "127.0.0.1";
        target.Server.Port = Server.Port();
        target.Server.User = "writer";
        target.Network = network;
        return target;
    }
    std::string Uri() const {
        return "postgresql://writer@127.0.0.1:" + std::to_string(Server.Port()) + "/zarnet";
    }

    TPostgresServer Server;
};

// The same rows on a server, beside another network's.
TEST_F(HistoryToolOnAServer, PrintsTheSameFromAServerAsFromTheFile) {
    WriteHistory(Target("Demo"));
    THistoryStore lab;
    lab.Open(Target("Lab"), 0);
    lab.Append({Noon, THistoryDirection::Received, 7, 0, 1, false, 0, "Lab's"});
    lab.WaitUntilIdle();

    for (const char* format : {"--csv", "--json"}) {
        const TRun fromFile = Zarnet({"history", File, format});
        const TRun fromServer = Zarnet({"history", Uri(), "--network", "Demo", format});
        EXPECT_EQ(fromServer.Status, 0) << fromServer.Err;
        EXPECT_EQ(fromServer.Lines, fromFile.Lines) << format;
        EXPECT_EQ(fromServer.Lines.size(), 6u - (format[2] == 'j'));
    }
    EXPECT_EQ(Zarnet({"history", Uri()}).Lines.size(), 7u); // every network's
}

// One capture replayed into a file and onto the server, beside rows of another network.
TEST_F(HistoryToolOnAServer, AReplayStoresTheSameRowsOnAServerAsInAFile) {
    WriteHistory(Target("Zarnet"));
    const std::string file = PathOf("replay.db");
    const std::string capture = ZARNET_TEST_DATA_DIR "/sample-capture.txt";
    for (const std::string& history : {file, Uri()}) {
        const TRun replay = Zarnet({"replay", "--quiet", "--now", "2026-01-01T12:00:00", "--history", history,
                                    "--network", "Replay", capture});
        ASSERT_EQ(replay.Status, 0) << replay.Err;
    }
    for (const char* format : {"--csv", "--json"}) {
        const TRun fromFile = Zarnet({"history", file, format});
        const TRun fromServer = Zarnet({"history", Uri(), "--network", "Replay", format});
        EXPECT_EQ(fromServer.Status, 0) << fromServer.Err;
        EXPECT_EQ(fromServer.Lines, fromFile.Lines) << format;
        EXPECT_GT(fromFile.Lines.size(), 20u) << format;
    }
    EXPECT_EQ(Zarnet({"history", file, "--network", "Replay"}).Lines, Zarnet({"history", file}).Lines);
}

TEST_F(HistoryTool, AReplayStoresWhatItDecodesAndASecondAddsToIt) {
    const std::string file = PathOf("replay.db");
    const std::vector<std::string> replay = {"replay",    "--quiet", "--now", "2026-01-01T12:00:00",
                                             "--history", file};
    const std::string capture = "0;0;3;0;14;Gateway startup complete.\n1;0;1;0;0;21.5\n1;255;3;0;3;\n";
    ASSERT_EQ(Zarnet(replay, capture).Status, 0);
    const TRun first = Zarnet({"history", file});
    EXPECT_THAT(
        first.Lines,
        ElementsAreArray({Header, "2026-01-01T12:00:00.000Z,RX,0,0,3,0,14,Gateway startup complete.\r",
                          "2026-01-01T12:00:00.000Z,RX,1,0,1,0,0,21.5\r",
                          "2026-01-01T12:00:00.000Z,RX,1,255,3,0,3,\r",
                          "2026-01-01T12:00:00.000Z,TX,1,255,3,0,4,2\r"}));
    ASSERT_EQ(Zarnet(replay, capture).Status, 0);
    EXPECT_EQ(Zarnet({"history", file}).Lines.size(), 9u);
}

// The decoder runs far ahead of the writer; with a queue of a few rows it waits, and loses none.
TEST_F(HistoryTool, AReplayWaitsForTheWriterAndKeepsEveryRow) {
    constexpr int Lines = 1'000'000;
    std::string capture;
    for (int i = 0; i < Lines; ++i)
        capture +=
            std::to_string(1 + i % 200) + ";" + std::to_string(i % 8) + ";1;0;0;" + std::to_string(i) + "\n";
    const std::string file = PathOf("replay.db");
    ASSERT_EQ(Zarnet({"replay", "--quiet", "--history", file, "--history-queue", "5000"}, capture).Status, 0);

    THistoryDatabase database;
    ASSERT_EQ(database.OpenForReading(file), "");
    int rows = 0;
    std::string last;
    ASSERT_EQ(database.ReadRows({},
                                [&](const THistoryRow& row) {
                                    ++rows;
                                    last = row.Payload;
                                }),
              "");
    EXPECT_EQ(rows, Lines);
    EXPECT_EQ(last, std::to_string(Lines - 1));
}

// A history that fails halfway through a quiet replay says so on standard error.
TEST_F(HistoryTool, AQuietReplayTellsAHistoryThatFailsHalfway) {
    const std::string capture = PathOf("capture.txt");
    {
        std::ofstream lines(capture);
        for (int i = 0; i < 200'000; ++i)
            lines << "1;0;1;0;0;" << i << "\n";
    }
    // The file may not grow beyond 400 KiB, as on a full disk.
    const std::string command = "sh -c \"trap '' XFSZ; ulimit -f 800; exec " +
                                std::string(ZARNET_BINARY_DIR) +
                                "/tools/zarnet/zarnet replay --quiet --history " + PathOf("small.db") + " " +
                                capture + " 2>&1 >/dev/null\"";
    const TShellRun run = RunShell(command);
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Status, 0);
    const std::string& errors = run.Output;
    EXPECT_THAT(errors, HasSubstr("{\"Error\":\"Could not use the history database"));
}

// An older file is upgraded, which is no failure, and takes the replay's rows.
TEST_F(HistoryTool, AReplayUpgradesAnOlderFileAndAddsToIt) {
    const std::string file = PathOf("old.db");
    WriteFirstVersionFile(file, {{Noon, THistoryDirection::Received, 1, 0, 1, false, 0, "21.5"}});
    const TRun run = Zarnet({"replay", "--history", file, "--network", "Desk"}, "1;0;1;0;0;22.5\n");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_THAT(run.Lines,
                Contains(HasSubstr("upgraded to schema version 2; its 1 rows belong to the network "
                                   "\\\"Desk\\\"")));
    EXPECT_EQ(Zarnet({"history", file, "--network", "Desk"}).Lines.size(), 3u);
}

TEST_F(HistoryTool, AReplayRefusesAFileThatIsNoHistory) {
    const std::string file = PathOf("capture.txt");
    QFile text(QString::fromStdString(file));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("1;0;1;0;0;21.5\n");
    text.close();
    const TRun run = Zarnet({"replay", "--history", file}, "1;0;1;0;0;21.5\n");
    EXPECT_EQ(run.Status, 2);
    EXPECT_THAT(run.Err,
                HasSubstr("Could not use the history database " + file + ": file is not a database"));
    EXPECT_EQ(text.size(), 15);
}

// Rows another program wrote into the file, with values the program itself never stores.
void WriteOddRows(const std::string& file) {
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        database.setDatabaseName(QString::fromStdString(file));
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        for (const char* values : {
                 "(300000000000000, 'RX', 999, 0, 1, 0, 0, '1', '')", // the year 11476
                 "(-70000000000000, '!TX', 1, -1, 1, 1, 2, '2', '')", // before the year 0
                 "('yesterday', 'sideways', 1, 0, 1.5, 7, 0, 42, '')",
             })
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO telegrams (time, direction, node, sensor, "
                                                  "command, ack, type, payload, network) VALUES %1")
                                       .arg(values)))
                << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// Found by writing rows with another tool: node 999 was listed as 231, a time beyond the year
// 9999 as a wrong date, and every direction but RX as TX.
TEST(HistoryToolOddRows, ValuesAreListedAsStored) {
    QTemporaryDir dir;
    const std::string file = QDir(dir.path()).filePath("other.db").toStdString();
    THistoryStore().Open(file, 0);
    WriteOddRows(file);

    EXPECT_THAT(
        Zarnet({"history", file}).Lines,
        ElementsAreArray({Header, "-70000000000000,!TX,1,-1,1,1,2,2\r", "300000000000000,RX,999,0,1,0,0,1\r",
                          "yesterday,sideways,1,0,1.5,7,0,42\r"}));
    EXPECT_THAT(
        Zarnet({"history", file, "--json"}).Lines,
        ElementsAreArray(
            {R"({"Time":-70000000000000,"Direction":"!TX","Node":1,"Sensor":-1,"Command":1,"Ack":true,"Type":2,"Payload":"2"})",
             R"({"Time":300000000000000,"Direction":"RX","Node":999,"Sensor":0,"Command":1,"Ack":false,"Type":0,"Payload":"1"})",
             R"({"Time":"yesterday","Direction":"sideways","Node":1,"Sensor":0,"Command":1.5,"Ack":7,"Type":0,"Payload":"42"})"}));
}

} // namespace
