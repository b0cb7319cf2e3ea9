// The CSV reader of the firmware table and the program's CSV writer. Any text reads into records
// that, written back the RFC 4180 way, read again the same; records the harness or the writer
// writes read back exactly.
#include "FuzzCheck.h"
#include "FuzzInputKinds.h"
#include "core/uCsvWriter.h"
#include "firmware/uCsvReader.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

// Every field is quoted and every quote inside it doubled, so commas and line breaks in a field
// stay data: the fields a"b and c become "a""b","c" and then lineEnd.
std::string Written(const std::vector<TCsvRecord>& records, const char* lineEnd) {
    std::string text;
    for (const TCsvRecord& record : records) {
        for (size_t i = 0; i < record.size(); ++i) {
            text += i == 0 ? "\"" : ",\"";
            for (char c : record[i])
                text += c == '"' ? std::string("\"\"") : std::string(1, c);
            text += '"';
        }
        text += lineEnd;
    }
    return text;
}

// Same records, but through the program's own AppendCsvRecord, so the reader is checked against
// that writer as well as against Written.
std::string Exported(const std::vector<TCsvRecord>& records) {
    std::string text;
    for (const TCsvRecord& record : records)
        AppendCsvRecord(text, record);
    return text;
}

// Counts field bytes only; separators, enclosing quotes and line ends are not part of it.
size_t TotalSize(const std::vector<TCsvRecord>& records) {
    size_t total = 0;
    for (const TCsvRecord& record : records)
        for (const std::string& field : record)
            total += field.size();
    return total;
}

void CheckAnyText(const std::string& text) {
    const std::vector<TCsvRecord> records = ReadCsv(text);
    // Reading may drop bytes, such as separators and quotes, but must not invent any.
    FUZZ_CHECK(TotalSize(records) <= text.size(), "records hold more than the text");
    // The text itself need not be well formed, so it is not compared with what is written; only
    // the records read from it must survive a second pass.
    FUZZ_CHECK(ReadCsv(Written(records, "\r\n")) == records,
               "records read from a text do not survive writing");
    FUZZ_CHECK(ReadCsv(Exported(records)) == records,
               "records read from a text do not survive the CSV writer");
}

void CheckWrittenRecords(FuzzedDataProvider& input) {
    static const char* const lineEnds[] = {"\n", "\r\n", "\r"};
    std::vector<TCsvRecord> records(input.ConsumeIntegralInRange<size_t>(0, 8));
    for (TCsvRecord& record : records) {
        // At least one field, because Written turns a record without fields into a bare line end,
        // which shows no field at all. Fields may still be empty and are then written as "".
        record.resize(input.ConsumeIntegralInRange<size_t>(1, 6));
        for (std::string& field : record)
            field = input.ConsumeRandomLengthString(24);
    }
    // One line end serves the whole text. With no records the text is empty and must read back as
    // no records.
    const std::string text = Written(records, lineEnds[input.ConsumeIntegralInRange<size_t>(0, 2)]);
    FUZZ_CHECK(ReadCsv(text) == records, "written records read back otherwise");
    FUZZ_CHECK(ReadCsv(Exported(records)) == records, "records of the CSV writer read back otherwise");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The lambda makes the std::string that CheckAnyText takes, since a string_view does not
    // convert to one implicitly.
    DispatchFuzzInput(data, size, CheckWrittenRecords,
                      [](std::string_view text) { CheckAnyText(std::string(text)); });
    return 0;
}
