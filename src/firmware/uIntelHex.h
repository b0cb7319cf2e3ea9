#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// A firmware file that cannot be read; the message names the file and the reason.
class TFirmwareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the data records of an Intel HEX text into an image, fed in chunks of any size, so a
// file of any length is read with a line buffer of bounded size. Lines end at CR, LF or CR LF.
// Checksums are not verified; addresses wrap at 64 KiB and bytes beyond the image are dropped.
class TIntelHexReader {
public:
    explicit TIntelHexReader(std::span<uint8_t> image) : Image(image) {}

    // Both throw TFirmwareError on a character that must be hexadecimal and is not.
    void Feed(std::string_view chunk);
    void Finish();

    // The highest address written, or -1 when no byte was.
    long HighestAddress() const { return Highest; }

private:
    // The longest record line: 255 data bytes.
    static constexpr size_t MaxRecordLength = 2 * 255 + 11;

    void Append(std::string_view part);
    void EndLine();
    void ReadRecord();
    uint8_t HexByte(size_t position) const;
    uint16_t HexWord(size_t position) const;
    [[noreturn]] void ConversionError(size_t position, size_t count) const;

    std::span<uint8_t> Image;
    std::string Line;      // the first MaxRecordLength + 1 characters of the current line
    size_t LineLength = 0; // the whole length of the current line
    size_t LineNumber = 0;
    bool AfterCR = false;
    long Highest = -1;
};
