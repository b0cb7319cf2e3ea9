#pragma once

#include "history/uHistoryTarget.h"
#include "model/uBridgeSettings.h"
#include "model/uHealthSettings.h"
#include "transport/uGatewaySettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TIniFile;

// The widths of a grid's shown columns, left to right, per grid.
struct TGridColumnWidths {
    std::vector<int> Messages;
    std::vector<int> Nodes;
    std::vector<int> FilterNode;
    std::vector<int> ZarnetDebug;
    std::vector<int> Debug;
};

// Section WINDOW: the window as the user left it. A value that is missing or no number leaves
// the window's own layout; none, 0 or an empty list stands for that.
struct TWindowLayout {
    std::optional<int> Left; // the window's inner area on the desktop
    std::optional<int> Top;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
    int NavigatorWidth = 0; // the node panel on the left
    int TopologyHeight = 0; // the routing panel below the node tree
    TGridColumnWidths Columns;
};

// Everything the settings file holds, with its defaults.
struct TAppSettings {
    std::string IniVersion = "NA"; // what the file says; the program only logs it
    // What this controller's network is called: its history rows carry the name.
    std::string NetworkName = "Zarnet";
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
    int32_t LogMaxSize = 100; // MB (10^6 bytes) a log file may reach; 0: no limit
    int32_t LogFiles = 5;     // of a run's log files, the newest this many are kept
    // Who may use the relay: loopback and the private and link-local ranges, so the local
    // network keeps it and the internet does not.
    std::string RelayAllow =
        "127.0.0.0/8, ::1, 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, fc00::/7, fe80::/10";
    bool Reconnect = true; // after a loss of the gateway link the user did not ask for
    // Off: the program answers no request of a node by itself (ID, time, configuration, firmware),
    // as a window beside a controller that serves the network must not.
    bool AnswerRequests = true;
    TMQTTSettings MQTT; // section MQTT
    // Section UPDATE: read only, so they stay in the file as the user wrote them.
    std::string UpdateEndpoint = "https://zarnet.example.org/update.php";
    std::string UpdateDownloadURL = "https://zarnet.example.org/download";
    // Section HISTORY: the database of every telegram received and sent.
    bool HistoryEnabled = true;
    std::string HistoryDriver = "sqlite";          // as written: see HistoryDriverNamed
    std::string HistoryFile = "Zarnet-history.db"; // without a folder: in the working directory
    THistoryServer HistoryServer;                  // with the driver postgresql; no password
    int32_t HistoryRetentionDays = 30;             // 0 keeps every row
    THealthSettings Health;                        // section HEALTH
    TBridgeSettings Bridge;                        // section BRIDGE
    TWindowLayout Window;
};

// A number out of its range gets its default; `problems`, when given, names each with its value.
TAppSettings ReadSettings(const TIniFile& ini, std::vector<std::string>* problems = nullptr);
// Writes every key the program owns, in its writing order; other keys stay as they are. The
// window's layout is written on its own, by a window the user has seen.
void WriteSettings(const TAppSettings& settings, const std::string& buildText, TIniFile& ini);
void WriteWindowLayout(const TWindowLayout& layout, TIniFile& ini);
// What the gateway links are opened with.
TGatewaySettings GatewaySettings(const TAppSettings& settings);
