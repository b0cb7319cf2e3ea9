/*
 * Splits a text into records in one forward pass over a shared position. ReadRecord asks ReadField
 * for one field at a time, and each field reader stops on a comma, a line break or the end, which
 * ReadRecord then tests to go on or to close the record. ReadCsv runs a fresh parser for each
 * call.
 */
#include "firmware/uCsvReader.h"

namespace {

class TCsvParser {
public:
    explicit TCsvParser(std::string_view text) : Text(text) {}

    std::vector<TCsvRecord> Records() {
        while (Position < Text.size())
            ReadRecord();
        // Moves the records out, so a parser serves for one call.
        return std::move(Result);
    }

private:
    bool AtEnd() const { return Position >= Text.size(); }
    char Current() const { return Text[Position]; }

    void ReadRecord() {
        TCsvRecord record;
        for (;;) {
            record.push_back(ReadField());
            if (AtEnd())
                break;
            if (Current() == ',') {
                // A comma promises another field, so "a," yields "a" and an empty field.
                ++Position;
                continue;
            }
            SkipLineBreak();
            break;
        }
        // A lone empty field is a blank line and is dropped, unless it was written as "".
        if (record.size() > 1 || !record.front().empty() || LastFieldQuoted)
            Result.push_back(std::move(record));
    }

    std::string ReadField() {
        LastFieldQuoted = !AtEnd() && Current() == '"';
        return LastFieldQuoted ? ReadQuotedField() : ReadPlainField();
    }

    std::string ReadPlainField() {
        const size_t start = Position;
        while (!AtEnd() && !IsFieldEnd(Current()))
            ++Position;
        return std::string(Text.substr(start, Position - start));
    }

    std::string ReadQuotedField() {
        std::string value;
        ++Position;
        // Without a closing quote the field runs to the end of the text.
        while (!AtEnd()) {
            const char c = Current();
            ++Position;
            if (c != '"') {
                value += c;
            } else if (!AtEnd() && Current() == '"') {
                value += '"';
                ++Position;
            } else {
                break;
            }
        }
        // Text between a closing quote and the next separator is kept rather than lost.
        value += ReadPlainField();
        return value;
    }

    void SkipLineBreak() {
        if (Current() == '\r' && Position + 1 < Text.size() && Text[Position + 1] == '\n')
            ++Position;
        ++Position;
    }

    static bool IsFieldEnd(char c) { return c == ',' || c == '\r' || c == '\n'; }

    std::string_view Text;
    size_t Position = 0;
    bool LastFieldQuoted = false;
    std::vector<TCsvRecord> Result;
};

} // namespace

std::vector<TCsvRecord> ReadCsv(std::string_view text) {
    return TCsvParser(text).Records();
}
