/*
 * Puts the history store into trouble and checks what it logs, whether it stays active and what is
 * left in the file. A test opens a store through the fixture, appends rows and calls
 * WaitUntilIdle, because the rows are written in the background; then it compares Lines and the
 * stored rows. TOtherProgram spoils or locks the file over a second SQLite connection. A file that
 * cannot be opened or written turns the history off with one error line, while a full queue or a
 * deleted file leaves it running.
 */
#include "uHistoryFixture.h"
#include "uSmallDisk.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <csignal>
#include <iostream>
#include <sys/resource.h>

namespace {

// Runs statements on a connection of the test's own, as another program would.
class TOtherProgram {
public:
    explicit TOtherProgram(const std::string& file) {
        // Qt knows the connection by its name alone, so there can be one such object at a time:
        // adding a second under this name would replace the first.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        database.setDatabaseName(QString::fromStdString(file));
        EXPECT_TRUE(database.open());
    }
    ~TOtherProgram() {
        // Closing ends an open transaction and frees its locks. It works on a temporary handle
        // that is gone by the next line, since Qt wants no handle left when a connection is
        // removed.
        QSqlDatabase::database(Name).close();
        QSqlDatabase::removeDatabase(Name);
    }
    void Run(const char* statement) {
        QSqlQuery query(QSqlDatabase::database(Name));
        EXPECT_TRUE(query.exec(QString::fromLatin1(statement))) << statement;
    }

private:
    const QString Name = QStringLiteral("other");
};

struct TBadFileCase {
    const char* Name;
    // Prepares the file at the path; the path may be changed.
    std::function<void(std::string& file)> Prepare;
    // Stands between the path and "; history is off" in the error line.
    const char* Reason;
};

void PrintTo(const TBadFileCase& value, std::ostream* out) {
    *out << value.Name;
}

class BadHistoryFile : public HistoryTest, public testing::WithParamInterface<TBadFileCase> {};

TEST_P(BadHistoryFile, OneErrorLineAndTheFileStaysAsItWas) {
    std::string file = PathOf("Zarnet-history.db");
    GetParam().Prepare(file);
    // Taken after Prepare and before the store opens, so the comparison covers what the store
    // does.
    const QByteArray before = Bytes(file);
    auto store = OpenStore(file);
    EXPECT_FALSE(store->Active());
    // The store is already off; neither this call nor the clean-up may add a second line or touch
    // the file.
    store->Append({1, THistoryDirection::Received, 1, 0, 1, false, 0, "21.5"});
    store->DeleteExpiredRows();
    store->WaitUntilIdle();

    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], "ERROR Could not use the history database " + file + ": " + GetParam().Reason +
                            "; history is off");
    EXPECT_EQ(Bytes(file), before);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file + "-wal")));
}

// Returns void because ASSERT_TRUE leaves the function without a value. QFile's destructor flushes
// and closes the file.
void WriteText(const std::string& file, const char* text) {
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadHistoryFile,
    testing::Values(
        TBadFileCase{"NotADatabase",
                     [](std::string& file) { WriteText(file, "Time,Node\r\n2026-01-01,1\r\n"); },
                     "file is not a database"},
        TBadFileCase{"AnotherProgramsDatabase",
                     [](std::string& file) {
                         // The object lives to the end of the statement, so the file is closed
                         // before the store opens it.
                         TOtherProgram(file).Run("CREATE TABLE readings (time INTEGER, value REAL)");
                     },
                     "it is not a history database"},
        TBadFileCase{"ANewerHistory",
                     [](std::string& file) {
                         // A real history is made first, so that nothing but its version keeps the
                         // store away.
                         THistoryDatabase().OpenForWriting(file, 100);
                         TOtherProgram(file).Run("UPDATE schema_version SET version = 3");
                     },
                     "it was written by a newer version of the program"},
        TBadFileCase{"AFolder", [](std::string& file) { QDir().mkpath(QString::fromStdString(file)); },
                     "it is a folder"},
        // Not even root may make a file here.
        TBadFileCase{"AFolderNobodyWrites", [](std::string& file) { file = "/proc/self/Zarnet-history.db"; },
                     "unable to open database file"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HistoryTest, AFileLockedByAnotherProgramIsLeftAlone) {
    const std::string file = PathOf("Zarnet-history.db");
    OpenStore(file)->Append({1, THistoryDirection::Received, 1, 0, 1, false, 0, "21.5"});
    TOtherProgram other(file);
    // In SQLite's write-ahead mode BEGIN EXCLUSIVE still lets others read; exclusive locking mode,
    // set before the transaction, shuts them out as well.
    other.Run("PRAGMA locking_mode = EXCLUSIVE");
    other.Run("BEGIN EXCLUSIVE");
    const QByteArray before = Bytes(file);

    // Waits 50 ms for the lock, so the test ends soon.
    auto store = OpenStore(file, 30, 50);
    EXPECT_FALSE(store->Active());
    EXPECT_EQ(Lines, std::vector<std::string>{"ERROR Could not use the history database " + file +
                                              ": database is locked; history is off"});
    EXPECT_EQ(Bytes(file), before);
}

TEST_F(HistoryTest, AWriteThatFailsTurnsTheHistoryOffAndKeepsWhatWasStored) {
    const std::string file = PathOf("Zarnet-history.db");
    auto store = OpenStore(file, 0, 50);
    store->Append({1, THistoryDirection::Received, 1, 0, 1, false, 0, "stored"});
    store->WaitUntilIdle();
    {
        TOtherProgram other(file);
        other.Run("BEGIN EXCLUSIVE");
        store->Append({2, THistoryDirection::Received, 1, 0, 1, false, 0, "lost"});
        // The write has to fail while the lock is held; without this wait, ROLLBACK could let the
        // row through.
        store->WaitUntilIdle();
        other.Run("ROLLBACK");
    }
    // The lock is gone, yet the row must not be stored: a store that turned itself off does not
    // try again.
    store->Append({3, THistoryDirection::Received, 1, 0, 1, false, 0, "not tried"});
    store->WaitUntilIdle();

    EXPECT_FALSE(store->Active());
    EXPECT_EQ(Lines, std::vector<std::string>{"ERROR Could not use the history database " + file +
                                              ": database is locked; history is off"});
    const std::vector<THistoryRow> rows = ReadAll(file);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Payload, "stored");
}

// The window's store never waits: while another program holds the file, rows beyond the queue's
// bound push out the oldest, and once the writer is back one line tells how many went.
TEST_F(HistoryTest, AFullQueueDropsTheOldestRowsAndTellsHowManyInOneLine) {
    const std::string file = PathOf("Zarnet-history.db");
    constexpr size_t Bound = 100;
    // With 60'000 ms of patience the writer waits for the lock through the whole loop instead of
    // turning the history off.
    auto store = OpenStore(SQLiteHistory(file), 0, 60'000, Bound);
    constexpr int Appended = 10'000;
    {
        TOtherProgram other(file);
        other.Run("BEGIN IMMEDIATE");
        for (int i = 0; i < Appended; ++i)
            store->Append({i, THistoryDirection::Received, 1, 0, 1, false, 0, std::to_string(i)});
        other.Run("ROLLBACK");
    }
    store->WaitUntilIdle();

    const std::vector<THistoryRow> rows = ReadAll(file);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().Payload, std::to_string(Appended - 1));
    // At most a turn's rows were on their way when the file was taken, and as many wait.
    const size_t dropped = Appended - rows.size();
    // Up to 100 rows in the writer's hands and 100 in the queue can reach the file, so of 10000 at
    // least 9800 are dropped.
    EXPECT_GE(dropped, Appended - 2 * Bound);
    EXPECT_EQ(Lines,
              std::vector<std::string>{"ERROR History queue full: the oldest " + std::to_string(dropped) +
                                       " rows were dropped (at most 100 wait)"});
    EXPECT_TRUE(store->Active());
}

// Writes until the process may not make its files any larger, as on a full disk; the status
// tells whether the store turned itself off.
int FillTheDisk(const std::string& file, std::vector<std::string>& lines) {
    const rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    // By default the signal would end the process; ignored, it lets the write fail with an error
    // the store can report.
    std::signal(SIGXFSZ, SIG_IGN);
    THistoryStore store;
    // Set before Open, which may already log.
    store.OnLog = [&lines](TBaseClass*, const std::string& category, const std::string& text) {
        lines.push_back(category + " " + text);
    };
    store.Open(file, 0);
    for (int i = 0; i < 100'000; ++i)
        store.Append({2 + i, THistoryDirection::Received, 1, 0, 1, false, 0, "lost " + std::to_string(i)});
    store.WaitUntilIdle();
    // EXPECT_EXIT compares its pattern with the standard error output.
    for (const std::string& line : lines)
        std::cerr << line << '\n';
    return !store.Active() && lines.size() == 1 ? 0 : 1;
}

TEST_F(HistoryTest, AFullDiskTurnsTheHistoryOffAndKeepsWhatWasStored) {
    const std::string file = PathOf("Zarnet-history.db");
    OpenStore(file)->Append({1, THistoryDirection::Received, 1, 0, 1, false, 0, "stored"});
    // Runs in a child process, so the file size limit and the ignored signal do not reach the
    // other tests, nor do the lines added there reach this Lines. The pattern leaves the reason
    // open but allows a single line.
    EXPECT_EXIT(std::exit(FillTheDisk(file, Lines)), testing::ExitedWithCode(0),
                "^ERROR Could not use the history database " + file + ": [^\n]+; history is off\n$");
    const std::vector<THistoryRow> rows = ReadAll(file);
    ASSERT_FALSE(rows.empty());
    // Rows marked lost may have been written before the limit was hit, so just the first row is
    // checked.
    EXPECT_EQ(rows[0].Payload, "stored");
}

struct TGoneFileCase {
    const char* Name;
    // What happens to the file while the store writes it.
    void (*Remove)(const QString& file);
};

void PrintTo(const TGoneFileCase& value, std::ostream* out) {
    *out << value.Name;
}

class GoneHistoryFile : public HistoryTest, public testing::WithParamInterface<TGoneFileCase> {};

// Found by deleting the file under the running program: every later row went to the deleted
// file, or the history turned itself off, and a new file never came.
TEST_P(GoneHistoryFile, IsNoticedOnceAndTheHistoryGoesOnInANewFile) {
    const std::string file = PathOf("Zarnet-history.db");
    auto store = OpenStore(file);
    store->Append(Reading(1, 1, 0, "before"));
    // Puts the first row into the old file before that goes; the new file must not contain it.
    store->WaitUntilIdle();
    GetParam().Remove(QString::fromStdString(file));

    store->Append(Reading(2, 1, 0, "after"));
    // Waiting between the two rows makes them separate writes, and the second must not bring the
    // notice again.
    store->WaitUntilIdle();
    store->Append(Reading(3, 1, 0, "later"));
    store->WaitUntilIdle();
    EXPECT_TRUE(store->Active());
    EXPECT_EQ(Lines, std::vector<std::string>{"ERROR The history database " + file +
                                              " was deleted or replaced; the history goes on in a new file"});
    std::vector<std::string> payloads;
    for (const THistoryRow& row : ReadAll(file))
        payloads.push_back(row.Payload);
    EXPECT_EQ(payloads, (std::vector<std::string>{"after", "later"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, GoneHistoryFile,
                         testing::Values(TGoneFileCase{"Deleted",
                                                       [](const QString& file) { QFile::remove(file); }},
                                         TGoneFileCase{"DeletedWithItsJournal",
                                                       [](const QString& file) {
                                                           for (const char* end : {"", "-wal", "-shm"})
                                                               QFile::remove(file + end);
                                                       }},
                                         TGoneFileCase{"ReplacedByAnEmptyFile",
                                                       [](const QString& file) {
                                                           // Made under another name and moved into place: the
                                                           // path exists again but leads to a different file,
                                                           // so its mere existence tells nothing. QFile::rename
                                                           // does not overwrite, hence the remove first.
                                                           QFile other(file + ".new");
                                                           other.open(QIODevice::WriteOnly);
                                                           other.close();
                                                           QFile::remove(file);
                                                           QFile::rename(file + ".new", file);
                                                       }}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Found on a full disk: the file that could not be made stayed behind, empty, with its journal.
TEST_F(HistoryTest, AFileThatCannotBeMadeLeavesNothingBehind) {
    TSmallDisk disk;
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    ASSERT_TRUE(disk.Fill());
    const std::string file = disk.FilePath("Zarnet-history.db").toStdString();
    auto store = OpenStore(file);
    EXPECT_FALSE(store->Active());
    ASSERT_EQ(Lines.size(), 1u);
    // rfind from position 0 tests the beginning; the reason after it is left open.
    EXPECT_EQ(Lines[0].rfind("ERROR Could not use the history database " + file + ": ", 0), 0u) << Lines[0];
    // Hidden files are listed too, so a leftover journal would show up as well.
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
}

} // namespace
