/*
 * Cuts a stream of text chunks into lines and writes the data records among them into the image.
 * Feed passes the pieces to Append, and EndLine hands lines that start with ":" to ReadRecord.
 * Line, LineLength and AfterCR carry over between calls, so a record may be split anywhere; Finish
 * must follow the last chunk to close the last line.
 */
#include "firmware/uIntelHex.h"

#include "firmware/uHexDigit.h"
#include "model/uTextFormat.h"

#include <algorithm>

namespace {

constexpr uint8_t DataRecord = 0x00;

} // namespace

void TIntelHexReader::Feed(std::string_view chunk) {
    while (!chunk.empty()) {
        // AfterCR outlives the call, so a CR LF split between two chunks still counts as one line
        // break.
        if (AfterCR && chunk.front() == '\n')
            chunk.remove_prefix(1); // the second half of CR LF
        AfterCR = false;
        const auto lineBreak =
            std::find_if(chunk.begin(), chunk.end(), [](char c) { return c == '\r' || c == '\n'; });
        const size_t end = static_cast<size_t>(lineBreak - chunk.begin());
        Append(chunk.substr(0, end));
        if (lineBreak == chunk.end())
            return;
        AfterCR = chunk[end] == '\r';
        EndLine();
        chunk.remove_prefix(end + 1);
    }
}

void TIntelHexReader::Append(std::string_view part) {
    LineLength += part.size();
    // Line stops growing at its bound while LineLength counts on, so an overlong line costs no
    // memory and fails the length test in ReadRecord.
    const size_t room = MaxRecordLength + 1 - std::min(Line.size(), MaxRecordLength + 1);
    Line.append(part.substr(0, room));
}

void TIntelHexReader::Finish() {
    EndLine();
}

void TIntelHexReader::EndLine() {
    ++LineNumber;
    if (!Line.empty() && Line.front() == ':')
        ReadRecord();
    Line.clear();
    LineLength = 0;
}

void TIntelHexReader::ReadRecord() {
    const size_t count = HexByte(1);
    // Colon, count, address, type and checksum take 11 characters and each data byte 2, so 16
    // bytes need 43. Lines of another length are skipped without an error.
    if (LineLength != 2 * count + 11)
        return;
    const uint16_t address = HexWord(3);
    const uint8_t type = HexByte(7);
    HexByte(LineLength - 2); // the checksum must be hexadecimal, though it is not verified
    // Extended address records are passed over as well, so data lands by its 16-bit address alone.
    if (type != DataRecord)
        return;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t value = HexByte(9 + 2 * i);
        // The cast wraps the address: the byte after 0xFFFF goes to 0.
        const uint16_t target = static_cast<uint16_t>(address + i);
        if (target >= Image.size())
            continue;
        Image[target] = value;
        if (static_cast<long>(target) > Highest)
            Highest = target;
    }
}

uint8_t TIntelHexReader::HexByte(size_t position) const {
    // A position beyond the line gives -1 and so a conversion error instead of a read outside the
    // string.
    const int high = position < Line.size() ? HexDigitValue(Line[position]) : -1;
    const int low = position + 1 < Line.size() ? HexDigitValue(Line[position + 1]) : -1;
    if (high < 0 || low < 0)
        ConversionError(position, 2);
    return static_cast<uint8_t>(high * 16 + low);
}

uint16_t TIntelHexReader::HexWord(size_t position) const {
    return static_cast<uint16_t>(HexByte(position) << 8 | HexByte(position + 2));
}

void TIntelHexReader::ConversionError(size_t position, size_t count) const {
    const std::string found = position < Line.size() ? Line.substr(position, count) : std::string();
    throw TFirmwareError(FormatPattern("line %zu: \"%s\" at column %zu is not a hexadecimal number",
                                       LineNumber, found.c_str(), position + 1));
}
