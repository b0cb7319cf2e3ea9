#include "uReplayNodeFile.h"

namespace {

std::string Remember(const std::string& value, std::string& target) {
    if (value.empty())
        return "FILE must not be empty";
    target = value;
    return {};
}

void ReportFailure(TReplay& replay, const std::string& error) {
    if (!error.empty())
        replay.PrintDebug("ERROR", error);
}

} // namespace

void TNodeFileReplay::Register(TReplay& replay) {
    replay.AddOption(
        {"--nodes", "FILE", [this](const std::string& value) { return Remember(value, LoadFrom); }});
    replay.AddOption(
        {"--save-nodes", "FILE", [this](const std::string& value) { return Remember(value, SaveTo); }});
}

// A node file that cannot be loaded is reported like any other node-file failure; the replay goes on.
std::string TNodeFileReplay::Start(TReplay& replay) {
    File.emplace(replay.Core);
    if (!LoadFrom.empty())
        ReportFailure(replay, File->LoadNodes(LoadFrom));
    return {};
}

void TNodeFileReplay::Finish(TReplay& replay) {
    if (!SaveTo.empty())
        ReportFailure(replay, File->SaveNodes(SaveTo));
}
