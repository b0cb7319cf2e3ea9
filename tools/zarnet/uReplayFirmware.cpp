/*
 * Lets a replay work with firmware images and bootloader commands. Folder links the two phases:
 * the --firmware option fills it, and Start loads it into the controller's repository before the
 * input is read, or does nothing when it is empty. Directives then set fields of a node, and those
 * meant for the bootloader also reboot it.
 */
#include "uReplayFirmware.h"

#include "firmware/uFirmwareRepository.h"
#include "model/uTextFormat.h"

namespace {

// Reads an ID within the range the node menu's ID dialog allows.
std::string ReadID(std::string_view text, int lowest, uint8_t& id) {
    std::string error = TReplay::ReadByte(text, "ID", id);
    // ReadByte alone would let 255 through, and 0 where lowest is 1.
    if (error.empty() && (id < lowest || id > 254))
        error = FormatPattern("ID must be %d..254, not %d", lowest, id);
    return error;
}

// Arms one bootloader command and reboots the node so that its bootloader asks for it.
TReplayDirective BootloaderCommand(TReplay& replay, std::string name, int lowestID, uint8_t TNode::*field) {
    // The field is a pointer to a member of TNode, so the same closure serves both NewID and
    // NewParentID.
    return {std::move(name), "N ID", 2, false, [&replay, lowestID, field](const TDirectiveLine& line) {
                TNode* node = nullptr;
                uint8_t id = 0;
                std::string error = replay.ReadNode(line.Arg(0), node);
                if (error.empty())
                    error = ReadID(line.Arg(1), lowestID, id);
                if (!error.empty())
                    return error;
                // Set before the reboot, so that the value is already in place when the bootloader
                // asks.
                node->*field = id;
                replay.Core.RebootNode(node, true);
                return std::string();
            }};
}

} // namespace

void TFirmwareReplay::Register(TReplay& replay) {
    replay.AddOption({"--firmware", "DIR", [this](const std::string& folder) {
                          if (folder.empty())
                              return std::string("expected a folder");
                          Folder = folder;
                          return std::string();
                      }});
    replay.AddOption(FlagOption("--autofw", replay.Settings.AutoFW));
    replay.AddDirective({"assign", "N INDEX|none", 2, false,
                         [this, &replay](const TDirectiveLine& line) { return Assign(replay, line); }});
    replay.AddDirective({"clear-eeprom", "N", 1, false, [&replay](const TDirectiveLine& line) {
                             TNode* node = nullptr;
                             std::string error = replay.ReadNode(line.Arg(0), node);
                             if (error.empty()) {
                                 // The same order as in BootloaderCommand: first the request, then
                                 // the reboot.
                                 node->ClearEEPROMPending = true;
                                 replay.Core.RebootNode(node, true);
                             }
                             return error;
                         }});
    // The lowest ID differs: new-id refuses 0, while new-parent accepts it.
    replay.AddDirective(BootloaderCommand(replay, "new-id", 1, &TNode::NewID));
    replay.AddDirective(BootloaderCommand(replay, "new-parent", 0, &TNode::NewParentID));
}

std::string TFirmwareReplay::Start(TReplay& replay) {
    if (Folder.empty())
        return {};
    // A table that fails part-way leaves the images before the fault usable, as in the program.
    replay.Controller.Repository().Load(Folder);
    return {};
}

std::string TFirmwareReplay::Assign(TReplay& replay, const TDirectiveLine& line) {
    TNode* node = nullptr;
    if (std::string error = replay.ReadNode(line.Arg(0), node); !error.empty())
        return error;
    if (line.Arg(1) == "none") {
        node->AssignedFirmware = nullptr;
        return {};
    }
    const TFirmwareRepository& repository = replay.Controller.Repository();
    const auto index = ReadInteger(line.Arg(1));
    // With three images 0 to 2 pass and 3 is refused. An empty repository gets its own text
    // because Count() - 1 would wrap round to a huge unsigned number. The argument is a view
    // without a closing null, hence the explicit length in the pattern.
    if (!index || *index < 0 || static_cast<size_t>(*index) >= repository.Count())
        return repository.Count() == 0
                   ? "the repository holds no image"
                   : FormatPattern("INDEX must be none or 0..%zu, not \"%.*s\"", repository.Count() - 1,
                                   static_cast<int>(line.Arg(1).size()), line.Arg(1).data());
    node->AssignedFirmware = repository.Item(static_cast<size_t>(*index));
    return {};
}
