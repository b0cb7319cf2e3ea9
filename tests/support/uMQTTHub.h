#pragma once

#include "transport/uMQTTClient.h"
#include "uRunUntil.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// The hub's side of a broker: a client that hears every topic and keeps what came last on each,
// as `mosquitto_sub -t '#'` would show it.
class THub {
public:
    static constexpr int TimeoutMs = 15000;

    explicit THub(quint16 port, const std::string& user = {}, const std::string& password = {}) {
        Client.SetMessageHandler([this](std::span<const TMQTTMessage> messages) {
            for (const TMQTTMessage& message : messages) {
                Last[message.Topic] = message;
                Heard.push_back(message);
            }
        });
        Client.Connect({"127.0.0.1", port, {}, user, password, false, {}}, "#");
        EXPECT_TRUE(RunUntil([this] { return Client.IsReady(); }, TimeoutMs));
    }
    // Sees only the newest payload of the topic: one already replaced by another is missed, while
    // one that came before the call counts.
    bool WaitFor(const std::string& topic, const std::string& payload) {
        return RunUntil([&] { return Last.contains(topic) && Last[topic].Payload == payload; }, TimeoutMs);
    }
    bool WaitFor(const std::string& topic) {
        return RunUntil([&] { return Last.contains(topic); }, TimeoutMs);
    }
    void Publish(const std::string& topic, const std::string& payload, bool retain = false) {
        std::string error;
        EXPECT_EQ(Client.Publish({topic, payload}, error, {1, retain}), TWriteResult::Written) << error;
    }

    TMQTTClient Client;
    std::map<std::string, TMQTTMessage> Last;
    std::vector<TMQTTMessage> Heard;
};
