/*
 * Builds Intel HEX text in memory and writes it to disk, so tests need no stored firmware files.
 * Image chains data records and closes with the end record, and ImageByte repeats its byte formula
 * so that decoded data can be checked without parsing the text.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Builders of Intel HEX text and firmware folders for tests and benchmarks.
namespace hexfixture {

// The record checksum covers length, both address bytes, type and data, so the sum is built up
// along with the text.
inline std::string Record(uint16_t address, uint8_t type, const std::vector<uint8_t>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = head;
    for (const uint8_t byte : data) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        line += digits;
        sum += byte;
    }
    char checksum[3];
    // Two's complement of the sum: address 0 with the single byte 01 sums to 2 and gives FE. The
    // outer mask turns 0x100 into 00 when the low byte of the sum is 0.
    std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + checksum;
}

inline std::string EndOfFile() {
    return ":00000001FF";
}

// Data records of 16 bytes covering [0, length) with byte a = (a * 7 + seed) & 0xFF.
inline std::string Image(size_t length, uint8_t seed = 0) {
    std::string text;
    // The last record is shorter when the length isn't a multiple of 16; length 0 leaves only the
    // end record.
    for (size_t address = 0; address < length; address += 16) {
        std::vector<uint8_t> data;
        for (size_t a = address; a < std::min(length, address + 16); ++a)
            data.push_back(static_cast<uint8_t>(a * 7 + seed));
        text += Record(static_cast<uint16_t>(address), 0, data) + "\r\n";
    }
    return text + EndOfFile() + "\r\n";
}

inline uint8_t ImageByte(size_t address, uint8_t seed = 0) {
    return static_cast<uint8_t>(address * 7 + seed);
}

// Writes the bytes unchanged, line breaks included, and reports a partial write as failure.
inline bool WriteFile(const QString& path, const std::string& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(content.data(), static_cast<qint64>(content.size())) ==
               static_cast<qint64>(content.size());
}

} // namespace hexfixture
