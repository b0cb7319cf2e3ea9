#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

class TAtomicFile;

// RFC 4180 records: fields joined by commas, each record ended by CR LF. A field that holds a
// comma, a double quote, CR or LF is quoted, its quotes doubled; so is a record's only field when
// it is empty, which would otherwise read as a blank line.
void AppendCsvRecord(std::string& out, std::span<const std::string> fields);

// A CSV file written whole or not at all: the file changes only when Commit succeeds.
class TCsvFile {
public:
    explicit TCsvFile(const std::string& fileName);
    ~TCsvFile();
    TCsvFile(const TCsvFile&) = delete;
    TCsvFile& operator=(const TCsvFile&) = delete;

    void Write(std::span<const std::string> fields);
    // "" when the file is in place, else why not; nothing of this export is left behind then.
    std::string Commit();

private:
    void WriteBuffer();

    std::unique_ptr<TAtomicFile> File;
    std::string Buffer;
};
