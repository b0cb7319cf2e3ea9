/*
 * Routes the window's gateway traffic over TCP or serial, as Settings.TCPActive says at the moment
 * of each call, and runs a relay server beside that link. Open copies the settings into both links
 * before it opens the chosen one; Write then sends lines to the same choice and Close shuts it.
 * Signals of the links leave as this object's own signals, while status lines go to Log. Settings
 * is held by reference, so it must outlive this object.
 */
#include "ui/uWindowLinks.h"

#include "app/uAppSettings.h"
#include "core/uTextFormat.h"
#include "transport/uAddressList.h"
#include "transport/uRelayServer.h"
#include "transport/uSerialLink.h"
#include "transport/uTCPLink.h"
#include "ui/uQtText.h"

TWindowLinks::TWindowLinks(const TAppSettings& settings, TDebugSink log, QObject* parent)
    : QObject(parent), Settings(settings), Log(std::move(log)), SerialPort(std::make_unique<TSerialLink>()),
      TCPPort(std::make_unique<TTCPLink>()), GWModePort(std::make_unique<TRelayServer>()) {
    // Signal is tied to signal, so a report passes straight through to the window with no slot in
    // between.
    connect(TCPPort.get(), &TTCPLink::Error, this, &TWindowLinks::TCPError);
    connect(SerialPort.get(), &TSerialLink::Failed, this, &TWindowLinks::SerialFailed);
    connect(GWModePort.get(), &TRelayServer::Accepted, this, &TWindowLinks::RelayAccepted);
    connect(GWModePort.get(), &TRelayServer::ClientDropped, this, &TWindowLinks::RelayClientDropped);
    connect(GWModePort.get(), &TRelayServer::ClientRefused, this, &TWindowLinks::RelayClientRefused);
    connect(GWModePort.get(), &TRelayServer::ClientNotAllowed, this,
            &TWindowLinks::RelayClientNotAllowed);
}

// Defined here because the header only forward-declares the link types, and unique_ptr needs them
// complete to delete them.
TWindowLinks::~TWindowLinks() = default;

std::string TWindowLinks::Open() {
    ApplySettings();
    // The relay closes after either outcome, even when the serial port could not be opened.
    const std::string status = Settings.TCPActive ? OpenTCP() : OpenSerial();
    GWModePort->Close();
    return status;
}

std::string TWindowLinks::OpenTCP() {
    TCPPort->Connect();
    const std::string text = FormatPattern("Connected to %s:%d", Settings.IP.c_str(), int(Settings.Port));
    Log("INFO", text);
    return text;
}

std::string TWindowLinks::OpenSerial() {
    const TSerialLink::TOpenResult opened = SerialPort->Open();
    if (!opened.Ok) {
        Log("ERROR", ToBytes(opened.Error));
        Log("INFO", ToBytes(opened.Hint));
        return ToBytes(opened.Error);
    }
    Log("INFO", "Flushing FIFO");
    SerialPort->Drain();
    const std::string text = FormatPattern("Connected to %s", Settings.COM.c_str());
    Log("INFO", text);
    return text;
}

std::string TWindowLinks::Close() {
    if (Settings.TCPActive)
        TCPPort->Close();
    else
        SerialPort->Close();
    Log("INFO", "Disconnected");
    return "Disconnected";
}

void TWindowLinks::ApplySettings() {
    // Both links are set whatever the mode, so a switch of mode finds its link prepared.
    TCPPort->SetHost(ToQString(Settings.IP));
    TCPPort->SetPort(Settings.Port);
    SerialPort->SetDevice(ToQString(Settings.COM));
    SerialPort->SetSpeedIndex(Settings.SpeedIndex);
}

void TWindowLinks::Write(const std::string& line) {
    // A line written while the link is down keeps this value: it is dropped without a log line.
    TWriteResult result = TWriteResult::NotOpen;
    if (Settings.TCPActive) {
        if (TCPPort->Active())
            result = TCPPort->Write(line);
    } else if (SerialPort->IsOpen()) {
        result = SerialPort->Write(line);
    }
    // One line per stall, not one per dropped line.
    if (result == TWriteResult::Full && !Stalled)
        Log("ERROR", "The gateway link is not keeping up: lines are dropped");
    // Any other result ends the stall. The results Full, Full, written, Full therefore log two
    // errors, not three.
    Stalled = result == TWriteResult::Full;
}

void TWindowLinks::SetRelay(bool listening) {
    if (!listening) {
        GWModePort->Close();
        return;
    }
    const int port = Settings.RelayPort;
    if (GWModePort->Listen(Settings.RelayPort))
        Log("INFO", FormatPattern("Listening on port %d", port));
    else
        Log("ERROR", FormatPattern("Cannot listening on port %d", port));
}

void TWindowLinks::ApplyRelayAllowList() {
    const TAddressList list = TAddressList::Parse(ToQString(Settings.RelayAllow));
    for (const QString& entry : list.Malformed())
        Log("ERROR", FormatPattern("RELAYALLOW entry \"%s\" is not an address or address range: ignored",
                                   ToBytes(entry).c_str()));
    if (list.IsLoopbackFallback())
        Log("INFO", "RELAYALLOW names no valid address: the relay serves this computer only");
    // Broken entries do not stop the rest: the list is handed over after they are logged.
    GWModePort->SetAllowList(list);
}
