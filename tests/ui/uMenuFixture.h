#pragma once

#include "controller/uController.h"
#include "uModalAnswer.h"
#include "uWindowFixture.h"
#include "ui/uNodesGridModel.h"
#include "ui/ufrmID.h"
#include "ui/ufrmInfo.h"

#include <QDateTime>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

// What an ID dialog was opened with: caption, range and the value it showed.
struct TAskedID {
    std::string Caption;
    int MinID = -1;
    int MaxID = -1;
    int Shown = -1;
    bool operator==(const TAskedID&) const = default;
};

inline void PrintTo(const TAskedID& asked, std::ostream* out) {
    *out << '"' << asked.Caption << "\" " << asked.MinID << ".." << asked.MaxID << " at " << asked.Shown;
}

// A shown main window with its ID dialog and information window; every line the core forms for
// the gateway is recorded. The repository holds two images; the first dated today.
class MenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WriteFirmware();
        Open();
        ID = new TfrmID(Window.get());
        Info = new TfrmInfo(Window->Core(), Window.get());
        Window->SetCompanions({nullptr, nullptr, ID, nullptr, Info});
        QObject::connect(&Window->Controller(), &TController::LineTransmitted,
                         [this](const std::string& line, bool) { Wire.push_back(line); });
        Window->show();
    }

    void WriteFirmware() const {
        const QDir folder(Dir.filePath("Firmware"));
        ASSERT_TRUE(folder.mkpath("."));
        WriteTo(folder.filePath("firmware_config.csv"),
                "type,name,version,file\n2,Blink,5,blink.hex\n10,Sensor,1,sensor.hex\n");
        WriteTo(folder.filePath("blink.hex"), ":0100000000FF\n");
        WriteTo(folder.filePath("sensor.hex"), ":0100000000FF\n");
        QFile blink(folder.filePath("blink.hex"));
        ASSERT_TRUE(blink.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            blink.setFileTime(QDateTime(QDate(2026, 3, 4), QTime(1, 0)), QFileDevice::FileModificationTime));
        QFile sensor(folder.filePath("sensor.hex"));
        ASSERT_TRUE(sensor.open(QIODevice::ReadWrite));
        ASSERT_TRUE(sensor.setFileTime(QDateTime(QDate(2026, 3, 3), QTime(23, 0)),
                                       QFileDevice::FileModificationTime));
    }

    static void WriteTo(const QString& path, const char* text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The lines written since the last call.
    std::vector<std::string> TakeWire() { return std::exchange(Wire, {}); }

    TNode* Node(uint8_t id) const { return Window->Core().FindNode(id); }
    QTreeWidgetItem* RootItem() const { return Navigator(*Window).RootItem(); }
    QTreeWidgetItem* NodeItem(uint8_t id) const { return Navigator(*Window).NodeItem(id); }
    QTreeWidgetItem* ChildItem(uint8_t id, uint8_t child) const {
        return Navigator(*Window).SensorItem(id, child);
    }
    QTreeWidgetItem* RoutingItem(uint8_t id) const { return Navigator(*Window).RoutingItem(id); }
    TNodeTree* NodeTree() const { return Navigator(*Window).NodeTree(); }
    TNodeTree* RoutingTree() const { return Navigator(*Window).RoutingTree(); }

    // A right click on the item, as the user makes it: the selection follows and the menu opens.
    void RightClick(QTreeWidgetItem* item) {
        NodeTree()->scrollToItem(item);
        Window->tvNodesContextPopup(NodeTree()->visualItemRect(item).center());
        ASSERT_TRUE(Menu("pumNodes")->isVisible());
        Menu("pumNodes")->hide();
    }

    // Runs the command after a right click on the item.
    void Command(QTreeWidgetItem* item, QAction* action) {
        RightClick(item);
        action->trigger();
    }

    // The next ID dialog sees its caption, range and start value, and gets the answer (none: closed).
    void AnswerID(std::optional<int> answer) {
        AnswerNextModal<TfrmID>([this, answer](TfrmID& dialog) {
            AskedID = {dialog.windowTitle().toStdString(), dialog.MinID, dialog.MaxID, dialog.edID->value()};
            if (!answer) {
                dialog.reject();
                return;
            }
            dialog.edID->setValue(*answer);
            dialog.btOk->click();
        });
    }

    TStringGrid* NodesGrid() const { return Control<TStringGrid>(*Window, "sgNodes"); }

    // The Nodes grid rows of a node, or of one of its sensors.
    int NodesGridRows(uint8_t node, std::optional<uint8_t> sensor = std::nullopt) const {
        QCoreApplication::processEvents();
        int rows = 0;
        const TNodesGridModel& model = GridModel<TNodesGridModel>(*Window, "sgNodes");
        for (int row = 0; row < model.rowCount(); ++row)
            rows += model.Entry(row).NodeID == node && (!sensor || model.Entry(row).SensorID == *sensor);
        return rows;
    }

    // Answers the next question with one of its buttons, as a click would.
    void AnswerQuestion(QMessageBox::StandardButton button) {
        AnswerNextModal<QMessageBox>([this, button](QMessageBox& box) {
            Asked = box.text().toStdString();
            box.button(button)->click();
        });
    }

    bool Logged(const std::string& line) const {
        const std::vector<std::string> lines = DebugLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TfrmID* ID = nullptr;     // owned by the window
    TfrmInfo* Info = nullptr; // owned by the window
    std::vector<std::string> Wire;
    TAskedID AskedID;
    std::string Asked;
};
