/*
 * Turns fields into CSV records and gathers them in a buffer that goes to the atomic file in
 * pieces. Commit sends what is left in the buffer before it asks for the swap, so an export that
 * ends without a Commit leaves the old file in place.
 */
#include "core/uCsvWriter.h"

#include "core/uAtomicFile.h"

#include <algorithm>

namespace {

bool NeedsQuotes(const std::string& field) {
    return std::any_of(field.begin(), field.end(),
                       [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
}

void AppendField(std::string& out, const std::string& field) {
    if (!NeedsQuotes(field)) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        // The field 5" pipe comes out as "5"" pipe", quotes included.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Large exports go to the file in pieces of about this size.
constexpr size_t WriteThreshold = 1 << 16;

} // namespace

void AppendCsvRecord(std::string& out, std::span<const std::string> fields) {
    // The loop below then adds nothing for the empty field, so the record is just two quotes and
    // the line end.
    if (fields.size() == 1 && fields.front().empty())
        out += "\"\"";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendField(out, fields[i]);
    }
    out += "\r\n";
}

TCsvFile::TCsvFile(const std::string& fileName)
    : File(std::make_unique<TAtomicFile>(QString::fromStdString(fileName))) {}

TCsvFile::~TCsvFile() = default;

void TCsvFile::Write(std::span<const std::string> fields) {
    AppendCsvRecord(Buffer, fields);
    if (Buffer.size() >= WriteThreshold)
        WriteBuffer();
}

void TCsvFile::WriteBuffer() {
    File->Write(Buffer);
    Buffer.clear();
}

std::string TCsvFile::Commit() {
    WriteBuffer();
    return File->Commit().toStdString();
}
