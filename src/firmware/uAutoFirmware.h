#pragma once

#include <optional>
#include <string>

class TFirmwareRepository;
class TNode;

// "Auto FW" at a node's boot: a node without an image gets the repository's image of its
// firmware type and version. Returns the "DEBUG" line to log when an image was assigned.
std::optional<std::string> AutoAssignFirmware(TNode& node, const TFirmwareRepository& repository);
