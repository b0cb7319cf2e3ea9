/*
 * Writes chartable readings to a CSV file, one line each. WriteReadingsFile puts the header first,
 * passes each sensor's readings from the database straight to WriteReading, and commits only after
 * every sensor was read without an error.
 */
#include "history/uHistoryExport.h"

#include "core/uTypeTables.h"

#include <charconv>

namespace {

std::string NumberText(double value) {
    char digits[32];
    return {digits, std::to_chars(digits, digits + sizeof digits, value).ptr};
}

} // namespace

void WriteReadingsHeader(TCsvFile& file) {
    static const std::vector<std::string> header = {"Time", "Node", "Sensor", "Type", "Value"};
    file.Write(header);
}

void WriteReading(TCsvFile& file, const THistorySeriesKey& key, TSeriesPoint point) {
    file.Write(std::vector<std::string>{IsoUtcText(point.Time), std::to_string(key.Node),
                                        std::to_string(key.Sensor), TypeName(key.Command, key.Type),
                                        NumberText(point.Value)});
}

std::string WriteReadingsFile(THistoryDatabase& database,
                              const std::vector<std::pair<uint8_t, uint8_t>>& sensors, int64_t from,
                              int64_t to, const std::string& fileName) {
    TCsvFile file(fileName);
    WriteReadingsHeader(file);
    for (const auto& [node, sensor] : sensors) {
        const std::string error = database.ReadReadings(
            node, sensor, from, to,
            [&file](const THistorySeriesKey& key, TSeriesPoint point) { WriteReading(file, key, point); });
        if (!error.empty())
            return error; // the file is left as it was
    }
    return file.Commit();
}
