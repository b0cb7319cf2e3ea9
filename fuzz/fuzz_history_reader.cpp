// `zarnet history` over any file: random bytes as the database, or a history database holding
// random rows (any SQLite value in any column, as another program may write them). A file that
// is no history ends with status 2, one that fails halfway with 1; a history is listed with
// status 0, one CSV record or JSON object per row, integers as stored and times as ISO 8601
// where they can be.
#include "FuzzCheck.h"
#include "history/uHistoryDatabase.h"
#include "uHistoryCommand.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes the input's bytes from the front as it is asked for them; zeros once it is used up.
class TInput {
public:
    TInput(const uint8_t* data, size_t size) : Data(data), Left(size) {}
    bool Empty() const { return Left == 0; }
    uint8_t Byte() { return Left > 0 ? (--Left, *Data++) : 0; }
    int64_t Integer() {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 8 | Byte();
        return int64_t(value);
    }
    QByteArray Bytes() {
        QByteArray bytes;
        for (size_t length = Byte() % 24; length > 0 && !Empty(); --length)
            bytes += char(Byte());
        return bytes;
    }

private:
    const uint8_t* Data;
    size_t Left;
};

// Small numbers and the edges, which the listing treats apart, more often than chance gives them.
int64_t InterestingInteger(TInput& input) {
    static const int64_t Edges[] = {
        0, 1, 255, 256, 999, -1, -62'167'219'200'001, 253'402'300'800'000, INT64_MIN, INT64_MAX};
    const uint8_t kind = input.Byte();
    if (kind < 128)
        return kind;
    if (kind < 200)
        return Edges[kind % std::size(Edges)];
    return input.Integer();
}

QVariant AnyValue(TInput& input) {
    switch (input.Byte() % 5) {
    case 0:
        return QVariant::fromValue(qlonglong(InterestingInteger(input)));
    case 1: {
        const int64_t bits = input.Integer();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 2:
        return QString::fromUtf8(input.Bytes());
    case 3:
        return input.Bytes();
    default:
        return QVariant(QMetaType::fromType<qlonglong>()); // NULL, which most columns refuse
    }
}

// What the rows hold, as far as the listing must show it exactly.
struct TStored {
    int Rows = 0;
    std::multiset<std::string> IntegerNodes; // as decimal text
};

// A history the program made, with rows of anything.
TStored WriteRandomRows(const std::string& file, TInput& input) {
    THistoryDatabase().OpenForWriting(file, 100);
    TStored stored;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz"));
        database.setDatabaseName(QString::fromStdString(file));
        FUZZ_CHECK(database.open(), "cannot open %s", file.c_str());
        QSqlQuery query(database);
        query.prepare(
            QStringLiteral("INSERT INTO telegrams (time, direction, node, sensor, command, ack, type, "
                           "payload, value, network) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        while (!input.Empty() && stored.Rows < 64) {
            for (int column = 0; column < 10; ++column)
                query.addBindValue(AnyValue(input));
            stored.Rows += query.exec() ? 1 : 0;
        }
        // As SQLite keeps them: a text or a whole real is an integer once it is in the column.
        QSqlQuery nodes(database);
        nodes.exec(QStringLiteral("SELECT node FROM telegrams WHERE typeof(node) = 'integer'"));
        while (nodes.next())
            stored.IntegerNodes.insert(std::to_string(nodes.value(0).toLongLong()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fuzz"));
    return stored;
}

// The node of a JSON line when it is an integer.
std::optional<std::string> IntegerNode(const std::string& line) {
    const size_t start = line.find("\"Node\":");
    if (start == std::string::npos)
        return std::nullopt;
    const size_t from = start + 7;
    const size_t end = line.find_first_not_of("-0123456789", from);
    if (end == from || end == std::string::npos || line[end] != ',')
        return std::nullopt;
    return line.substr(from, end - from);
}

void WriteBytes(const std::string& file, TInput& input) {
    QByteArray bytes;
    while (!input.Empty())
        bytes += char(input.Byte());
    QFile out(QString::fromStdString(file));
    FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write %s", file.c_str());
    out.write(bytes);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A history lists every row, and integers as they are stored; random bytes end as they should.
void List(const std::string& file, const std::optional<TStored>& stored) {
    for (const bool json : {false, true}) {
        std::istringstream in;
        std::ostringstream out, err;
        std::vector<std::string> args = {file};
        if (json)
            args.push_back("--json");
        const int status = HistoryCommand(args, in, out, err);
        if (!stored) {
            FUZZ_CHECK(status >= 0 && status <= 2, "status %d", status);
            FUZZ_CHECK((status == 0) == err.str().empty(), "status %d with: %s", status, err.str().c_str());
            continue;
        }
        FUZZ_CHECK(status == 0, "status %d: %s", status, err.str().c_str());
        const std::vector<std::string> lines = Lines(out.str());
        FUZZ_CHECK(lines.size() == size_t(stored->Rows) + (json ? 0 : 1), "%zu lines for %d rows",
                   lines.size(), stored->Rows);
        std::multiset<std::string> nodes;
        for (const std::string& line : lines) {
            FUZZ_CHECK(json ? line.starts_with("{\"Time\":") && line.ends_with("}") : line.ends_with("\r"),
                       "not a record: %s", line.c_str());
            if (const std::optional<std::string> node = json ? IntegerNode(line) : std::nullopt)
                nodes.insert(*node);
        }
        // A real beyond the integers may print as digits too.
        FUZZ_CHECK(!json || std::includes(nodes.begin(), nodes.end(), stored->IntegerNodes.begin(),
                                          stored->IntegerNodes.end()),
                   "%zu integer nodes listed of %zu stored", nodes.size(), stored->IntegerNodes.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder(QDir("/dev/shm").isReadable() ? QStringLiteral("/dev/shm/zarnet-fuzz-XXXXXX")
                                                              : QDir::tempPath() + "/zarnet-fuzz-XXXXXX");
    const std::string file = folder.filePath("Zarnet-history.db").toStdString();
    for (const char* end : {"", "-wal", "-shm"})
        QFile::remove(QString::fromStdString(file + end));
    TInput input(data, size);
    if (input.Byte() % 2 == 0) {
        WriteBytes(file, input);
        List(file, std::nullopt);
    } else {
        List(file, WriteRandomRows(file, input));
    }
    return 0;
}
