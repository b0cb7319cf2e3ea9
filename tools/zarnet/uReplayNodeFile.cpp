#include "uReplayNodeFile.h"

namespace {

void ReportFailure(TReplay& replay, const std::string& error) {
    if (!error.empty())
        replay.PrintDebug("ERROR", error);
}

} // namespace

void TNodeFileReplay::Register(TReplay& replay) {
    replay.AddOption(
        {"--nodes", "FILE", [this](const std::string& value) { return ReadFileArgument(value, LoadFrom); }});
    replay.AddOption({"--save-nodes", "FILE",
                      [this](const std::string& value) { return ReadFileArgument(value, SaveTo); }});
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
