/*
 * Prints stored telegrams from a history database as CSV or JSON Lines. Options fill a filter and
 * a format through callbacks, then the one location is parsed and opened, and the database hands
 * its rows one by one to a printer that collects text and writes it in large pieces. Errors travel
 * as strings, empty meaning none, up to the command, which turns them into a message and an exit
 * code.
 */
#include "uHistoryCommand.h"

#include "core/uCommandLineText.h"
#include "core/uCsvWriter.h"
#include "history/uHistoryDatabase.h"
#include "model/uTextFormat.h"
#include "uJsonOut.h"
#include "uOptions.h"

#include <charconv>
#include <ostream>

namespace {

// Unset records that no format was chosen, which lets SetFormat notice a conflict; the command
// later treats it as CSV.
enum class TFormat { Unset, Csv, Json };

struct THistoryArguments {
    THistoryFilter Filter;
    TFormat Format = TFormat::Unset;
    bool Help = false;
};

// Giving the same format twice is accepted; --csv together with --json is refused in either order.
std::string SetFormat(THistoryArguments& arguments, TFormat format) {
    if (arguments.Format != TFormat::Unset && arguments.Format != format)
        return "give either --csv or --json";
    arguments.Format = format;
    return {};
}

// The target is filled on success only, so a refused value does not turn into a filter on 0.
std::string SetByte(const std::string& value, const char* what, std::optional<uint8_t>& target) {
    uint8_t number = 0;
    std::string error = ReadByteArgument(value, what, number);
    if (error.empty())
        target = number;
    return error;
}

std::string SetTime(const std::string& value, std::optional<int64_t>& target) {
    // An unreadable time also empties the target, but the error returned with it ends the command
    // before the filter is used.
    target = ParseIsoUtc(value);
    if (!target)
        return "expected YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS[.mmm], in UTC, not \"" + value + "\"";
    return {};
}

std::string SetNetwork(const std::string& value, std::optional<std::string>& target) {
    // An unset filter means every network, so an empty name is refused instead of being taken for
    // either meaning.
    if (value.empty())
        return "expected a network name after --network";
    target = value;
    return {};
}

// The callbacks hold references into `a`, so it must outlive the list and stay where it is. Each
// returns an error text, or an empty one when the value was taken.
std::vector<TToolOption> Options(THistoryArguments& a) {
    return {
        {"--network", "NAME", [&a](const std::string& v) { return SetNetwork(v, a.Filter.Network); }},
        {"--node", "N", [&a](const std::string& v) { return SetByte(v, "node ID", a.Filter.Node); }},
        {"--sensor", "S", [&a](const std::string& v) { return SetByte(v, "sensor ID", a.Filter.Sensor); }},
        {"--since", "T", [&a](const std::string& v) { return SetTime(v, a.Filter.Since); }},
        {"--until", "T", [&a](const std::string& v) { return SetTime(v, a.Filter.Until); }},
        {"--csv", "", [&a](const std::string&) { return SetFormat(a, TFormat::Csv); }},
        {"--json", "", [&a](const std::string&) { return SetFormat(a, TFormat::Json); }},
        FlagOption("--help", a.Help),
    };
}

// Takes the same list that parses the arguments, so the help shows the options that are really
// accepted.
void PrintUsage(std::ostream& out, const std::vector<TToolOption>& options) {
    out << "usage: zarnet history FILE|postgresql://[USER@]HOST[:PORT][/DATABASE] [options]\n"
           "Prints the telegrams stored in a history database, oldest first: CSV (the default) or\n"
           "JSON Lines. Times T are UTC; --since is the first time listed, --until the first left out.\n"
           "Without --network the rows of every network are listed. A server's password comes from\n"
           "~/.pgpass, the file PGPASSFILE names, or PGPASSWORD.\n\n"
           "options:\n"
        << OptionList(options);
}

// Numbers as the file holds them, text as the grids show it.
std::string CsvText(const THistoryValue& value) {
    if (const auto* number = std::get_if<int64_t>(&value))
        return std::to_string(*number);
    if (const auto* number = std::get_if<double>(&value)) {
        // to_chars gives the shortest digits that read back as the same double, with a point in
        // any locale: 0.1 stays "0.1". That takes at most 24 characters, and since no zero is
        // appended, the returned end pointer sets the length.
        char digits[32];
        return {digits, std::to_chars(digits, digits + sizeof digits, *number).ptr};
    }
    if (const auto* text = std::get_if<std::string>(&value))
        return VisibleBytes(*text);
    // A value of no listed type leaves the field empty.
    return {};
}

// Writes exactly one value, so it can follow Key(). Unlike the CSV form, strings are passed on
// without VisibleBytes, and a missing value is null instead of an empty field.
void PutJson(TJsonWriter& json, const THistoryValue& value) {
    if (const auto* number = std::get_if<int64_t>(&value))
        json.Int(*number);
    else if (const auto* number = std::get_if<double>(&value))
        json.Number(*number);
    else if (const auto* text = std::get_if<std::string>(&value))
        json.String(*text);
    else
        json.Null();
}

// Each row as CSV or JSON Lines, in pieces that keep the output stream's calls few.
class TRowPrinter {
public:
    // The header goes into the buffer at once, so CSV without rows still has its header line,
    // while JSON Lines without rows is empty.
    TRowPrinter(std::ostream& out, TFormat format) : Out(out), Format(format) {
        if (Format == TFormat::Csv) {
            Fields = {"Time", "Direction", "Node", "Sensor", "Command", "Ack", "Type", "Payload"};
            AppendCsvRecord(Buffer, Fields);
        }
    }
    // Writes what is left below the size limit; without it the end of the listing would be lost.
    ~TRowPrinter() { Flush(); }
    // A copy would hold the same buffered text and print it a second time when destroyed.
    TRowPrinter(const TRowPrinter&) = delete;
    TRowPrinter& operator=(const TRowPrinter&) = delete;

    void Print(const THistoryStoredRow& row) {
        if (Format == TFormat::Csv)
            PrintCsv(row);
        else
            PrintJson(row);
        // Checked after a whole row, so a piece may exceed 65536 bytes by part of a row but does
        // not cut one in two.
        if (Buffer.size() >= 1 << 16)
            Flush();
    }

private:
    // Values as stored, not as the program would have stored them: whoever wrote the file, the
    // listing shows what it holds. Times are ISO 8601 where they can be.
    void PrintCsv(const THistoryStoredRow& row) {
        // A stored time need not be an integer; a time of another type is shown as it is.
        const auto* time = std::get_if<int64_t>(&row.Time);
        Fields = {time ? IsoUtcText(*time) : CsvText(row.Time),
                  CsvText(row.Direction),
                  CsvText(row.Node),
                  CsvText(row.Sensor),
                  CsvText(row.Command),
                  CsvText(row.Ack),
                  CsvText(row.Type),
                  VisibleBytes(row.Payload)};
        AppendCsvRecord(Buffer, Fields);
    }
    void PrintJson(const THistoryStoredRow& row) {
        // The writer is reused for each row and must be emptied first, or the earlier rows would
        // be repeated.
        Json.Clear();
        Json.BeginObject();
        // An integer that has no ISO form is written as the plain number.
        if (const auto* time = std::get_if<int64_t>(&row.Time); time && HasIsoUtcText(*time))
            Json.Field("Time", IsoUtcText(*time));
        else
            PutJson(Json.Key("Time"), row.Time);
        PutJson(Json.Key("Direction"), row.Direction);
        PutJson(Json.Key("Node"), row.Node);
        PutJson(Json.Key("Sensor"), row.Sensor);
        PutJson(Json.Key("Command"), row.Command);
        // 0 and 1 become false and true. Something else, such as 2 or a text, keeps its own type,
        // so odd data stays visible.
        if (const auto* ack = std::get_if<int64_t>(&row.Ack); ack && (*ack == 0 || *ack == 1))
            Json.Field("Ack", *ack == 1);
        else
            PutJson(Json.Key("Ack"), row.Ack);
        PutJson(Json.Key("Type"), row.Type);
        Json.Field("Payload", row.Payload).EndObject();
        Buffer += Json.Text();
        Buffer += '\n';
    }
    void Flush() {
        Out << Buffer;
        Buffer.clear();
    }

    std::ostream& Out;
    TFormat Format;
    // Kept as a member so that the vector is reused from row to row.
    std::vector<std::string> Fields;
    TJsonWriter Json;
    std::string Buffer;
};

} // namespace

int HistoryCommand(const std::vector<std::string>& args, std::istream&, std::ostream& out,
                   std::ostream& err) {
    THistoryArguments arguments;
    const std::vector<TToolOption> options = Options(arguments);
    std::vector<std::string> files;
    std::string error = ParseOptions(args, options, files);
    // The number of files is checked after the options proved good, and not for --help, which
    // needs no file.
    if (error.empty() && !arguments.Help && files.size() != 1)
        error = files.empty() ? "no history file given"
                              : UnexpectedArgumentText(files[1]) + ": one history file at most";
    // Stays at its defaults for --help, which returns before the target is used.
    THistoryTarget target;
    if (error.empty() && !arguments.Help)
        error = ParseHistoryLocation(files[0], target);
    if (!error.empty()) {
        err << CommandLineErrorText("zarnet history", error);
        return 2;
    }
    if (arguments.Help) {
        PrintUsage(out, options);
        return 0;
    }
    THistoryDatabase database;
    // Failing to open gives 2, like wrong usage; 1 is kept for a failure after reading has begun.
    if (error = database.OpenForReading(target); !error.empty()) {
        err << "zarnet history: cannot read " << files[0] << ": " << error << '\n';
        return 2;
    }
    {
        // The printer tests for Csv and treats other formats as JSON, so Unset has to be mapped
        // here. The block ends its life before the error check: rows read before a failure are
        // written out first, and the message follows.
        TRowPrinter printer(out, arguments.Format == TFormat::Json ? TFormat::Json : TFormat::Csv);
        error = database.ReadStoredRows(arguments.Filter,
                                        [&printer](const THistoryStoredRow& row) { printer.Print(row); });
    }
    if (!error.empty()) {
        err << "zarnet history: reading " << files[0] << " failed: " << error << '\n';
        return 1;
    }
    return 0;
}
