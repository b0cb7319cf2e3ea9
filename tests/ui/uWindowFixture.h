#pragma once

#include "controller/uController.h"
#include "core/uZarnetCore.h"
#include "services/uDateText.h"
#include "services/uLogging.h"
#include "transport/uGatewayConnection.h"
#include "uWindowControls.h"
#include "ui/uMain.h"
#include "ui/uMainCommands.h"
#include "ui/uNodeMenus.h"
#include "ui/uNodePresenter.h"
#include "ui/uNodeSelection.h"
#include "ui/uSendPanel.h"
#include "ui/uTelegramObserver.h"
#include "ui/uTrafficView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// 2026-03-04 05:06:07 as a day count.
constexpr TDateTime FixedNow = 46085.0 + (5 * 3600 + 6 * 60 + 7) / 86400.0;

// A main window over files in a fresh folder, with the clock fixed.
class WindowTest : public testing::Test {
protected:
    void SetUp() override { FixClock(TFixedTime{FixedNow, FixedNow}); }
    void TearDown() override {
        Window.reset();
        FixClock(std::nullopt);
    }

    TProgramFiles Files() const { return TProgramFiles::InOneFolder(Dir.path()); }

    void WriteIni(const char* text) const { ASSERT_TRUE(WriteFile(Files().IniFile, text)); }

    // Whether the file now holds the text and nothing else.
    static bool WriteFile(const QString& path, const char* text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(qstrlen(text));
    }

    QByteArray ReadFile(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The debug tab shows every debug line; nodes stay out of the folder unless a test wants them.
    TfrmMain& Open(const char* ini = "[STATUS]\nDEBUGGING=1\nSAVENODES=0\n") {
        WriteIni(ini);
        Window = std::make_unique<TfrmMain>(Files());
        return *Window;
    }

    // A TCP gateway on loopback that the window connects to, so that what it sends is written.
    void ConnectGateway() {
        ASSERT_TRUE(GatewayServer.listen(QHostAddress::LocalHost));
        TAppSettings settings = Window->Parts().Controller.Settings();
        settings.TCPActive = true;
        settings.IP = "127.0.0.1";
        settings.Port = GatewayServer.serverPort();
        Window->Parts().Controller.ApplySettings(settings);
        Item("tbConnect")->trigger();
        ASSERT_TRUE(
            WaitFor([this] { return Window->Parts().Controller.Gateway().State() == TLinkState::Open; }));
        ASSERT_TRUE(WaitFor([this] { return GatewayServer.hasPendingConnections(); }));
        GatewayPeer.reset(GatewayServer.nextPendingConnection());
    }

    // A line from the gateway, as a link hands it over; the event loop turns once after it.
    void Receive(const std::string& line) {
        Window->Parts().Controller.Core().AppendReceived(line + "\n");
        QCoreApplication::processEvents();
    }

    // Every debug-grid entry as "category text", as the line was given.
    std::vector<std::string> DebugLines() const {
        std::vector<std::string> lines;
        const TDebugModel& model = GridModel<TDebugModel>(*Window, "sgZARControllerDebug");
        for (int entry = 0; entry < model.Count(); ++entry)
            lines.push_back(model.Entry(entry).Category + " " + model.Entry(entry).Text);
        return lines;
    }

    std::vector<std::string> Row(const char* grid, int row) const { return GridRow(*Window, grid, row); }
    int Rows(const char* grid) const { return GridRows(*Window, grid); }
    std::string Cell(const char* grid, int row, int column) const {
        return GridCell(*Window, grid, row, column).toStdString();
    }
    template <typename TControl> TControl* Find(const char* name) const {
        return Control<TControl>(*Window, name);
    }
    QAction* Item(const char* name) const { return Find<QAction>(name); }
    QMenu* Menu(const char* name) const { return Find<QMenu>(name); }
    QTabWidget* Pages() const { return Control<QTabWidget>(*Window, "pcMessages"); }
    bool TabVisible(const char* page) const {
        return Pages()->isTabVisible(Pages()->indexOf(Control<QWidget>(*Window, page)));
    }
    void SetTabVisible(const char* page, bool visible) const {
        Pages()->setTabVisible(Pages()->indexOf(Control<QWidget>(*Window, page)), visible);
    }

    // Runs the event loop until the condition holds, for at most five seconds.
    static bool WaitFor(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(5000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    // Answers the next modal box with the given button and remembers its text.
    void AnswerNextMessageBox(QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [this, button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                BoxTexts.push_back(box->text().toStdString());
                if (QAbstractButton* answer = box->button(button))
                    answer->click();
                else
                    box->reject();
            }
        });
    }

    QTemporaryDir Dir;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> BoxTexts;
    QTcpServer GatewayServer;
    std::unique_ptr<QTcpSocket> GatewayPeer;
};
