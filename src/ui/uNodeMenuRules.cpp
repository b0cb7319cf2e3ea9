/*
 * Computes what the node menu shows for a selection, which child ID is free and what the firmware
 * submenu lists, without touching a widget. The results are plain values taken from the arguments
 * at that moment, so a changed node, selection or repository needs a new call.
 */
#include "ui/uNodeMenuRules.h"

#include "firmware/uFirmwareRepository.h"
#include "model/uZarnetComponents.h"

#include <cmath>

namespace {

constexpr int IconNone = 40;
constexpr int IconImageOfToday = 41;
constexpr int IconImage = 42;

} // namespace

TNodeMenuState NodeMenuState(const TNode* node, const TSensor* sensor, bool rootSelected,
                             bool repositoryLoaded) {
    TNodeMenuState state;
    // A selected sensor comes with its node, so the commands meant for the node itself also
    // require that no sensor is selected.
    const bool nodeOnly = node != nullptr && sensor == nullptr;
    state.Info = node != nullptr;
    state.AssignFirmware = nodeOnly && repositoryLoaded && node->FirmwareAssignable;
    state.Reboot = node != nullptr && node->Rebootable;
    state.AddNode = rootSelected && node == nullptr;
    state.DeleteNode = nodeOnly && node->Deletable;
    state.AddSensor = nodeOnly && node->SensorsAddable;
    state.DeleteSensor = sensor != nullptr && sensor->Deletable;
    state.Settings = node != nullptr && !node->SystemNode;
    state.SettingsItems = nodeOnly && node->Configurable;
    state.BootloaderCommands = nodeOnly && node->ZARBootloader;
    state.RequestPresentation = node != nullptr && !node->SystemNode;
    state.Chart = sensor != nullptr;
    state.SetChecks = nodeOnly;
    if (nodeOnly) {
        state.ZARBootloaderChecked = node->ZARBootloader;
        state.BatteryChecked = node->Battery;
        state.FennickChecked = node->Fennick;
    }
    return state;
}

uint8_t LowestFreeChildID(const TNode& node) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end
    // on a full node.
    for (int id = 0; id <= 255; ++id)
        if (node.FindSensor(uint8_t(id)) == nullptr)
            return uint8_t(id);
    return 0;
}

std::vector<TFirmwareMenuEntry> FirmwareMenuEntries(const TFirmwareRepository& repository, double today) {
    std::vector<TFirmwareMenuEntry> entries;
    entries.push_back({QStringLiteral("None"), IconNone, FirmwareNoneTag});
    entries.push_back({QStringLiteral("-"), -1, FirmwareSeparatorTag});
    // The whole part is the day: 45000.25 and 45000.75 both give 45000, so the time of day does
    // not matter.
    const double todayDate = std::floor(today);
    for (size_t i = 0; i < repository.Count(); ++i) {
        const TFirmware& image = *repository.Item(i);
        const bool ofToday = std::floor(image.FileDate) == todayDate;
        // The tag is the image's index in the repository, which is never negative and so cannot
        // meet the two special tags. It holds only until the repository is loaded again.
        entries.push_back({QString::asprintf("%d.%d - %s", image.Type, image.Version, image.Name.c_str()),
                           ofToday ? IconImageOfToday : IconImage, int(i)});
    }
    return entries;
}
