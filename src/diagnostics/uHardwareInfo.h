#pragma once

#include <optional>
#include <string>
#include <vector>

class THardwareConfig;

// Texts of the registers and fuses of an ATmega328P board; fuse bits read 0 when programmed.
std::string McusrText(const THardwareConfig& config);
std::string ClockPrescalerText(const THardwareConfig& config);
std::string LowFuseText(const THardwareConfig& config);
std::string LockFuseText(const THardwareConfig& config);
std::string ExtendedFuseText(const THardwareConfig& config);
std::string HighFuseText(const THardwareConfig& config);

// The lines of a bootloader hardware report given as hexadecimal text, starting with "******";
// none when the text is not hexadecimal.
std::optional<std::vector<std::string>> HardwareReportLines(const std::string& text);
