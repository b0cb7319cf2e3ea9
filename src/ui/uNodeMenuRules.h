#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class TFirmwareRepository;
class TNode;
class TSensor;

// What the node menu shows for a selection; the items not named here are always shown.
struct TNodeMenuState {
    bool Info = false;
    bool AssignFirmware = false;
    bool Reboot = false;
    bool AddNode = false;
    bool DeleteNode = false;
    bool AddSensor = false;
    bool DeleteSensor = false;
    bool Settings = false;
    bool SettingsItems = false;
    bool BootloaderCommands = false;
    bool RequestPresentation = false;
    bool Chart = false; // and "Add to chart", which acts while a chart is open
    // The check marks of the settings items are taken from the node only when no sensor is selected.
    bool SetChecks = false;
    bool ZARBootloaderChecked = false;
    bool BatteryChecked = false;
    bool FennickChecked = false;
};

TNodeMenuState NodeMenuState(const TNode* node, const TSensor* sensor, bool rootSelected,
                             bool repositoryLoaded);

// The lowest child ID the node does not use yet; 0 when it has all 256.
uint8_t LowestFreeChildID(const TNode& node);

struct TFirmwareMenuEntry {
    QString Caption;
    int Icon = 0;
    int Tag = 0;
};

// "None", a separator, then one entry per image; an image whose file is dated today stands out.
std::vector<TFirmwareMenuEntry> FirmwareMenuEntries(const TFirmwareRepository& repository, double today);

constexpr int FirmwareNoneTag = -1;
constexpr int FirmwareSeparatorTag = -2;
