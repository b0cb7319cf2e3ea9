/*
 * Loads a folder of firmware images and finds them by type and version. Load reads the CSV table,
 * and each row after the first becomes a TFirmware whose LoadHex fills its buffer through
 * TIntelHexReader and then derives size, blocks and checksums. Failures travel up as
 * TFirmwareError to Load, which logs them and returns false. The repository owns the images, so
 * pointers from FindFirmware or Item are good only until the next Load that clears the list.
 */
#include "firmware/uFirmwareRepository.h"

#include "firmware/uCsvReader.h"
#include "firmware/uHexDigit.h"
#include "firmware/uIntelHex.h"
#include "model/uTextFormat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace {

constexpr qint64 ReadChunkBytes = 64 * 1024;

QString FilePath(const std::string& fileName) {
    return QFile::decodeName(QByteArray::fromStdString(fileName));
}

// Whole days since 30 December 1899 plus the elapsed part of the local day: 1 January 1900 at
// 18:00 gives 2.75.
TDateTime ToDateTime(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    return static_cast<double>(QDate(1899, 12, 30).daysTo(local.date())) +
           local.time().msecsSinceStartOfDay() / 86400000.0;
}

std::optional<long long> ReadDigits(std::string_view digits, int base) {
    // Checked after each digit, so the value cannot overflow: the largest one let through, times
    // 16 plus 15, still fits a long long.
    constexpr long long Limit = 0xFFFFFFFFLL;
    if (digits.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        // A letter is refused in a decimal number too, as its digit value is at least 10.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > Limit)
            return std::nullopt;
    }
    return value;
}

std::string ReadTableFile(const std::string& path) {
    QFile file(FilePath(path));
    if (!file.open(QIODevice::ReadOnly))
        throw TFirmwareError(FormatPattern("Cannot read \"%s\": %s", path.c_str(),
                                           file.errorString().toLocal8Bit().constData()));
    // Asking for one byte beyond the limit tells a table that just fits from a larger one without
    // reading the rest.
    const QByteArray content = file.read(static_cast<qint64>(TFirmwareRepository::MaxTableBytes) + 1);
    if (content.size() > static_cast<qsizetype>(TFirmwareRepository::MaxTableBytes))
        throw TFirmwareError(FormatPattern("Cannot read \"%s\": the table is larger than %zu bytes",
                                           path.c_str(), TFirmwareRepository::MaxTableBytes));
    return content.toStdString();
}

} // namespace

// Skips leading blanks, then takes a sign, then "$". "$1F" gives 31 and "70000" wraps to 4464.
// "-1" gives 65535, the same value as a cell that cannot be read, and a trailing blank makes a
// cell unreadable.
uint16_t ReadFirmwareNumber(const std::string& cell) {
    std::string_view text(cell);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const bool hexadecimal = !text.empty() && text.front() == '$';
    if (hexadecimal)
        text.remove_prefix(1);
    const std::optional<long long> value = ReadDigits(text, hexadecimal ? 16 : 10);
    if (!value)
        return 0xFFFF;
    return static_cast<uint16_t>(negative ? -*value : *value);
}

TFirmware::TFirmware() {
    // Data has no initializer of its own; this gives it defined bytes before any load.
    Data.fill(0xFF);
}

void TFirmware::LoadHex() {
    // Cleared first, so a load that throws leaves the image marked as not loaded.
    Loaded = false;
    FileDate = 0;
    const QString path = FilePath(FileName);
    const QFileInfo info(path);
    if (!info.isFile())
        throw TFirmwareError(FormatPattern("Cannot read HEX file \"%s\": %s", FileName.c_str(),
                                           info.exists() ? "not a file" : "no such file"));
    FileDate = ToDateTime(info.lastModified());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TFirmwareError(FormatPattern("Cannot read HEX file \"%s\": %s", FileName.c_str(),
                                           file.errorString().toLocal8Bit().constData()));
    // Addresses the file leaves out stay 0xFF and enter the checksums; filling again keeps bytes
    // of an earlier load out.
    Data.fill(0xFF);
    TIntelHexReader reader(Data);
    try {
        QByteArray chunk;
        // An empty read means the end of the file or an error, hence the error test after the
        // loop.
        while (!(chunk = file.read(ReadChunkBytes)).isEmpty())
            reader.Feed(std::string_view(chunk.constData(), static_cast<size_t>(chunk.size())));
        if (file.error() != QFileDevice::NoError)
            throw TFirmwareError(file.errorString().toLocal8Bit().toStdString());
        // Needed for a last record that has no line break after it.
        reader.Finish();
    } catch (const TFirmwareError& error) {
        // The reader knows just the line and column; the file name is added here, also to the read
        // error thrown above.
        throw TFirmwareError(
            FormatPattern("Cannot read HEX file \"%s\": %s", FileName.c_str(), error.what()));
    }
    const long highest = reader.HighestAddress();
    // Rounds up to whole 128-byte pages: a highest address of 133 gives 256 bytes and so 16
    // blocks. With no byte written the size is 0.
    Size = highest < 0 ? 0 : static_cast<uint16_t>((highest / 128 + 1) * 128);
    Blocks = static_cast<uint16_t>(Size / BlockSize);
    // Image() measures itself by Blocks, so Blocks must be set before either checksum.
    CRC = Crc16Modbus(Image());
    SHA256 = Sha256(Image());
    Loaded = true;
}

std::span<const uint8_t> TFirmware::Block(uint16_t b) const {
    // Blocks is a public field, so the second test keeps the span inside Data whatever value it
    // holds.
    if (b >= Blocks || (size_t{b} + 1) * BlockSize > Capacity)
        return {};
    return std::span<const uint8_t>(Data).subspan(size_t{b} * BlockSize, BlockSize);
}

std::span<const uint8_t> TFirmware::Image() const {
    return std::span<const uint8_t>(Data).first(std::min(size_t{Blocks} * BlockSize, Capacity));
}

bool TFirmwareRepository::Load(const std::string& folder) {
    if (!folder.empty())
        Folder = folder;
    if (Folder.empty())
        return false;
    // Destroys the images loaded so far, even if the new table then fails to load.
    Firmwares.clear();
    Loaded = false;
    try {
        LoadTable();
    } catch (const TFirmwareError& error) {
        Log(this, "ERROR", error.what());
        return false;
    }
    Log(this, "REPO", FormatPattern("FW repository loaded. Items=%zu", Firmwares.size()));
    Loaded = true;
    return true;
}

void TFirmwareRepository::LoadTable() {
    const std::string tablePath = Folder + "/" + TableName;
    const std::vector<TCsvRecord> records = ReadCsv(ReadTableFile(tablePath));
    // Row 0 is taken as the heading and skipped.
    for (size_t row = 1; row < records.size(); ++row) {
        // Tested before the row is loaded, so a row too many is refused without reading its HEX
        // file.
        if (Firmwares.size() >= MaxImages)
            throw TFirmwareError(
                FormatPattern("Cannot read \"%s\": more than %zu images", tablePath.c_str(), MaxImages));
        LoadRecord(records[row]);
    }
}

void TFirmwareRepository::LoadRecord(const std::vector<std::string>& record) {
    // Cells are numbered from 1, and a short row yields empty ones: a missing type becomes 0xFFFF,
    // and a missing file name leaves the folder itself as the path, which LoadHex refuses.
    const auto cell = [&record](size_t number) {
        return number <= record.size() ? record[number - 1] : std::string();
    };
    auto firmware = std::make_unique<TFirmware>();
    firmware->Type = ReadFirmwareNumber(cell(1));
    firmware->Name = cell(2);
    firmware->Version = ReadFirmwareNumber(cell(3));
    firmware->FileName = Folder + "/" + cell(4);
    firmware->LoadHex();
    // The image joins the list only after LoadHex succeeded; if that throws, the unique_ptr frees
    // it.
    const TFirmware& added = *Firmwares.emplace_back(std::move(firmware));
    Log(this, "REPO",
        FormatPattern("FW \"%s\" loaded. t=%d, v=%d, blocks=%d, crc=0x%4.4X", added.Name.c_str(), added.Type,
                      added.Version, added.Blocks, added.CRC));
}

TFirmware* TFirmwareRepository::FindFirmware(uint16_t type, uint16_t version) const {
    // Rows are searched in table order, so the first of two with the same type and version wins.
    const auto found = std::find_if(Firmwares.begin(), Firmwares.end(), [&](const auto& firmware) {
        return firmware->Type == type && firmware->Version == version;
    });
    return found == Firmwares.end() ? nullptr : found->get();
}
