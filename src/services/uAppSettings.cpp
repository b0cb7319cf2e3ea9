/*
 * Moves the program's settings between an ini file and TAppSettings. Reading starts from a
 * settings object that holds the defaults and passes each field's current value as the fallback,
 * so a missing key changes nothing. Numbers with a range go through TSettingsReader, which swaps a
 * bad value for the default and can report it. The server, broker and bridge sections each have
 * one key list that serves reading and writing alike. The window layout is read with the rest but
 * written by a function of its own.
 */
#include "services/uAppSettings.h"

#include "core/uTelegram.h"
#include "services/uIniFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

// Strings rather than literals, because TSectionReader and TSectionWriter keep a reference to the
// name they are given; at file scope it outlives them.
const std::string General = "GENERAL";
const std::string Communication = "COMMUNICATION";
const std::string Status = "STATUS";
const std::string Update = "UPDATE";
const std::string History = "HISTORY";
const std::string Mqtt = "MQTT";
const std::string Health = "HEALTH";
const std::string Bridge = "BRIDGE";
const std::string Window = "WINDOW";

// "900", "2.5": the shortest text that reads back as the same number.
std::string NumberText(double value) {
    // The shortest form of a double takes at most 24 characters, so to_chars can't run out of
    // room. It also ignores the locale, so the decimal sign is a point everywhere, as from_chars
    // in Number expects.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// What the settings file holds, with the numbers checked against their ranges.
class TSettingsReader {
public:
    // Keeps a reference to ini, which must outlive the reader. problems may be null: bad values
    // then still give the default, but silently.
    TSettingsReader(const TIniFile& ini, std::vector<std::string>* problems) : Ini(ini), Problems(problems) {}

    const TIniFile& Ini;

    // Both ends of the range are allowed. The fallback itself is not checked, so it must already
    // fit.
    int Integer(const std::string& section, const std::string& key, int fallback, int low, int high) const {
        const int value = Ini.ReadInteger(section, key, fallback);
        if (value >= low && value <= high)
            return value;
        // An upper end at the limit of int is no real limit, so LOGFILES=0 is reported as "1 or
        // more" and not with a huge number.
        const std::string range = high == std::numeric_limits<int>::max()
                                      ? std::to_string(low) + " or more"
                                      : std::to_string(low) + " to " + std::to_string(high);
        if (Problems)
            Problems->push_back(key + "=" + std::to_string(value) + " in [" + section +
                                "] is out of range (" + range + "): the default " + std::to_string(fallback) +
                                " is used");
        return fallback;
    }
    // A decimal number such as "900" or "2.5", finite and at least `low`; text that is no number
    // gives the fallback.
    double Number(const std::string& section, const std::string& key, double fallback, double low) const {
        // A missing key reads as empty text, which from_chars rejects, so it takes the fallback
        // without being reported.
        const std::string text = Ini.ReadString(section, key, "");
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The second test rejects text that only starts as a number: "900s" stops at the s and
        // "2,5" at the comma.
        if (error != std::errc() || end != text.data() + text.size())
            return fallback;
        // from_chars accepts "inf" and "nan", so they get this far and are reported as out of
        // range.
        if (std::isfinite(value) && value >= low)
            return value;
        if (Problems)
            Problems->push_back(key + "=" + text + " in [" + section + "] is out of range (" +
                                NumberText(low) + " or more): the default " + NumberText(fallback) +
                                " is used");
        return fallback;
    }
    uint16_t Port(const std::string& section, const std::string& key, uint16_t fallback) const {
        // The range check comes before the cast, so 70000 is reported and gives the fallback
        // instead of wrapping round to port 4464.
        return static_cast<uint16_t>(
            Integer(section, key, fallback, 0, std::numeric_limits<uint16_t>::max()));
    }

private:
    std::vector<std::string>* Problems;
};

// An empty value stands for the default.
std::string ReadName(const TIniFile& ini, const std::string& section, const std::string& key,
                     const std::string& fallback) {
    // The fallback given here covers a missing key, the test below a key that stands with nothing
    // after it.
    const std::string value = ini.ReadString(section, key, fallback);
    return value.empty() ? fallback : value;
}

// A section whose keys are read into settings that hold the defaults. A Name left empty keeps its
// default.
class TSectionReader {
public:
    // Holds references only, so the TSettingsReader has to live longer; ReadSettings makes a
    // reader for one call and drops it.
    TSectionReader(const TSettingsReader& read, const std::string& section) : Read(read), Section(section) {}

    // value goes in as the default and comes out as the setting.
    void Bool(const std::string& key, bool& value) const { value = Read.Ini.ReadBool(Section, key, value); }
    void String(const std::string& key, std::string& value) const {
        value = Read.Ini.ReadString(Section, key, value);
    }
    void Name(const std::string& key, std::string& value) const {
        value = ReadName(Read.Ini, Section, key, value);
    }
    void Port(const std::string& key, uint16_t& value) const { value = Read.Port(Section, key, value); }

private:
    const TSettingsReader& Read;
    const std::string& Section;
};

// Has the same method names as TSectionReader, which is what lets one key list take either of
// them. Here the fields are only read.
class TSectionWriter {
public:
    TSectionWriter(TIniFile& ini, const std::string& section) : Ini(ini), Section(section) {}

    void Bool(const std::string& key, bool value) const { Ini.WriteBool(Section, key, value); }
    void String(const std::string& key, const std::string& value) const {
        Ini.WriteString(Section, key, value);
    }
    // An empty name is written as it is; the default comes back when the file is next read.
    void Name(const std::string& key, const std::string& value) const { String(key, value); }
    void Port(const std::string& key, uint16_t value) const { Ini.WriteInteger(Section, key, value); }

private:
    TIniFile& Ini;
    const std::string& Section;
};

// The keys of a section in their writing order, each with its field: one list that a
// TSectionReader fills the settings from and a TSectionWriter writes them with.
template <typename Keys, typename TServer> void HistoryServerKeys(const Keys& keys, TServer& h) {
    // A key added to such a list is read and written from then on. These keys share the HISTORY
    // section with ENABLED, DRIVER, FILE and RETENTIONDAYS, so their names must differ from those.
    keys.String("HOST", h.Host);
    keys.Port("PORT", h.Port);
    keys.String("DATABASE", h.Database);
    keys.String("USER", h.User);
    keys.String("SSLMODE", h.SSLMode);
    keys.String("CAFILE", h.CAFile);
}

// TBroker is deduced as const when WriteSettings passes its settings and as non-const when
// ReadSettings does, so one template serves both.
template <typename Keys, typename TBroker> void MQTTKeys(const Keys& keys, TBroker& m) {
    keys.Bool("ACTIVE", m.Active);
    keys.String("HOST", m.Host);
    keys.Port("PORT", m.Port);
    keys.String("SUBSCRIBE", m.Subscribe);
    keys.String("PUBLISH", m.Publish);
    keys.String("CLIENTID", m.ClientID);
    keys.String("USER", m.User);
    keys.Bool("TLS", m.TLS);
    keys.String("CAFILE", m.CAFile);
}

template <typename Keys, typename TBridge> void BridgeKeys(const Keys& keys, TBridge& b) {
    keys.Bool("ENABLED", b.Enabled);
    keys.String("HOST", b.Host);
    keys.Port("PORT", b.Port);
    keys.String("CLIENTID", b.ClientID);
    keys.String("USER", b.User);
    keys.Bool("TLS", b.TLS);
    keys.String("CAFILE", b.CAFile);
    // Name and not String: with an empty PREFIX the default returns, while an empty HOST or USER
    // stays empty.
    keys.Name("PREFIX", b.Prefix);
    keys.Bool("DISCOVERY", b.Discovery);
    keys.Name("DISCOVERYPREFIX", b.DiscoveryPrefix);
    keys.Bool("COMMANDS", b.Commands);
}

THealthSettings ReadHealthSettings(const TSettingsReader& read) {
    THealthSettings h;
    h.DefaultInterval = read.Number(Health, "DEFAULTINTERVAL", h.DefaultInterval, 1);
    h.SilentAfter = read.Number(Health, "SILENTAFTER", h.SilentAfter, 1);
    // SilentAfter must be read first, as it is the lower limit here. With SILENTAFTER=8 and no
    // DEADAFTER the fallback is max(5, 8) = 8; with SILENTAFTER=4 and DEADAFTER=3 the 3 is
    // reported and 5 is used. Either way dead never comes before silent.
    h.DeadAfter = read.Number(Health, "DEADAFTER", std::max(h.DeadAfter, h.SilentAfter), h.SilentAfter);
    return h;
}

void WriteNumber(TIniFile& ini, const std::string& section, const std::string& key, double value) {
    // Stored as text so that a fraction such as 2.5 survives; Number reads it back.
    ini.WriteString(section, key, NumberText(value));
}

void WriteHealthSettings(const THealthSettings& h, TIniFile& ini) {
    WriteNumber(ini, Health, "DEFAULTINTERVAL", h.DefaultInterval);
    WriteNumber(ini, Health, "SILENTAFTER", h.SilentAfter);
    WriteNumber(ini, Health, "DEADAFTER", h.DeadAfter);
}

std::optional<int> ReadOptionalInteger(const TIniFile& ini, const std::string& section,
                                       const std::string& key) {
    // None stands for a missing key as well as for text that is no number, which a fallback of 0
    // could not tell from a real 0.
    const std::optional<std::string> text = ini.Value(section, key);
    return text ? ReadInt32(*text) : std::nullopt;
}

// "50,120,40": every entry a number, else no list at all.
std::vector<int> ReadIntegerList(const TIniFile& ini, const std::string& section, const std::string& key) {
    std::vector<int> values;
    std::istringstream entries(ini.ReadString(section, key, ""));
    // Empty text gives no entry and so an empty list; a comma at the very end adds none either.
    for (std::string entry; std::getline(entries, entry, ',');) {
        const std::optional<int32_t> value = ReadInt32(entry);
        // Skipping just the bad entry would move every later width one column to the left.
        if (!value)
            return {};
        values.push_back(*value);
    }
    return values;
}

void WriteIntegerList(TIniFile& ini, const std::string& section, const std::string& key,
                      const std::vector<int>& values) {
    std::string text;
    // The comma goes before every entry but the first: 50 and 120 become "50,120". An empty list
    // writes an empty value, which reads back as an empty list.
    for (const int value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    ini.WriteString(section, key, text);
}

// The keys of the grids' column widths, each with its grid.
const std::pair<const char*, std::vector<int> TGridColumnWidths::*> ColumnKeys[] = {
    {"MESSAGESCOLUMNS", &TGridColumnWidths::Messages},
    {"NODESCOLUMNS", &TGridColumnWidths::Nodes},
    {"FILTERNODECOLUMNS", &TGridColumnWidths::FilterNode},
    {"ZARNETDEBUGCOLUMNS", &TGridColumnWidths::ZarnetDebug},
    {"DEBUGCOLUMNS", &TGridColumnWidths::Debug},
};

TWindowLayout ReadWindowLayout(const TIniFile& ini) {
    TWindowLayout w;
    // Left and Top stay unset when the file has no usable value, so a window never placed differs
    // from one at 0.
    w.Left = ReadOptionalInteger(ini, Window, "LEFT");
    w.Top = ReadOptionalInteger(ini, Window, "TOP");
    w.Width = ini.ReadInteger(Window, "WIDTH", w.Width);
    w.Height = ini.ReadInteger(Window, "HEIGHT", w.Height);
    w.Maximized = ini.ReadBool(Window, "MAXIMIZED", w.Maximized);
    w.NavigatorWidth = ini.ReadInteger(Window, "NAVIGATORWIDTH", w.NavigatorWidth);
    w.TopologyHeight = ini.ReadInteger(Window, "TOPOLOGYHEIGHT", w.TopologyHeight);
    // grid is a pointer to a member of TGridColumnWidths, so another grid needs only its field and
    // a row in ColumnKeys.
    for (const auto& [key, grid] : ColumnKeys)
        w.Columns.*grid = ReadIntegerList(ini, Window, key);
    return w;
}

} // namespace

void WriteWindowLayout(const TWindowLayout& w, TIniFile& ini) {
    // A position counts only as a pair; with one half missing, neither key is written here.
    if (w.Left && w.Top) {
        ini.WriteInteger(Window, "LEFT", *w.Left);
        ini.WriteInteger(Window, "TOP", *w.Top);
    }
    ini.WriteInteger(Window, "WIDTH", w.Width);
    ini.WriteInteger(Window, "HEIGHT", w.Height);
    ini.WriteBool(Window, "MAXIMIZED", w.Maximized);
    ini.WriteInteger(Window, "NAVIGATORWIDTH", w.NavigatorWidth);
    ini.WriteInteger(Window, "TOPOLOGYHEIGHT", w.TopologyHeight);
    for (const auto& [key, grid] : ColumnKeys)
        WriteIntegerList(ini, Window, key, w.Columns.*grid);
}

TAppSettings ReadSettings(const TIniFile& ini, std::vector<std::string>* problems) {
    // A local that lives to the end of the function, because the section readers below refer to
    // it.
    const TSettingsReader read(ini, problems);
    TAppSettings s;
    s.IniVersion = ini.ReadString(General, "VERSION", s.IniVersion);
    s.NetworkName = ReadName(ini, General, "NETWORKNAME", s.NetworkName);
    s.COM = ini.ReadString(Communication, "COM", s.COM);
    // Clamped, not replaced by the default: SPEED=9 becomes 4 and -1 becomes 0, and neither is
    // added to problems.
    s.SpeedIndex = std::clamp(ini.ReadInteger(Communication, "SPEED", s.SpeedIndex), 0, 4);
    s.IP = ini.ReadString(Communication, "IP", s.IP);
    s.Port = read.Port(Communication, "PORT", s.Port);
    s.TCPActive = ini.ReadBool(Communication, "TCPACTIVE", s.TCPActive);
    s.RelayPort = read.Port(Communication, "RELAYPORT", s.RelayPort);
    s.AutoUpdate = ini.ReadBool(Communication, "AUTOUPDATE", s.AutoUpdate);
    s.RelayAllow = ini.ReadString(Communication, "RELAYALLOW", s.RelayAllow);
    s.Reconnect = ini.ReadBool(Communication, "RECONNECT", s.Reconnect);
    s.AnswerRequests = ini.ReadBool(Communication, "ANSWERREQUESTS", s.AnswerRequests);
    MQTTKeys(TSectionReader(read, Mqtt), s.MQTT);
    s.Logging = ini.ReadBool(Status, "LOGGING", s.Logging);
    s.Debugging = ini.ReadBool(Status, "DEBUGGING", s.Debugging);
    s.AutoFW = ini.ReadBool(Status, "AUTOFW", s.AutoFW);
    s.AutoID = ini.ReadBool(Status, "AUTOID", s.AutoID);
    s.UTCTime = ini.ReadBool(Status, "UTCTIME", s.UTCTime);
    s.CloseConfirm = ini.ReadBool(Status, "CLOSECONFIRM", s.CloseConfirm);
    s.FilterLog = ini.ReadBool(Status, "FILTERLOG", s.FilterLog);
    s.SaveNodes = ini.ReadBool(Status, "SAVENODES", s.SaveNodes);
    s.MetricSystem = ini.ReadBool(Status, "METRICSYSTEM", s.MetricSystem);
    // 0 is a valid size here, whereas LOGFILES below must be at least 1.
    s.LogMaxSize = read.Integer(Status, "LOGMAXSIZE", s.LogMaxSize, 0, std::numeric_limits<int>::max());
    s.LogFiles = read.Integer(Status, "LOGFILES", s.LogFiles, 1, std::numeric_limits<int>::max());
    s.UpdateEndpoint = ini.ReadString(Update, "ENDPOINT", s.UpdateEndpoint);
    s.UpdateDownloadURL = ini.ReadString(Update, "DOWNLOADURL", s.UpdateDownloadURL);
    s.HistoryEnabled = ini.ReadBool(History, "ENABLED", s.HistoryEnabled);
    // An empty DRIVER or FILE gives the default, unlike the fields read with ReadString, where
    // empty is kept.
    s.HistoryDriver = ReadName(ini, History, "DRIVER", s.HistoryDriver);
    s.HistoryFile = ReadName(ini, History, "FILE", s.HistoryFile);
    HistoryServerKeys(TSectionReader(read, History), s.HistoryServer);
    s.HistoryRetentionDays =
        read.Integer(History, "RETENTIONDAYS", s.HistoryRetentionDays, 0, std::numeric_limits<int>::max());
    s.Health = ReadHealthSettings(read);
    BridgeKeys(TSectionReader(read, Bridge), s.Bridge);
    s.Window = ReadWindowLayout(ini);
    return s;
}

// Leaves the window keys alone; a caller that wants them saved calls WriteWindowLayout too.
void WriteSettings(const TAppSettings& s, const std::string& buildText, TIniFile& ini) {
    // The running build's text is written, not s.IniVersion, so the next ReadSettings learns which
    // build last wrote the file.
    ini.WriteString(General, "VERSION", buildText);
    ini.WriteString(General, "NETWORKNAME", s.NetworkName);
    ini.WriteString(Communication, "COM", s.COM);
    ini.WriteInteger(Communication, "SPEED", s.SpeedIndex);
    ini.WriteString(Communication, "IP", s.IP);
    ini.WriteInteger(Communication, "PORT", s.Port);
    ini.WriteInteger(Communication, "RELAYPORT", s.RelayPort);
    ini.WriteBool(Communication, "TCPACTIVE", s.TCPActive);
    ini.WriteBool(Status, "LOGGING", s.Logging);
    ini.WriteBool(Status, "DEBUGGING", s.Debugging);
    ini.WriteBool(Status, "LOGPARSE", s.LogParse);
    ini.WriteBool(Status, "AUTOFW", s.AutoFW);
    ini.WriteBool(Status, "AUTOID", s.AutoID);
    ini.WriteBool(Status, "UTCTIME", s.UTCTime);
    ini.WriteBool(Status, "CLOSECONFIRM", s.CloseConfirm);
    ini.WriteBool(Status, "FILTERLOG", s.FilterLog);
    ini.WriteBool(Status, "SAVENODES", s.SaveNodes);
    ini.WriteBool(Status, "METRICSYSTEM", s.MetricSystem);
    ini.WriteInteger(Status, "LOGMAXSIZE", s.LogMaxSize);
    ini.WriteInteger(Status, "LOGFILES", s.LogFiles);
    ini.WriteString(Communication, "RELAYALLOW", s.RelayAllow);
    ini.WriteBool(Communication, "RECONNECT", s.Reconnect);
    ini.WriteBool(Communication, "ANSWERREQUESTS", s.AnswerRequests);
    ini.WriteBool(History, "ENABLED", s.HistoryEnabled);
    ini.WriteString(History, "FILE", s.HistoryFile);
    ini.WriteInteger(History, "RETENTIONDAYS", s.HistoryRetentionDays);
    ini.WriteString(History, "DRIVER", s.HistoryDriver);
    HistoryServerKeys(TSectionWriter(ini, History), s.HistoryServer);
    MQTTKeys(TSectionWriter(ini, Mqtt), s.MQTT);
    WriteHealthSettings(s.Health, ini);
    BridgeKeys(TSectionWriter(ini, Bridge), s.Bridge);
}

TGatewaySettings GatewaySettings(const TAppSettings& s) {
    // Filled by position, so the order must follow the fields of TGatewaySettings; COM and IP have
    // the same type, and swapping them would still compile.
    return {s.TCPActive, s.COM, s.SpeedIndex, s.IP, s.Port, s.MQTT, s.Reconnect};
}
