#include "uReplay.h"

#include "core/uCommandLineText.h"
#include "model/uTextFormat.h"
#include "uEventJson.h"
#include "uLineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

namespace {

// Standard output is written in blocks of about this size.
constexpr size_t OutBlockBytes = 64 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A directive without its line feed; a capture edited on Windows must not end every one in "\r".
std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The fixed clock is global; a replay leaves it as it found it.
class TClockGuard {
public:
    ~TClockGuard() { FixClock(std::nullopt); }
};

} // namespace

// Splits the line at blanks into views of the caller's text, which must outlive this object. "!set
// 1 2" gives the name "set" and the arguments "1" and "2"; blanks after the "!" are skipped, so "!
// set" has the same name.
TDirectiveLine::TDirectiveLine(std::string_view line) : Line(line) {
    size_t pos = 1; // after the "!"
    bool first = true;
    while (pos < Line.size()) {
        if (IsBlank(Line[pos])) {
            ++pos;
            continue;
        }
        const size_t end =
            std::find_if(Line.begin() + static_cast<std::ptrdiff_t>(pos), Line.end(), IsBlank) - Line.begin();
        const std::string_view token = Line.substr(pos, end - pos);
        if (first)
            NameText = token;
        else
            Args.push_back(token);
        first = false;
        pos = end;
    }
}

std::string_view TDirectiveLine::Rest(size_t n) const {
    // The tokens are views into Line, so the end of one gives its position there. at() throws when
    // n is greater than the number of arguments; callers must have checked the count.
    const std::string_view last = n == 0 ? NameText : Args.at(n - 1);
    size_t pos = static_cast<size_t>(last.data() + last.size() - Line.data());
    // Only one blank is the separator; further ones belong to the rest. For "!x 1  ab" with two
    // blanks before "ab", Rest(1) is " ab".
    if (pos < Line.size() && IsBlank(Line[pos]))
        ++pos;
    return Line.substr(pos);
}

TReplay::TReplay(std::ostream& out, std::ostream& err)
    : Controller(TProgramFiles{}, TControllerLinks{&Gateway, &Relay}), Core(Controller.Core()), Out(out),
      Err(err), Extensions(ReplayExtensions()) {
    Relay.OnSend = [this](const std::string& data) {
        TJsonWriter json;
        Print(json.BeginObject().Field("Relay", data).EndObject());
    };
    // Options and directives are registered while the object is built, so that Run can parse them
    // and the usage text can list them.
    AddOption(FlagOption("--help", HelpRequested));
    for (const auto& extension : Extensions)
        extension->Register(*this);
}

TReplay::~TReplay() = default;

TAppSettings TReplay::ReplaySettings() {
    TAppSettings settings;
    settings.AutoID = true;
    return settings;
}

void TReplay::AddOption(TToolOption option) {
    Options.push_back(std::move(option));
}

void TReplay::AddDirective(TReplayDirective directive) {
    Directives.push_back(std::move(directive));
}

int TReplay::Run(const std::vector<std::string>& args, std::istream& standardInput) {
    // Declared first, so the clock is released on every return below.
    const TClockGuard clockGuard;
    std::string fileName;
    if (const std::string error = ParseArguments(args, fileName); !error.empty()) {
        Err << CommandLineErrorText("zarnet replay", error);
        return 2;
    }
    if (HelpRequested) {
        PrintUsage();
        return 0;
    }
    std::ifstream file;
    if (!fileName.empty()) {
        // If the check itself fails, it counts as no folder and opening the file tells the reason.
        std::error_code ignored;
        if (std::filesystem::is_directory(fileName, ignored)) {
            Err << "zarnet replay: cannot read " << fileName << ": it is a folder\n";
            return 2;
        }
        // Binary, so that no line end or other byte of the capture is translated on the way in.
        file.open(fileName, std::ios::binary);
        if (!file) {
            Err << "zarnet replay: cannot read " << fileName << ": " << std::strerror(errno) << '\n';
            return 2;
        }
    }
    // Applied before anything is printed: the first settings of a run tell the switches, which a
    // replay does not print.
    Controller.ApplySettings(Settings);
    // The capture's gateway takes what the core sends, as the one that recorded it did.
    Controller.Connect();
    // Connected before the default nodes are added, so that adding them can be heard as events.
    PrintEvents();
    Core.AddDefaultNodes();
    for (const auto& extension : Extensions) {
        if (const std::string error = extension->Start(*this); !error.empty()) {
            // What was printed so far still sits in OutBlock and goes out ahead of the error.
            FlushOutput();
            Err << "zarnet replay: " << error << '\n';
            return 2;
        }
    }
    ReadInput(fileName.empty() ? standardInput : file);
    // A last chunk shorter than Chunk is still waiting here; it must reach the core before the
    // extensions finish and the counters are printed.
    FlushChunks();
    for (const auto& extension : Extensions)
        extension->Finish(*this);
    if (DumpAtEnd)
        PrintDump();
    PrintSummary();
    return 0;
}

void TReplay::PrintUsage() {
    Out << "usage: zarnet replay [options] [FILE]\n"
           "Runs a capture of gateway traffic (FILE, or standard input) through the core and prints\n"
           "what the core does as JSON Lines.\n\noptions:\n";
    Out << OptionList(Options);
    Out << "\ndirectives, input lines beginning with \"!\":\n";
    for (const auto& directive : Directives)
        Out << "  !" << directive.Name << (directive.Usage.empty() ? "" : " " + directive.Usage) << '\n';
}

// An empty fileName afterwards means standard input.
std::string TReplay::ParseArguments(const std::vector<std::string>& args, std::string& fileName) {
    std::vector<std::string> files;
    if (std::string error = ParseOptions(args, Options, files); !error.empty())
        return error;
    if (files.size() > 1)
        return UnexpectedArgumentText(files[1]) + ": one input file at most";
    fileName = files.empty() ? std::string() : files[0];
    return {};
}

void TReplay::ReadInput(std::istream& in) {
    TLineReader reader(in, '!');
    TLineReader::TPiece piece;
    bool skippingDirective = false;
    while (reader.Next(piece)) {
        // A directive that is too long arrives in several pieces. Its first piece reports the
        // error, the later ones are dropped here, and the next line start ends the skipping.
        // Without this its tail would be fed to the gateway as data.
        if (piece.StartsLine)
            skippingDirective = false;
        if (skippingDirective)
            continue;
        // front() is allowed because Next returns true only with text. The marker counts only at a
        // line start; a "!" opening a later piece of a long line is data.
        if (piece.StartsLine && piece.Text.front() == '!') {
            if (!piece.EndsLine) {
                PrintError("directive longer than " + std::to_string(TLineReader::MaxPiece) + " bytes");
                skippingDirective = true;
                continue;
            }
            // Data read before the directive must reach the core before the directive acts. It
            // also means that PendingData is empty whenever a directive runs.
            FlushChunks();
            RunDirective(WithoutLineEnd(piece.Text));
            continue;
        }
        GatewayData(piece.Text);
    }
}

// With Chunk 0 the data goes on just as the reader cut it. Otherwise pieces are joined and cut
// anew without regard to lines: with Chunk 4, "ab" waiting and "cdefg" arriving, "abcd" is handed
// over and "efg" waits.
void TReplay::GatewayData(std::string_view data) {
    if (Chunk == 0) {
        HandOver(data);
        return;
    }
    // Full chunks leave at once, so the joined run never has to be held whole.
    PendingData += data;
    size_t pos = 0;
    for (; PendingData.size() - pos >= Chunk; pos += Chunk)
        HandOver(std::string_view(PendingData).substr(pos, Chunk));
    PendingData.erase(0, pos);
}

void TReplay::FlushChunks() {
    if (!PendingData.empty())
        HandOver(PendingData);
    PendingData.clear();
}

void TReplay::HandOver(std::string_view data) {
    Gateway.Deliver(std::string(data));
}

// A failing directive is reported and the replay goes on with the next line.
void TReplay::RunDirective(std::string_view text) {
    const TDirectiveLine line(text);
    const auto directive = std::find_if(Directives.begin(), Directives.end(),
                                        [&line](const auto& d) { return d.Name == line.Name(); });
    if (directive == Directives.end()) {
        PrintError("unknown directive !" + std::string(line.Name()));
        return;
    }
    // A directive with Rest needs at least Args arguments, as free text may follow; any other
    // needs exactly that many. With Args 1, "!x 1 some text" passes only if Rest is set.
    const bool arity = directive->Rest ? line.Count() >= directive->Args : line.Count() == directive->Args;
    std::string error;
    if (!arity)
        error = "usage: !" + directive->Name + (directive->Usage.empty() ? "" : " " + directive->Usage);
    else
        error = directive->Run(line);
    if (!error.empty())
        PrintError("!" + directive->Name + ": " + error);
}

void TReplay::PrintEvents() {
    // These three make a handler for a given event kind. The handlers share the one Json writer,
    // so each clears it first and prints before it returns.
    const auto telegramEvent = [this](int32_t kind) {
        return [this, kind](const TZARTelegram& telegram) {
            Json.Clear();
            WriteTelegramEvent(Json, kind, telegram);
            Print(Json);
        };
    };
    const auto textEvent = [this](int32_t kind) {
        return [this, kind](const std::string& text, bool) {
            Json.Clear();
            WriteTextEvent(Json, kind, text);
            Print(Json);
        };
    };
    const auto nodeEvent = [this](int32_t kind) {
        // The sensor defaults to null, so one handler serves signals with and without a sensor.
        return [this, kind](TNode* node, TSensor* sensor = nullptr) {
            Json.Clear();
            WriteNodeEvent(Json, kind, node, sensor);
            Print(Json);
        };
    };
    // --quiet prints no event: none is even written, nor heard.
    if (Quiet)
        return;
    TController* c = &Controller;
    QObject::connect(c, &TController::LogLine,
                     [this](TLogSource source, const std::string& category, const std::string& text) {
                         PrintLogLine(source, category, text);
                     });
    QObject::connect(
        c, &TController::TelegramSent,
        [sent = telegramEvent(ZM_TRANSMITTED)](const TZARTelegram& telegram, bool) { sent(telegram); });
    QObject::connect(c, &TController::TelegramReceived, telegramEvent(ZM_RECEIVED));
    QObject::connect(c, &TController::LineTransmitted, textEvent(ZM_TRANSMIT));
    QObject::connect(c, &TController::RelayLineForwarded, textEvent(ZM_RELAY_INPUT));
    QObject::connect(c, &TController::NodeChanged, telegramEvent(ZM_NODE_CHANGED));
    QObject::connect(c, &TController::UpdateStarted, telegramEvent(ZM_UPDATE_STARTED));
    QObject::connect(c, &TController::ChildPresented, telegramEvent(ZM_PRESENTATION));
    QObject::connect(c, &TController::NodeBooting, telegramEvent(ZM_FIRMWARE_CONFIG_REQUEST));
    QObject::connect(c, &TController::NodeAdded,
                     [added = nodeEvent(ZM_NODE_ADDED)](TNode* node) { added(node); });
    QObject::connect(c, &TController::SensorAdded, nodeEvent(ZM_SENSOR_ADDED));
    QObject::connect(c, &TController::ParentChanged,
                     [changed = nodeEvent(ZM_PARENT_CHANGED)](TNode* node) { changed(node); });
}

// The core's lines are its events; the controller's are debug lines; the lines for the gateway
// are told by their events already.
void TReplay::PrintLogLine(TLogSource source, const std::string& category, const std::string& text) {
    switch (source) {
    case TLogSource::Core:
        Json.Clear();
        WriteLogEvent(Json, category, text);
        Print(Json);
        break;
    case TLogSource::Program:
        PrintDebug(category, text);
        break;
    case TLogSource::Gateway:
        break;
    }
}

// Everything that --quiet silences passes through here; PrintLine itself prints regardless.
void TReplay::Print(const TJsonWriter& json) {
    if (!Quiet)
        PrintLine(json.Text());
}

void TReplay::PrintLine(std::string_view text) {
    OutBlock.append(text);
    OutBlock += '\n';
    if (OutBlock.size() >= OutBlockBytes)
        FlushOutput();
}

// Hands the block to the stream but does not flush the stream itself.
void TReplay::FlushOutput() {
    Out.write(OutBlock.data(), static_cast<std::streamsize>(OutBlock.size()));
    OutBlock.clear();
}

void TReplay::PrintError(std::string_view what) {
    TJsonWriter json;
    json.BeginObject().Field("Error", what).EndObject();
    // Errors are not lost under --quiet: they go to the error stream instead, at once and not by
    // way of OutBlock.
    if (Quiet)
        Err << json.Text() << '\n';
    else
        Print(json);
}

void TReplay::PrintDebug(std::string_view category, std::string_view text) {
    TJsonWriter json;
    WriteDebugLine(json, category, text);
    Print(json);
}

// Goes through Print, so --quiet drops the dump as well.
void TReplay::PrintDump() {
    TJsonWriter json;
    WriteNodes(json, Core.Nodes);
    Print(json);
}

void TReplay::PrintSummary() {
    TJsonWriter json;
    json.BeginObject()
        .Field("RxCount", Core.RxCount)
        .Field("TxCount", Core.TxCount)
        .Field("ErrorCount", Core.ErrorCount)
        .Field("MsgCounter", Core.MsgCounter)
        .Field("Triggers", Core.Triggers.size())
        .EndObject();
    // PrintLine and not Print: the summary appears even with --quiet. The flush after it empties
    // OutBlock for the last time in a run.
    PrintLine(json.Text());
    FlushOutput();
}

// A text that is no byte leaves node untouched; a valid ID that the core does not know sets it to
// null and returns an error. Callers may use node only when the result is empty.
std::string TReplay::ReadNode(std::string_view text, TNode*& node) const {
    uint8_t id = 0;
    if (std::string error = ReadByte(text, "node ID", id); !error.empty())
        return error;
    node = Core.FindNode(id);
    return node ? std::string() : FormatPattern("unknown node %d", id);
}

std::string TReplay::ReadByte(std::string_view text, std::string_view what, uint8_t& value) {
    return ReadByteArgument(text, what, value);
}

// Exactly one character is accepted, so "true", "01" and " 1" are errors, and value then keeps
// what it had.
std::string TReplay::ReadSwitch(std::string_view text, bool& value) {
    if (text != "0" && text != "1")
        return "expected 0 or 1, not \"" + std::string(text) + "\"";
    value = text == "1";
    return {};
}
