#pragma once

#include "core/uZarnetCore.h"
#include "uJsonOut.h"

#include <memory>
#include <vector>

// The JSON forms of what the core shows: one event, a telegram, the registry.
void WriteEvent(TJsonWriter& json, const TZARMessage& event);
void WriteTelegram(TJsonWriter& json, const TZARTelegram& telegram);
void WriteNodes(TJsonWriter& json, const std::vector<std::unique_ptr<TNode>>& nodes);
// A line that reached the debug sink without passing through the core.
void WriteDebugLine(TJsonWriter& json, std::string_view category, std::string_view text);
