/*
 * Computes the two digests of a firmware image: a table-driven CRC-16/MODBUS and a SHA-256 taken
 * from Qt.
 */
#include "firmware/uChecksum.h"

#include <QCryptographicHash>
#include <algorithm>

namespace {

// The bitwise CRC of each byte value, so a byte costs one lookup instead of eight shifts.
constexpr std::array<uint16_t, 256> Crc16ModbusTable = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned value = byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
        // Eight shifts of byte 1 end at 0xC0C1, so that is entry 1; the table is constexpr, so
        // this runs at compile time.
        table[byte] = static_cast<uint16_t>(value);
    }
    return table;
}();

} // namespace

uint16_t Crc16Modbus(std::span<const uint8_t> bytes) {
    uint16_t value = 0xFFFF;
    // The low byte of the running value meets the next byte and picks the entry; an empty input
    // leaves 0xFFFF.
    for (const uint8_t byte : bytes)
        value = static_cast<uint16_t>((value >> 8) ^ Crc16ModbusTable[(value ^ byte) & 0xFF]);
    return value;
}

TSha256Digest Sha256(std::span<const uint8_t> bytes) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
        QCryptographicHash::Sha256);
    TSha256Digest result{};
    std::copy_n(reinterpret_cast<const uint8_t*>(digest.constData()), result.size(), result.begin());
    return result;
}
