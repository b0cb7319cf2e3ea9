/*
 * Runs a TBridge against a real Mosquitto broker for the tests derived from it. SetUp() starts the
 * broker and takes over its port, StartBridge() applies the settings and waits until the bridge is
 * online, and the other helpers change nodes and report to the bridge by direct calls. Its
 * commands collect in Sent, its error lines in Errors.
 */
#pragma once

#include "bridge/uBridge.h"
#include "core/uTypeTables.h"
#include "model/uZarnetComponents.h"
#include "uMQTTHub.h"
#include "uMosquittoBroker.h"
#include "uRunUntil.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

constexpr int Timeout = 10000;

// A running bridge to a real broker, over a registry of its own, with what it sent and logged.
class BridgeFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
        Settings.Enabled = true;
        Settings.Port = Broker.Port();
        QObject::connect(&Bridge, &TBridge::LogLine,
                         [this](const std::string& category, const std::string& text) {
                             if (category == "ERROR")
                                 Errors.push_back(text);
                         });
        Bridge.SetTiming(std::chrono::milliseconds(10), std::chrono::milliseconds(Timeout));
    }

    void StartBridge() {
        Bridge.Apply(Settings, "Garden", true, {});
        // A failed ASSERT leaves only StartBridge(), so the calling test runs on.
        ASSERT_TRUE(WaitForState(TBridgeState::Online));
    }
    bool WaitForState(TBridgeState state) {
        return RunUntil([&] { return Bridge.State() == state; }, Timeout);
    }
    bool WaitForError(const std::string& text) {
        return RunUntil([&] { return std::ranges::count(Errors, text) > 0; }, Timeout);
    }

    // Returns the node with this ID or makes it; sketch counts only when it is made.
    TNode& Node(uint8_t id, const char* sketch = "") {
        for (const auto& node : Nodes)
            if (node->ID == id)
                return *node;
        // Held by pointer, so references handed out earlier stay valid when the vector grows.
        TNode& node = *Nodes.emplace_back(std::make_unique<TNode>(id));
        node.Sketch = sketch;
        return node;
    }
    TSensor& Present(TNode& node, uint8_t id, uint8_t type, const char* description = "") {
        TSensor& sensor = *node.AddSensor(id);
        sensor.Type = type;
        sensor.Description = description;
        // Comes last, so that the bridge is told of a sensor whose type and description are
        // already set.
        Bridge.SensorPresented(node, sensor);
        return sensor;
    }
    void Receive(TNode& node, TSensor* sensor, uint8_t command, uint8_t type, const std::string& payload) {
        TZARTelegram telegram;
        telegram.Node = &node;
        telegram.Sensor = sensor;
        telegram.Command = command;
        telegram.MsgType = type;
        telegram.Payload = payload;
        node.Touch();
        Bridge.TelegramReceived(telegram);
    }
    void Value(TNode& node, TSensor& sensor, uint8_t variable, const std::string& payload) {
        Receive(node, &sensor, C_SET, variable, payload);
    }
    void Health(uint8_t node, THealthState from, THealthState to) {
        Bridge.HealthChanged({node, from, to, 0, 60});
    }

    TMosquittoBroker Broker;
    TBridgeSettings Settings;
    std::vector<std::unique_ptr<TNode>> Nodes;
    std::vector<TBridgeCommand> Sent;
    std::vector<std::string> Errors;
    // Declared last and therefore destroyed first, while the nodes, lists and broker it refers to
    // still exist.
    TBridge Bridge{{&Nodes, {}, [this](const TBridgeCommand& command) { Sent.push_back(command); }}};
};
