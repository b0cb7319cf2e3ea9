// The core's events: each one published once, and the lines for the gateway written.
#include "controller/uController.h"
#include "controller/uHistoryRecorder.h"
#include "core/uZarnetCore.h"
#include "firmware/uAutoFirmware.h"
#include "transport/uGatewayConnection.h"

void TController::HandleCoreEvent() {
    // While an event is published, the core posts into a record of its own: a receiver that makes
    // it post again changes nothing of what the others are told.
    TZARMessage& record = *Zarnet->Event;
    if (Records.size() == ++Publishing)
        Records.push_back(std::make_unique<TZARMessage>());
    Zarnet->Event = Records[Publishing].get();
    Publish(record);
    Zarnet->Event = &record;
    --Publishing;
    record.Clear();
}

void TController::Publish(const TZARMessage& event) {
    Observe(event);
    const TZARTelegram* telegram = event.Telegram;
    switch (event.Kind) {
    case ZM_IDLE:
        Report(TLogSource::Core, "UNDEFINED", event.Text);
        break;
    case ZM_LOG:
        Report(TLogSource::Core, event.Category, event.Text);
        // A rejected or dropped line raises the counters without a telegram to show them.
        if (std::string_view(event.Category) == "ERROR") {
            emit CountersChanged();
            if (event.Node)
                emit LineRejected(event.Node);
        }
        break;
    // The history keeps each telegram first. It is called, not connected: a signal's call to a
    // receiver costs more than the core's work on a line.
    case ZM_TRANSMITTED:
        if (telegram) {
            HistoryRecorder->TelegramSent(*telegram, LastLineWritten);
            emit TelegramSent(*telegram, LastLineWritten);
        }
        break;
    case ZM_RECEIVED:
        if (telegram) {
            HistoryRecorder->TelegramReceived(*telegram);
            emit TelegramReceived(*telegram);
            if (NodeFileSaving)
                NodeFileChanged(NodeFileSaving->Traffic);
        }
        break;
    case ZM_TRANSMIT:
        Transmit(event.Text);
        break;
    case ZM_RELAY_INPUT:
        ForwardRelayLine(event.Text);
        break;
    case ZM_NODE_CHANGED:
        if (telegram)
            emit NodeChanged(*telegram);
        break;
    case ZM_UPDATE_STARTED:
        if (telegram)
            emit UpdateStarted(*telegram);
        break;
    case ZM_PRESENTATION:
        if (telegram)
            emit ChildPresented(*telegram);
        break;
    case ZM_FIRMWARE_CONFIG_REQUEST:
        if (telegram && telegram->Node) {
            PrepareBoot(*telegram->Node);
            emit NodeBooting(*telegram);
        }
        break;
    case ZM_NODE_ADDED:
        emit NodeAdded(event.Node);
        break;
    case ZM_SENSOR_ADDED:
        emit SensorAdded(event.Node, event.Sensor);
        break;
    case ZM_PARENT_CHANGED:
        emit ParentChanged(event.Node);
        break;
    default:
        return;
    }
    // The kinds from 7 on tell of the registry.
    if (NodeFileSaving && event.Kind >= ZM_NODE_CHANGED)
        NodeFileChanged(NodeFileSaving->Registry);
}

// RX only holds back what the core forms; it is honoured here and nowhere else.
void TController::Transmit(const std::string& line) {
    if (Zarnet->RXOnly) {
        Report(TLogSource::Gateway, "!TX", line);
        LastLineWritten = false;
    } else {
        LastLineWritten = SendToGateway(line);
    }
    Zarnet->TransmitWritten = LastLineWritten;
    emit LineTransmitted(line, LastLineWritten);
}

// What the relay client sends goes to the gateway whatever "RX only" says: it is that client's.
void TController::ForwardRelayLine(const std::string& line) {
    Report(TLogSource::Gateway, "FWD", line);
    LastLineWritten = SendToGateway(line);
    emit RelayLineForwarded(line, LastLineWritten);
}

// A line that did not reach the gateway is told as not sent, after the reason.
bool TController::SendToGateway(const std::string& line) {
    OutgoingLine.assign(line);
    OutgoingLine += '\n';
    const bool written = Connection->Write(OutgoingLine) == TWriteResult::Written;
    Report(TLogSource::Gateway, written ? "TX" : "!TX", line);
    return written;
}

// Before the core answers a booting node: its board as the bootloader tells it, and the image
// Auto FW finds for it.
void TController::PrepareBoot(TNode& node) {
    const uint8_t bootloader = node.BootloaderVersion == 0xFFFF ? 0 : node.BootloaderVersion & 0xFF;
    node.Fennick = bootloader == 3;
    node.ZARBootloader = bootloader == 1 || bootloader == 2;
    const std::string id = std::to_string(node.ID);
    if (node.FirmwareType == 0xFFFF || node.FirmwareVersion == 0xFFFF)
        Log("DEBUG", "Undefined firmware/type for node=" + id);
    else if (node.FirmwareCRC == 0xFFFF)
        Log("ERROR", "FW upload failed for node=" + id);
    if (!Current.AutoFW || !Current.AnswerRequests)
        return;
    if (const std::optional<std::string> line = AutoAssignFirmware(node, *Firmware))
        Log("DEBUG", *line);
}
