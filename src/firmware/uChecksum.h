#pragma once

#include <array>
#include <cstdint>
#include <span>

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001, no final XOR.
uint16_t Crc16Modbus(std::span<const uint8_t> bytes);

using TSha256Digest = std::array<uint8_t, 32>;

TSha256Digest Sha256(std::span<const uint8_t> bytes);
