#pragma once

#include "../firmware/HexFixture.h"
#include "controller/uController.h"
#include "core/uFakeLinks.h"
#include "core/uZarnetCore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A controller on a settings file in a folder of its own, its gateway a fake link, its log lines
// kept as "category text".
class ControllerFixture : public ::testing::Test {
protected:
    // Made and opened on the settings given, without the update check, its core with the
    // built-in nodes; not yet connected.
    void OpenController(const std::string& settings) {
        WriteFile("ZARController.ini", "[COMMUNICATION]\nAUTOUPDATE=0\n" + settings);
        Controller = std::make_unique<TController>(TProgramFiles::InOneFolder(Dir.path()),
                                                   TControllerLinks{&Gateway, nullptr});
        QObject::connect(Controller.get(), &TController::LogLine,
                         [this](TLogSource, const std::string& category, const std::string& text) {
                             Lines.push_back(category + " " + text);
                         });
        Controller->Open();
        Controller->Core().AddDefaultNodes();
    }

    void WriteFile(const QString& name, const std::string& text) const {
        ASSERT_TRUE(hexfixture::WriteFile(Dir.filePath(name), text));
    }

    void Receive(const std::string& line) const { Gateway.Deliver(line + "\n"); }

    QTemporaryDir Dir;
    TFakeLink Gateway;
    std::unique_ptr<TController> Controller;
    std::vector<std::string> Lines;
};
