/*
 * Looks up an image for a node that has none and leaves an existing assignment untouched.
 */
#include "firmware/uAutoFirmware.h"

#include "firmware/uFirmwareRepository.h"
#include "model/uTextFormat.h"
#include "model/uZarnetComponents.h"

std::optional<std::string> AutoAssignFirmware(TNode& node, const TFirmwareRepository& repository) {
    if (node.AssignedFirmware != nullptr)
        return std::nullopt;
    // A miss leaves the pointer null, so a later call searches again.
    node.AssignedFirmware = repository.FindFirmware(node.FirmwareType, node.FirmwareVersion);
    if (node.AssignedFirmware == nullptr)
        return std::nullopt;
    return FormatPattern("Assigned firmware=%s to node=%d", node.AssignedFirmware->Name.c_str(), node.ID);
}
