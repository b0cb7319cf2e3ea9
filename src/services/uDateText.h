#pragma once

#include "model/uClock.h"

#include <QString>

// Texts of the program's date-times (local wall-clock day counts).

// The grids' and debug list's stamp: the system's short date and its long time without zone.
QString GridTimestamp(TDateTime value);
// "yyyy-mm-dd hh:nn:ss.zzz", the log file's stamp.
QString LogTimestamp(TDateTime value);
// "YYYYMMDD-hhnnss", the log file's name part.
QString FileTimestamp(TDateTime value);
