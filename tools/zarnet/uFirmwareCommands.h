#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `zarnet firmware DIR`: the repository's log lines and one object per image; 1 when the load failed.
int FirmwareCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                    std::ostream& err);

// `zarnet hwinfo TEXT`: the diagnosis lines of a bootloader hardware report; 1 when it is not hexadecimal.
int HardwareInfoCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                        std::ostream& err);
