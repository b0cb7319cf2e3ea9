#pragma once

#include "core/uCsvWriter.h"
#include "history/uHistoryDatabase.h"

#include <string>
#include <utility>
#include <vector>

// Readings as CSV: Time (ISO 8601, UTC), Node, Sensor, Type (its name), Value.
void WriteReadingsHeader(TCsvFile& file);
void WriteReading(TCsvFile& file, const THistorySeriesKey& key, TSeriesPoint point);

// The chartable readings of each sensor in [from, to), sensor after sensor, oldest first.
std::string WriteReadingsFile(THistoryDatabase& database,
                              const std::vector<std::pair<uint8_t, uint8_t>>& sensors, int64_t from,
                              int64_t to, const std::string& fileName);
