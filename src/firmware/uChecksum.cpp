#include "firmware/uChecksum.h"

#include <QCryptographicHash>
#include <algorithm>

uint16_t Crc16Modbus(std::span<const uint8_t> bytes) {
    uint16_t value = 0xFFFF;
    for (const uint8_t byte : bytes) {
        value ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? static_cast<uint16_t>((value >> 1) ^ 0xA001)
                                : static_cast<uint16_t>(value >> 1);
    }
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
