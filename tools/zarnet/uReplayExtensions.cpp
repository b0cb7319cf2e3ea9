/*
 * Builds the list of features that make up a replay; each call creates a new set, owned by the
 * caller, with the core's directives first.
 */
#include "uReplayCore.h"
#include "uReplayFirmware.h"
#include "uReplayHistory.h"
#include "uReplayNodeFile.h"

std::vector<std::unique_ptr<TReplayExtension>> ReplayExtensions() {
    std::vector<std::unique_ptr<TReplayExtension>> extensions;
    extensions.push_back(std::make_unique<TCoreReplay>());
    extensions.push_back(std::make_unique<TNodeFileReplay>());
    extensions.push_back(std::make_unique<TFirmwareReplay>());
    extensions.push_back(std::make_unique<THistoryReplay>());
    return extensions;
}
