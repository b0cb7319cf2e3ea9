#pragma once

#include <cstdint>
#include <string>

// The program's own version, as the build stamped it.
class TVersionInfo {
public:
    virtual ~TVersionInfo() = default;
    void Load();

    uint16_t FileVersion[4] = {0, 0, 0, 0}; // major, minor, release, build
    std::string VersionText;
    std::string BuildText;
};
