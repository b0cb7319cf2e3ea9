#pragma once

#include "controller/uController.h"
#include "core/uFakeLinks.h"
#include "core/uZarnetCore.h"
#include "uJsonOut.h"
#include "uOptions.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TReplay;

// A directive line "!name ARG ARG ... [REST]", cut at blanks.
class TDirectiveLine {
public:
    explicit TDirectiveLine(std::string_view line);

    std::string_view Name() const { return NameText; }
    size_t Count() const { return Args.size(); }
    std::string_view Arg(size_t i) const { return Args.at(i); }
    // The text after the first n arguments and the one blank that follows them.
    std::string_view Rest(size_t n) const;

private:
    std::string_view Line;
    std::string_view NameText;
    std::vector<std::string_view> Args;
};

struct TReplayDirective {
    std::string Name;  // without the "!"
    std::string Usage; // the arguments, for the error text
    size_t Args = 0;   // blank-separated arguments
    bool Rest = false; // the rest of the line follows the arguments
    // Returns what is wrong, or "" when the directive was carried out.
    std::function<std::string(const TDirectiveLine&)> Run;
};

// One feature of the replay: it registers its options and directives and may hook into the run.
class TReplayExtension {
public:
    virtual ~TReplayExtension() = default;
    virtual void Register(TReplay& replay) = 0;
    // After the default nodes exist, before the input is read. An error ends the run with status 2.
    virtual std::string Start(TReplay&) { return {}; }
    // At the end of the input, before the final dump and the summary.
    virtual void Finish(TReplay&) {}
};

// Every extension of the replay; a feature adds itself here.
std::vector<std::unique_ptr<TReplayExtension>> ReplayExtensions();

// `zarnet replay`: a capture run offline through a controller on links without a wire; what the
// controller tells of the core is printed as JSON Lines.
class TReplay {
public:
    TReplay(std::ostream& out, std::ostream& err);
    ~TReplay();
    TReplay(const TReplay&) = delete;
    TReplay& operator=(const TReplay&) = delete;

    // Returns the exit status: 0 when the input was read to its end, 2 for bad options or input.
    int Run(const std::vector<std::string>& args, std::istream& standardInput);

    void AddOption(TToolOption option);
    void AddDirective(TReplayDirective directive);

    // Output, one JSON object a line; --quiet silences all but the summary.
    void Print(const TJsonWriter& json);
    void PrintError(std::string_view what);
    void PrintDebug(std::string_view category, std::string_view text);
    void PrintDump();

    // Gateway data as the link delivers it.
    void HandOver(std::string_view data);

    // Argument readers for directives: each returns what is wrong, or "".
    std::string ReadNode(std::string_view text, TNode*& node) const;
    static std::string ReadByte(std::string_view text, std::string_view what, uint8_t& value);
    static std::string ReadSwitch(std::string_view text, bool& value);

    TFakeLink Gateway;
    TFakeRelay Relay;
    TController Controller;
    TZarnet& Core;
    // What the options ask of the controller, applied as the run starts. The switches the core
    // starts with, Auto ID among them.
    TAppSettings Settings = ReplaySettings();

    bool Quiet = false;
    bool DumpAtEnd = false;
    size_t Chunk = 0; // 0: runs of whole lines

private:
    std::string ParseArguments(const std::vector<std::string>& args, std::string& fileName);
    void PrintUsage();
    void ReadInput(std::istream& in);
    void RunDirective(std::string_view line);
    void GatewayData(std::string_view data);
    void FlushChunks();
    static TAppSettings ReplaySettings();
    // Each event of the core once, and the controller's own lines, as they come.
    void PrintEvents();
    void PrintLogLine(TLogSource source, const std::string& category, const std::string& text);
    void PrintSummary();
    void PrintLine(std::string_view text);
    void FlushOutput();

    std::ostream& Out;
    std::ostream& Err;
    std::vector<std::unique_ptr<TReplayExtension>> Extensions;
    std::vector<TToolOption> Options;
    std::vector<TReplayDirective> Directives;
    bool HelpRequested = false;
    std::string PendingData; // gateway data for --chunk, less than one chunk
    TJsonWriter Json;
    std::string OutBlock; // lines for standard output not yet written
};
