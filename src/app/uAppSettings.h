#pragma once

#include "transport/uGatewaySettings.h"

#include <cstdint>
#include <string>

class TIniFile;

// Everything the settings file holds, with its defaults.
struct TAppSettings {
    std::string IniVersion = "NA"; // what the file says; the program only logs it
    std::string COM;
    int32_t SpeedIndex = 4; // 0..4, see the serial speed table
    std::string IP = "192.168.0.5";
    uint16_t Port = 5003;
    bool TCPActive = false;
    uint16_t RelayPort = 5003;
    bool AutoUpdate = true; // read only: the program never writes it
    bool Logging = false;
    bool Debugging = false;
    bool LogParse = false; // the Zarnet debug tab; never read, always starts hidden
    bool AutoFW = false;
    bool AutoID = false;
    bool UTCTime = false;
    bool CloseConfirm = false;
    bool FilterLog = true;
    bool SaveNodes = true;
    bool MetricSystem = true;
    // Who may use the relay: loopback and the private and link-local ranges, so the local
    // network keeps it and the internet does not.
    std::string RelayAllow =
        "127.0.0.0/8, ::1, 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, fc00::/7, fe80::/10";
    bool Reconnect = true; // after a loss of the gateway link the user did not ask for
    TMQTTSettings MQTT;    // section MQTT
    // Section UPDATE: read only, so they stay in the file as the user wrote them.
    std::string UpdateEndpoint = "https://zarnet.example.org/update.php";
    std::string UpdateDownloadURL = "https://zarnet.example.org/download";
    // Section HISTORY: the database of every telegram received and sent.
    bool HistoryEnabled = true;
    std::string HistoryFile = "Zarnet-history.db"; // without a folder: in the working directory
    int32_t HistoryRetentionDays = 30;             // 0 keeps every row
};

TAppSettings ReadSettings(const TIniFile& ini);
// Writes every key the program owns, in its writing order; other keys stay as they are.
void WriteSettings(const TAppSettings& settings, const std::string& buildText, TIniFile& ini);
// What the gateway links are opened with.
TGatewaySettings GatewaySettings(const TAppSettings& settings);
