// The window over its history: charts from the Nodes grid and the node menu, the search above
// the Messages grid, the Filter Node tab's earlier traffic, the grids' CSV export and a history
// file that cannot serve.
#include "firmware/uCsvReader.h"
#include "history/uHistoryStore.h"
#include "uModalAnswer.h"
#include "uWindowFixture.h"
#include "ui/uChartWindows.h"
#include "ui/ufrmChart.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace {

// Node 1 "Weather" with its outside temperature (child 0) and humidity (child 1), node 2 with a
// light level, all presented; the window is shown.
class HistoryWindowTest : public WindowTest {
protected:
    void OpenNetwork() {
        Open();
        Window->show();
        for (const char* line : {"1;255;3;0;11;Weather", "1;0;0;0;6;outside", "1;1;0;0;7;inside",
                                 "2;255;3;0;11;Light", "2;0;0;0;16;roof"})
            Receive(line);
    }

    THistoryStore& Store() const { return Window->History(); }
    TStringGrid* Grid(const char* name) const { return Control<TStringGrid>(*Window, name); }

    std::vector<TfrmChart*> Charts() const {
        const QList<TfrmChart*> charts = Window->findChildren<TfrmChart*>();
        return {charts.begin(), charts.end()};
    }

    // The one chart open, once every stored reading is in it.
    TfrmChart* LoadedChart() const {
        if (!WaitFor([this] { return Charts().size() == 1; }))
            return nullptr;
        TfrmChart* chart = Charts().front();
        QSignalSpy loaded(chart, &TfrmChart::Loaded);
        if (chart->ShownSeries().empty() && !loaded.wait(5000))
            return nullptr;
        return chart;
    }

    int NodesRow(int node, int sensor) const {
        for (int row = 0; row < Rows("sgNodes"); ++row)
            if (Cell("sgNodes", row, 6) == std::to_string(node * 256 + sensor))
                return row;
        return -1;
    }

    // The next file dialog picks the file.
    static void AnswerFileDialog(const QString& file) {
        AnswerNextModal<QFileDialog>([file](QFileDialog& dialog) {
            dialog.selectFile(file);
            static_cast<QDialog&>(dialog).accept();
        });
    }

    // The next message box is closed once it shows; its text is kept.
    void CloseNextMessageBox() {
        auto* watch = new QTimer(Window.get());
        QObject::connect(watch, &QTimer::timeout, [this, watch] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                BoxTexts.push_back(box->text().toStdString());
                box->reject();
                watch->deleteLater();
            }
        });
        watch->start(5);
    }

    std::vector<TCsvRecord> ReadCsvFile(const QString& file) const {
        return ReadCsv(ReadFile(file).toStdString());
    }

    // The cells of every shown row of the grid, the titles first.
    std::vector<TCsvRecord> Shown(const char* grid) const {
        const QAbstractItemModel* model = Grid(grid)->model();
        std::vector<TCsvRecord> rows(1);
        for (int column = 0; column < model->columnCount(); ++column)
            rows[0].push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
        for (int row = 0; row < model->rowCount(); ++row)
            rows.push_back(GridRow(*Window, grid, row));
        return rows;
    }

    void Search(const QString& text) {
        auto* field = Find<QLineEdit>("edSearch");
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    static void Choose(QComboBox* list, int id) {
        list->showPopup(); // a list that fills itself when it opens
        list->hidePopup();
        list->setCurrentIndex(list->findData(id));
        ASSERT_GE(list->currentIndex(), 0) << "no entry " << id;
    }
};

TEST_F(HistoryWindowTest, DoubleClickOnASensorRowChartsItsStoredValues) {
    OpenNetwork();
    Receive("1;0;1;0;0;21.5");
    Receive("1;0;1;0;0;22.0");
    Pages()->setCurrentWidget(Find<QWidget>("tsNodes"));
    TStringGrid* nodes = Grid("sgNodes");
    const int row = NodesRow(1, 0);
    ASSERT_GE(row, 0);
    const QRect cell = nodes->visualRect(nodes->model()->index(row, 5));
    // A widget's double click is the second press of two.
    QTest::mouseClick(nodes->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(nodes->viewport(), Qt::LeftButton, {}, cell.center());

    TfrmChart* chart = LoadedChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->windowTitle(), "Chart: 1 - Weather: 0 - outside");
    ASSERT_EQ(chart->ShownSeries().size(), 1u);
    EXPECT_EQ(chart->ShownSeries()[0].Points, 2u) << "both readings, from the history";

    Receive("1;0;1;0;0;22.5");
    EXPECT_EQ(chart->ShownSeries()[0].Points, 3u) << "and the next one as it comes";
}

TEST_F(HistoryWindowTest, NodeMenuChartsTheSelectedSensorAndAddsOthers) {
    OpenNetwork();
    Receive("1;1;1;0;1;64");
    Receive("2;0;1;0;23;310");
    const auto popup = [this](uint8_t node, uint8_t sensor) {
        TNodeTree* tree = Navigator(*Window).NodeTree();
        QTreeWidgetItem* child = Navigator(*Window).SensorItem(node, sensor);
        tree->scrollToItem(child);
        Window->tvNodesContextPopup(tree->visualItemRect(child).center());
        ASSERT_TRUE(Menu("pumNodes")->isVisible());
        Menu("pumNodes")->hide();
    };
    const auto command = [&](uint8_t node, uint8_t sensor, const char* item) {
        popup(node, sensor);
        ASSERT_TRUE(Item(item)->isVisible()) << item;
        ASSERT_TRUE(Item(item)->isEnabled()) << item;
        Item(item)->trigger();
    };
    popup(1, 1);
    EXPECT_TRUE(Item("miAddToChart")->isVisible()) << "a sensor's menu always offers it";
    EXPECT_FALSE(Item("miAddToChart")->isEnabled()) << "no chart is open to take the sensor";
    command(1, 1, "miChart");
    TfrmChart* chart = LoadedChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->windowTitle(), "Chart: 1 - Weather: 1 - inside");

    command(2, 0, "miAddToChart");
    ASSERT_TRUE(WaitFor([chart] { return chart->ShownSeries().size() == 2; }));
    EXPECT_EQ(Charts().size(), 1u) << "the sensor joined the open chart";
    EXPECT_EQ(chart->ShownSeries()[1].Caption, "2 - Light: 0 - roof (V_LIGHT_LEVEL)");
}

TEST_F(HistoryWindowTest, SearchKeepsTheMatchingRowsAndFollowsTheNewestOfThem) {
    OpenNetwork();
    for (const char* line : {"1;0;1;0;0;21.5", "1;1;1;0;1;64", "2;0;1;0;23;310", "1;0;1;0;0;21.7"})
        Receive(line);
    const int all = Rows("sgInput");

    Search("OUTSIDE");
    ASSERT_TRUE(WaitFor([this] { return Rows("sgInput") == 3; })) << Rows("sgInput");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Cell("sgInput", row, 4), "0 - outside") << "its presentation and both readings";

    Receive("2;0;1;0;23;311");
    Receive("1;0;1;0;0;21.9");
    EXPECT_EQ(Rows("sgInput"), 4);
    EXPECT_EQ(Cell("sgInput", 3, 8), "21.9");
    EXPECT_TRUE(WaitFor([this] { return Grid("sgInput")->currentIndex().row() == 3; }))
        << "the newest shown row is current";

    Search("");
    Choose(Find<QComboBox>("cbSearchNode"), 2);
    ASSERT_TRUE(WaitFor([this] { return Rows("sgInput") == 4; })) << Rows("sgInput");
    Choose(Find<QComboBox>("cbSearchSensor"), 0);
    Search("31");
    ASSERT_TRUE(WaitFor([this] { return Rows("sgInput") == 2; })) << Rows("sgInput");
    EXPECT_EQ(Cell("sgInput", 0, 8), "310");
    EXPECT_EQ(Cell("sgInput", 1, 8), "311");

    Choose(Find<QComboBox>("cbSearchNode"), -1);
    Search("");
    EXPECT_TRUE(WaitFor([this, all] { return Rows("sgInput") == all + 2; }));
}

TEST_F(HistoryWindowTest, CtrlFTakesTheUserToTheSearchField) {
    OpenNetwork();
    Pages()->setCurrentWidget(Find<QWidget>("tsNodes"));
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QTest::keyClick(Window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Pages()->currentWidget(), Find<QWidget>("tsMessages"));
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("edSearch"));
}

TEST_F(HistoryWindowTest, FilterNodeShowsTheNodesEarlierTrafficFromTheHistory) {
    OpenNetwork();
    ConnectGateway();
    Receive("1;0;1;0;0;21.5");
    Receive("2;0;1;0;23;310");
    Receive("1;255;3;0;1;"); // a time request, answered
    QComboBox* filter = Find<QComboBox>("cbFilterNode");
    filter->setCurrentIndex(filter->findData(1));
    // The presentations, the reading, the time request and its answer.
    ASSERT_TRUE(WaitFor([this] { return Rows("sgFilterNode") == 6; })) << Rows("sgFilterNode");
    EXPECT_EQ(Row("sgFilterNode", 3),
              (std::vector<std::string>{"", GridTimestamp(FixedNow).toStdString(), "RX", "1 - Weather",
                                        "0 - outside", "C_SET", "NO", "V_TEMP", "21.5"}));
    EXPECT_EQ(Cell("sgFilterNode", 0, 4), "INTERNAL");
    EXPECT_EQ(Cell("sgFilterNode", 5, 2), "TX");

    Receive("1;0;1;0;0;21.7");
    EXPECT_EQ(Rows("sgFilterNode"), 7);
    EXPECT_NE(Cell("sgFilterNode", 6, 0), "") << "a live row has its message number";
    EXPECT_EQ(Cell("sgFilterNode", 6, 8), "21.7");
}

TEST_F(HistoryWindowTest, ExportWritesAGridsRowsAsShown) {
    OpenNetwork();
    Receive("1;0;1;0;0;21.5");
    Receive("1;0;1;0;0;a,\"b\"");
    Search("b\"");
    ASSERT_TRUE(WaitFor([this] { return Rows("sgInput") == 1; }));

    const QString file = Dir.filePath("messages.csv");
    AnswerFileDialog(file);
    Item("miExportInputGrid")->trigger();
    EXPECT_TRUE(ReadFile(file).endsWith(",\"a,\"\"b\"\"\"\r\n")) << ReadFile(file).toStdString();
    EXPECT_EQ(ReadCsvFile(file), Shown("sgInput"));
    EXPECT_EQ(DebugLines().back(), "INFO Exported 1 rows to " + file.toStdString());

    CloseNextMessageBox();
    AnswerFileDialog(QStringLiteral("/proc/self/messages.csv"));
    Item("miExportFilterGrid")->trigger();
    ASSERT_EQ(BoxTexts.size(), 1u);
    EXPECT_TRUE(DebugLines().back().starts_with("ERROR Could not export /proc/self/messages.csv: "))
        << DebugLines().back();
}

TEST_F(HistoryWindowTest, ACorruptHistoryFileGivesOneErrorAndStaysUntouched) {
    const QString file = Dir.filePath("Zarnet-history.db");
    QByteArray garbage;
    for (int i = 0; i < 200; ++i)
        garbage += "this is no database, line " + QByteArray::number(i) + "\n";
    {
        QFile corrupt(file);
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(garbage);
    }
    OpenNetwork();
    // Every line about the file: one, an error.
    const auto aboutTheFile = [this, &file] {
        std::vector<std::string> lines = DebugLines();
        std::erase_if(lines, [&file](const std::string& line) {
            return line.find(file.toStdString()) == std::string::npos;
        });
        return lines;
    };
    ASSERT_TRUE(WaitFor([&] { return !aboutTheFile().empty(); }));
    Receive("1;0;1;0;0;21.5");
    Store().WaitUntilIdle();
    ASSERT_EQ(aboutTheFile().size(), 1u);
    EXPECT_TRUE(aboutTheFile()[0].starts_with("ERROR Could not use the history database "))
        << aboutTheFile()[0];
    EXPECT_FALSE(Store().Active());

    EXPECT_EQ(Cell("sgInput", Rows("sgInput") - 1, 8), "21.5") << "the window goes on";
    EXPECT_GE(NodesRow(1, 0), 0);
    Window.reset();
    EXPECT_EQ(ReadFile(file), garbage);
}

} // namespace
