#pragma once

#include "transport/uGatewaySettings.h"
#include "transport/uLinkHandlers.h"
#include "transport/uMQTTClient.h"

#include <QObject>
#include <span>
#include <string>

// The gateway behind an MQTT broker: each message under the subscribed prefix reaches the core
// as one gateway line, and each line written is published under the other prefix.
class TMQTTLink : public QObject, public TLinkHandlers<TGatewayLinkReports<TGatewayLink>> {
    Q_OBJECT
public:
    explicit TMQTTLink(QObject* parent = nullptr);

    // Taken at the next Open.
    void SetSettings(const TMQTTSettings& settings, std::string password);
    void Connect() override;
    void Close() override;
    TWriteResult Write(std::string_view data) override;
    std::string Target() const override;

private:
    // The client ID the broker sees: the one set, else one made for this run.
    std::string ClientID() const;
    void Receive(std::span<const TMQTTMessage> messages);
    TWriteResult Publish(std::string_view line);

    TMQTTSettings Settings;
    std::string Password;
    const std::string MadeClientID;
    TMQTTClient Client;
    TMQTTMessage Outgoing; // reused, so a line costs no allocation
};
