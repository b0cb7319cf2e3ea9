#pragma once

#include <string>
#include <string_view>
#include <vector>

using TCsvRecord = std::vector<std::string>;

// Comma-separated records as RFC 4180 has them: quoted fields may hold commas, doubled quotes and
// line breaks; a record ends at CR LF, LF or CR; blanks belong to the value. Blank lines hold no
// record, so a stray empty line in a hand-edited table does no harm.
std::vector<TCsvRecord> ReadCsv(std::string_view text);
