#pragma once

#include "core/uZarnetCore.h"
#include "uJsonOut.h"

#include <memory>
#include <vector>

// The JSON forms of what the core shows: its events by kind (a log line; a line for the gateway
// or from the relay client; a telegram; a node, its sensor or its parent), a telegram, the registry.
void WriteLogEvent(TJsonWriter& json, std::string_view category, std::string_view text);
void WriteTextEvent(TJsonWriter& json, int32_t kind, std::string_view text);
void WriteTelegramEvent(TJsonWriter& json, int32_t kind, const TZARTelegram& telegram);
// A node added (with its sensor, when one was) or its parent changed.
void WriteNodeEvent(TJsonWriter& json, int32_t kind, const TNode* node, const TSensor* sensor = nullptr);
void WriteTelegram(TJsonWriter& json, const TZARTelegram& telegram);
void WriteNodes(TJsonWriter& json, const std::vector<std::unique_ptr<TNode>>& nodes);
// A line that reached the debug sink without passing through the core.
void WriteDebugLine(TJsonWriter& json, std::string_view category, std::string_view text);
