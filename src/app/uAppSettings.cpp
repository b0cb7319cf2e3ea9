/*
 * Carries the program's settings between the INI file and plain structures, in both directions.
 * Reading starts from a default-constructed structure and passes each field's own default as the
 * fallback, so a missing key leaves the default in place, and a few numbers are forced into range
 * on the way in. Writing is split in two: WriteSettings leaves the window layout to
 * WriteWindowLayout, which its caller has to call separately. The keys of the UPDATE section and
 * AUTOUPDATE are read but not written. GatewaySettings then picks out the part that the gateway
 * links need.
 */
#include "app/uAppSettings.h"

#include "app/uIniFile.h"
#include "core/uTelegram.h"

#include <algorithm>
#include <sstream>

namespace {

// Readers and writers share these section names, so a key is looked up in the section it was
// written to.
const std::string General = "GENERAL";
const std::string Communication = "COMMUNICATION";
const std::string Status = "STATUS";
const std::string Update = "UPDATE";
const std::string History = "HISTORY";
const std::string Mqtt = "MQTT";
const std::string Window = "WINDOW";

uint16_t ReadPort(const TIniFile& ini, const std::string& section, const std::string& key,
                  uint16_t fallback) {
    return static_cast<uint16_t>(ini.ReadInteger(section, key, fallback));
}

// No key for a password exists here or in WriteMQTTSettings, so one has to reach the connection by
// another way than this file.
TMQTTSettings ReadMQTTSettings(const TIniFile& ini) {
    TMQTTSettings m;
    m.Active = ini.ReadBool(Mqtt, "ACTIVE", m.Active);
    m.Host = ini.ReadString(Mqtt, "HOST", m.Host);
    m.Port = ReadPort(ini, Mqtt, "PORT", m.Port);
    m.Subscribe = ini.ReadString(Mqtt, "SUBSCRIBE", m.Subscribe);
    m.Publish = ini.ReadString(Mqtt, "PUBLISH", m.Publish);
    m.ClientID = ini.ReadString(Mqtt, "CLIENTID", m.ClientID);
    m.User = ini.ReadString(Mqtt, "USER", m.User);
    m.TLS = ini.ReadBool(Mqtt, "TLS", m.TLS);
    m.CAFile = ini.ReadString(Mqtt, "CAFILE", m.CAFile);
    return m;
}

// Uses the same keys as ReadMQTTSettings. A new field needs a line in both, or it falls back to
// its default at the next start.
void WriteMQTTSettings(const TMQTTSettings& m, TIniFile& ini) {
    ini.WriteBool(Mqtt, "ACTIVE", m.Active);
    ini.WriteString(Mqtt, "HOST", m.Host);
    ini.WriteInteger(Mqtt, "PORT", m.Port);
    ini.WriteString(Mqtt, "SUBSCRIBE", m.Subscribe);
    ini.WriteString(Mqtt, "PUBLISH", m.Publish);
    ini.WriteString(Mqtt, "CLIENTID", m.ClientID);
    ini.WriteString(Mqtt, "USER", m.User);
    ini.WriteBool(Mqtt, "TLS", m.TLS);
    ini.WriteString(Mqtt, "CAFILE", m.CAFile);
}

// Gives no value both for a missing key and for text that is not a number. A window position needs
// this, since 0 is a valid coordinate and could not serve as a mark for "not set".
std::optional<int> ReadOptionalInteger(const TIniFile& ini, const std::string& section,
                                       const std::string& key) {
    const std::optional<std::string> text = ini.Value(section, key);
    return text ? ReadInt32(*text) : std::nullopt;
}

// "50,120,40": every entry a number, else no list at all.
std::vector<int> ReadIntegerList(const TIniFile& ini, const std::string& section, const std::string& key) {
    std::vector<int> values;
    // A missing key reads as empty text, which yields no entries and so an empty list. A comma at
    // the very end adds no entry either: "50,120," gives 50 and 120.
    std::istringstream entries(ini.ReadString(section, key, ""));
    for (std::string entry; std::getline(entries, entry, ',');) {
        const std::optional<int32_t> value = ReadInt32(entry);
        // Drops the numbers already read as well: "50,x,40" gives an empty list, not 50 and 40,
        // which would put the third column's width on the second.
        if (!value)
            return {};
        values.push_back(*value);
    }
    return values;
}

// The counterpart of ReadIntegerList: 50, 120 and 40 become "50,120,40". An empty list is written
// as empty text, which reads back as an empty list.
void WriteIntegerList(TIniFile& ini, const std::string& section, const std::string& key,
                      const std::vector<int>& values) {
    std::string text;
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

// Left and Top stay without a value unless the file holds a number for them; the sizes fall back
// to the defaults of the structure. The column lists go through ColumnKeys, so a new grid needs
// only one more row in that table to be both read and written.
TWindowLayout ReadWindowLayout(const TIniFile& ini) {
    TWindowLayout w;
    w.Left = ReadOptionalInteger(ini, Window, "LEFT");
    w.Top = ReadOptionalInteger(ini, Window, "TOP");
    w.Width = ini.ReadInteger(Window, "WIDTH", w.Width);
    w.Height = ini.ReadInteger(Window, "HEIGHT", w.Height);
    w.Maximized = ini.ReadBool(Window, "MAXIMIZED", w.Maximized);
    w.NavigatorWidth = ini.ReadInteger(Window, "NAVIGATORWIDTH", w.NavigatorWidth);
    w.TopologyHeight = ini.ReadInteger(Window, "TOPOLOGYHEIGHT", w.TopologyHeight);
    for (const auto& [key, grid] : ColumnKeys)
        w.Columns.*grid = ReadIntegerList(ini, Window, key);
    return w;
}

} // namespace

void WriteWindowLayout(const TWindowLayout& w, TIniFile& ini) {
    // The position is written only as a pair. If either half is unknown, both keys are left as the
    // file has them.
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

TAppSettings ReadSettings(const TIniFile& ini) {
    TAppSettings s;
    s.IniVersion = ini.ReadString(General, "VERSION", s.IniVersion);
    s.COM = ini.ReadString(Communication, "COM", s.COM);
    // An index into five speeds: 9 becomes 4 and -1 becomes 0, so a hand-edited file cannot point
    // outside the table.
    s.SpeedIndex = std::clamp(ini.ReadInteger(Communication, "SPEED", s.SpeedIndex), 0, 4);
    s.IP = ini.ReadString(Communication, "IP", s.IP);
    s.Port = ReadPort(ini, Communication, "PORT", s.Port);
    s.TCPActive = ini.ReadBool(Communication, "TCPACTIVE", s.TCPActive);
    s.RelayPort = ReadPort(ini, Communication, "RELAYPORT", s.RelayPort);
    s.AutoUpdate = ini.ReadBool(Communication, "AUTOUPDATE", s.AutoUpdate);
    s.RelayAllow = ini.ReadString(Communication, "RELAYALLOW", s.RelayAllow);
    s.Reconnect = ini.ReadBool(Communication, "RECONNECT", s.Reconnect);
    s.MQTT = ReadMQTTSettings(ini);
    s.Logging = ini.ReadBool(Status, "LOGGING", s.Logging);
    s.Debugging = ini.ReadBool(Status, "DEBUGGING", s.Debugging);
    s.AutoFW = ini.ReadBool(Status, "AUTOFW", s.AutoFW);
    s.AutoID = ini.ReadBool(Status, "AUTOID", s.AutoID);
    s.UTCTime = ini.ReadBool(Status, "UTCTIME", s.UTCTime);
    s.CloseConfirm = ini.ReadBool(Status, "CLOSECONFIRM", s.CloseConfirm);
    s.FilterLog = ini.ReadBool(Status, "FILTERLOG", s.FilterLog);
    s.SaveNodes = ini.ReadBool(Status, "SAVENODES", s.SaveNodes);
    s.MetricSystem = ini.ReadBool(Status, "METRICSYSTEM", s.MetricSystem);
    // Negative sizes become 0, and at least one log file remains whatever the file says.
    s.LogMaxSize = std::max(ini.ReadInteger(Status, "LOGMAXSIZE", s.LogMaxSize), 0);
    s.LogFiles = std::max(ini.ReadInteger(Status, "LOGFILES", s.LogFiles), 1);
    s.UpdateEndpoint = ini.ReadString(Update, "ENDPOINT", s.UpdateEndpoint);
    s.UpdateDownloadURL = ini.ReadString(Update, "DOWNLOADURL", s.UpdateDownloadURL);
    s.HistoryEnabled = ini.ReadBool(History, "ENABLED", s.HistoryEnabled);
    s.HistoryFile = ini.ReadString(History, "FILE", s.HistoryFile);
    // An empty name would leave the history without a file. The default is taken from a fresh
    // structure because the field of s has just been overwritten.
    if (s.HistoryFile.empty())
        s.HistoryFile = TAppSettings().HistoryFile;
    // A negative number of days becomes 0, which keeps every row rather than deleting any.
    s.HistoryRetentionDays = std::max(ini.ReadInteger(History, "RETENTIONDAYS", s.HistoryRetentionDays), 0);
    s.Window = ReadWindowLayout(ini);
    return s;
}

void WriteSettings(const TAppSettings& s, const std::string& buildText, TIniFile& ini) {
    // The version comes from buildText, not from s.IniVersion: the file names the build that wrote
    // it last, while the structure still holds what was read.
    ini.WriteString(General, "VERSION", buildText);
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
    // These two keys belong to COMMUNICATION although they follow the STATUS keys; the section is
    // named in each call, not taken from the call before.
    ini.WriteString(Communication, "RELAYALLOW", s.RelayAllow);
    ini.WriteBool(Communication, "RECONNECT", s.Reconnect);
    ini.WriteBool(History, "ENABLED", s.HistoryEnabled);
    ini.WriteString(History, "FILE", s.HistoryFile);
    ini.WriteInteger(History, "RETENTIONDAYS", s.HistoryRetentionDays);
    WriteMQTTSettings(s.MQTT, ini);
}

TGatewaySettings GatewaySettings(const TAppSettings& s) {
    // Filled by position, so the order must match the members of TGatewaySettings. COM and IP are
    // both strings, and TCPActive and Reconnect both bool: swapping either pair would still
    // compile.
    return {s.TCPActive, s.COM, s.SpeedIndex, s.IP, s.Port, s.MQTT, s.Reconnect};
}
