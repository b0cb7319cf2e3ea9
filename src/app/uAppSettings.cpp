#include "app/uAppSettings.h"

#include "app/uIniFile.h"

#include <algorithm>

namespace {

const std::string General = "GENERAL";
const std::string Communication = "COMMUNICATION";
const std::string Status = "STATUS";
const std::string Update = "UPDATE";

} // namespace

TAppSettings ReadSettings(const TIniFile& ini) {
    TAppSettings s;
    s.IniVersion = ini.ReadString(General, "VERSION", s.IniVersion);
    s.COM = ini.ReadString(Communication, "COM", s.COM);
    s.SpeedIndex = std::clamp(ini.ReadInteger(Communication, "SPEED", s.SpeedIndex), 0, 4);
    s.IP = ini.ReadString(Communication, "IP", s.IP);
    s.Port = static_cast<uint16_t>(ini.ReadInteger(Communication, "PORT", s.Port));
    s.TCPActive = ini.ReadBool(Communication, "TCPACTIVE", s.TCPActive);
    s.RelayPort = static_cast<uint16_t>(ini.ReadInteger(Communication, "RELAYPORT", s.RelayPort));
    s.AutoUpdate = ini.ReadBool(Communication, "AUTOUPDATE", s.AutoUpdate);
    s.RelayAllow = ini.ReadString(Communication, "RELAYALLOW", s.RelayAllow);
    s.Logging = ini.ReadBool(Status, "LOGGING", s.Logging);
    s.Debugging = ini.ReadBool(Status, "DEBUGGING", s.Debugging);
    s.AutoFW = ini.ReadBool(Status, "AUTOFW", s.AutoFW);
    s.AutoID = ini.ReadBool(Status, "AUTOID", s.AutoID);
    s.UTCTime = ini.ReadBool(Status, "UTCTIME", s.UTCTime);
    s.CloseConfirm = ini.ReadBool(Status, "CLOSECONFIRM", s.CloseConfirm);
    s.FilterLog = ini.ReadBool(Status, "FILTERLOG", s.FilterLog);
    s.SaveNodes = ini.ReadBool(Status, "SAVENODES", s.SaveNodes);
    s.MetricSystem = ini.ReadBool(Status, "METRICSYSTEM", s.MetricSystem);
    s.UpdateEndpoint = ini.ReadString(Update, "ENDPOINT", s.UpdateEndpoint);
    s.UpdateDownloadURL = ini.ReadString(Update, "DOWNLOADURL", s.UpdateDownloadURL);
    return s;
}

void WriteSettings(const TAppSettings& s, const std::string& buildText, TIniFile& ini) {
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
    ini.WriteString(Communication, "RELAYALLOW", s.RelayAllow);
}
