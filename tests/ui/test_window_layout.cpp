#include "uWindowFixture.h"
#include "ui/uNodeNavigator.h"
#include "ui/uWindowPlace.h"

#include <QCloseEvent>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

namespace {

struct TPlaceCase {
    const char* Name;
    QRect Area;
    bool Reachable;
};

void PrintTo(const TPlaceCase& c, std::ostream* out) {
    *out << c.Name;
}

class WindowPlace : public testing::TestWithParam<TPlaceCase> {};

// Two screens side by side, the right one lower and with a panel along its top.
const QList<QRect> Screens = {QRect(0, 0, 1920, 1080), QRect(1920, 300, 1280, 994)};

TEST_P(WindowPlace, IsWithinReachWhenEnoughOfItsTopEdgeLiesOnAScreen) {
    EXPECT_EQ(IsWithinReach(GetParam().Area, Screens), GetParam().Reachable);
}

INSTANTIATE_TEST_SUITE_P(
    Places, WindowPlace,
    testing::Values(TPlaceCase{"Inside", QRect(100, 100, 1000, 600), true},
                    TPlaceCase{"OnTheSecondScreen", QRect(2000, 400, 1000, 600), true},
                    TPlaceCase{"MostlyOffTheLeftEdge", QRect(-900, 100, 1000, 600), true},
                    TPlaceCase{"TooLittleLeftOfTheRightEdge", QRect(3150, 400, 1000, 600), false},
                    TPlaceCase{"TopEdgeAboveTheScreen", QRect(100, -10, 1000, 600), false},
                    TPlaceCase{"AboveTheLowerScreen", QRect(2200, 100, 800, 600), false},
                    TPlaceCase{"FarAway", QRect(5000, 5000, 1000, 600), false},
                    TPlaceCase{"BelowEveryScreen", QRect(100, 1075, 1000, 600), false},
                    TPlaceCase{"NarrowAndWhollyShown", QRect(10, 10, 60, 40), true}),
    [](const auto& info) { return std::string(info.param.Name); });

class LayoutTest : public WindowTest {
protected:
    TfrmMain& Start() {
        Window = std::make_unique<TfrmMain>(Files());
        Window->show();
        EXPECT_TRUE(WaitFor([this] { return Window->isVisible(); }));
        return *Window;
    }

    void Close() {
        QCloseEvent close;
        QApplication::sendEvent(Window.get(), &close);
        ASSERT_TRUE(close.isAccepted());
        Window.reset();
    }

    // The lines of the file's [WINDOW] section.
    std::vector<std::string> WindowSection() const {
        std::vector<std::string> lines;
        bool inside = false;
        for (const QByteArray& line : ReadFile(Files().IniFile).split('\n')) {
            if (line.startsWith('['))
                inside = line == "[WINDOW]";
            else if (inside && !line.isEmpty())
                lines.push_back(line.toStdString());
        }
        return lines;
    }

    QSplitter* MainSplitter() const { return qobject_cast<QSplitter*>(Window->centralWidget()); }
    TStringGrid* Grid(const char* name) const { return Control<TStringGrid>(*Window, name); }

    // Where the frame of a window of that size opens when no place is saved.
    QPoint CentredPlace(QSize size) const {
        QRect frame(QPoint(), size);
        frame.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        return frame.topLeft();
    }
};

TEST_F(LayoutTest, TheLayoutIsSavedAtCloseAndRestoredAtTheNextStart) {
    WriteIni("[STATUS]\nSAVENODES=0\n[WINDOW]\nOWN=kept\n");
    TfrmMain& w = Start();
    const QRect area(30, 40, 1000, 520);
    w.setGeometry(area);
    ASSERT_TRUE(WaitFor([&] { return w.geometry() == area; }));
    MainSplitter()->setSizes({300, area.width() - 300});
    Navigator(w).SetTopologyHeight(150);
    Grid("sgInput")->setColumnWidth(1, 150);
    Grid("sgNodes")->setColumnWidth(2, 90);
    Grid("sgZARControllerDebug")->setColumnWidth(0, 170);
    ASSERT_TRUE(WaitFor([&] { return Navigator(w).TopologyHeight() == 150; }));
    const int navigatorWidth = MainSplitter()->sizes().value(0);
    Close();

    EXPECT_EQ(
        WindowSection(),
        (std::vector<std::string>{
            "OWN=kept", "LEFT=30", "TOP=40", "WIDTH=1000", "HEIGHT=520", "MAXIMIZED=0",
            "NAVIGATORWIDTH=" + std::to_string(navigatorWidth), "TOPOLOGYHEIGHT=150",
            "MESSAGESCOLUMNS=50,150,40,60,100,100,50,120,172", "NODESCOLUMNS=50,120,90,120,120,299",
            "FILTERNODECOLUMNS=50,120,50,50,100,100,50,120,172",
            "ZARNETDEBUGCOLUMNS=45,105,40,45,30,30,30,45,50,50,50,30,30,40,209", "DEBUGCOLUMNS=170,80,582"}));

    TfrmMain& again = Start();
    EXPECT_TRUE(WaitFor([&] { return again.geometry() == area; })) << "is " << again.x() << "," << again.y();
    EXPECT_EQ(MainSplitter()->sizes().value(0), navigatorWidth);
    EXPECT_EQ(Navigator(again).TopologyHeight(), 150);
    EXPECT_EQ(Grid("sgInput")->columnWidth(1), 150);
    EXPECT_EQ(Grid("sgNodes")->columnWidth(2), 90);
    EXPECT_EQ(Grid("sgZARControllerDebug")->columnWidth(0), 170);
}

// A screen that was unplugged since, say: the window opens centred, at its saved size.
TEST_F(LayoutTest, APlaceOffEveryScreenIsIgnored) {
    const QSize size(1000, 520);
    const std::pair<QPoint, bool> places[] = {
        {{40, 50}, true}, {{5000, 5000}, false}, {{-3000, 10}, false}, {{100, -500}, false}};
    for (const auto& [place, kept] : places) {
        SCOPED_TRACE(std::to_string(place.x()) + "," + std::to_string(place.y()));
        WriteIni(QStringLiteral("[STATUS]\nSAVENODES=0\n[WINDOW]\nLEFT=%1\nTOP=%2\nWIDTH=1000\nHEIGHT=520\n")
                     .arg(place.x())
                     .arg(place.y())
                     .toLatin1()
                     .constData());
        TfrmMain& w = Start();
        // A kept place is the inner area's; a centred window is centred with its frame.
        const auto placed = [&, place = place, kept = kept] {
            return kept ? w.geometry() == QRect(place, size) : w.pos() == CentredPlace(size);
        };
        EXPECT_TRUE(WaitFor(placed)) << "at " << w.x() << "," << w.y();
        EXPECT_EQ(w.size(), size);
        Window.reset();
    }
}

TEST_F(LayoutTest, AMaximizedWindowOpensMaximizedAndKeepsItsNormalSize) {
    WriteIni("[STATUS]\nSAVENODES=0\n[WINDOW]\nLEFT=20\nTOP=30\nWIDTH=990\nHEIGHT=500\nMAXIMIZED=1\n");
    TfrmMain& w = Start();
    EXPECT_TRUE(w.isMaximized());
    Close();
    const std::vector<std::string> section = WindowSection();
    ASSERT_GE(section.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(section.begin(), section.begin() + 5),
              (std::vector<std::string>{"LEFT=20", "TOP=30", "WIDTH=990", "HEIGHT=500", "MAXIMIZED=1"}));
}

// Values no one could have saved leave the window as a first start lays it out.
TEST_F(LayoutTest, BadValuesLeaveTheWindowsOwnLayout) {
    WriteIni("[STATUS]\nSAVENODES=0\n[WINDOW]\nLEFT=x\nTOP=10\nWIDTH=abc\nHEIGHT=-5\nNAVIGATORWIDTH=-1\n"
             "TOPOLOGYHEIGHT=0\nMESSAGESCOLUMNS=50,1x0,40\nNODESCOLUMNS=10,20\nDEBUGCOLUMNS=150,80,0\n");
    TfrmMain& w = Start();
    EXPECT_EQ(w.size(), QSize(1072, 646));
    EXPECT_EQ(w.pos(), CentredPlace(w.size()));
    EXPECT_EQ(Find<QWidget>("pnlNavigator")->width(), 226);
    EXPECT_EQ(Find<QWidget>("pnlTopology")->height(), 210);
    EXPECT_EQ(Grid("sgInput")->columnWidth(1), 120);
    EXPECT_EQ(Grid("sgNodes")->columnWidth(0), 50);
    EXPECT_EQ(Grid("sgZARControllerDebug")->columnWidth(0), 150);
}

} // namespace
