#pragma once

#include "firmware/uChecksum.h"
#include "model/uBaseClass.h"
#include "model/uClock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One node firmware image, read from an Intel HEX file into a fixed buffer.
class TFirmware {
public:
    static constexpr size_t Capacity = 0x8000;
    static constexpr size_t BlockSize = 16;

    TFirmware();
    virtual ~TFirmware() = default;
    TFirmware(const TFirmware&) = delete;
    TFirmware& operator=(const TFirmware&) = delete;

    // Reads FileName; throws TFirmwareError naming the file and the reason.
    void LoadHex();

    // The 16 bytes of block b, or an empty span when b lies beyond the image.
    std::span<const uint8_t> Block(uint16_t b) const;
    // The bytes that CRC and SHA256 cover: the padded image.
    std::span<const uint8_t> Image() const;

    std::string Name;
    uint16_t Type = 0xFFFF;
    uint16_t Version = 0xFFFF;
    uint16_t CRC = 0xFFFF;
    TSha256Digest SHA256{};
    uint16_t Size = 0;
    uint16_t Blocks = 0;
    std::string FileName;
    std::array<uint8_t, Capacity> Data;
    bool Loaded = false;
    TDateTime FileDate = 0;
};

// The images of a firmware folder: a table firmware_config.csv and the HEX files it names.
class TFirmwareRepository : public TBaseClass {
public:
    static constexpr const char* TableName = "firmware_config.csv";
    // Bounds on what a table may ask for, so a broken one cannot exhaust memory.
    static constexpr size_t MaxTableBytes = 1024 * 1024;
    static constexpr size_t MaxImages = 1024;

    TFirmwareRepository() = default;
    ~TFirmwareRepository() override = default;

    // Replaces the images by those of the folder (an empty argument reloads the last folder).
    // True when the whole table was read; on an error the images read before it stay.
    bool Load(const std::string& folder);
    TFirmware* FindFirmware(uint16_t type, uint16_t version) const;

    size_t Count() const { return Firmwares.size(); }
    TFirmware* Item(size_t index) const { return Firmwares.at(index).get(); }

    std::vector<std::unique_ptr<TFirmware>> Firmwares;
    std::string Folder;
    bool Loaded = false;

private:
    void LoadTable();
    void LoadRecord(const std::vector<std::string>& record);
};

// Reads a table cell as a firmware type or version: decimal, or hexadecimal after "$", taken
// modulo 65,536; 0xFFFF when the cell is not an integer.
uint16_t ReadFirmwareNumber(const std::string& cell);
