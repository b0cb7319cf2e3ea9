#pragma once

#include <functional>
#include <string>

// Where the window's parts write their debug lines (category, text): the debug grid and, while
// logging is on, the log file.
using TDebugSink = std::function<void(const std::string& category, const std::string& text)>;
