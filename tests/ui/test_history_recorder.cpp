#include "history/uHistoryStore.h"
#include "uWindowFixture.h"
#include "ui/uChartWindows.h"
#include "ui/ufrmChart.h"

#include <QSignalSpy>

namespace {

// The window's traffic through the controller's recorder into the history file in the test's folder,
// and into the window's charts.
class RecorderTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Open();
        Recorder = &Window->Charts();
    }

    std::vector<THistoryRow> Stored() {
        std::vector<THistoryRow> rows;
        QObject receiver;
        Window->History().ReadNewestRows(
            1, 100, &receiver,
            [&rows](std::vector<THistoryRow> newest, std::string) { rows = std::move(newest); });
        Window->History().WaitUntilIdle();
        return rows;
    }

    TChartWindows* Recorder = nullptr;
};

TEST_F(RecorderTest, ReceivedAndSentTelegramsAreStoredWithTheUtcClock) {
    ConnectGateway();
    Receive("1;0;1;0;0;21.5");
    Receive("1;255;3;0;1;");
    const std::vector<THistoryRow> rows = Stored();
    const int64_t now = UtcMilliseconds(FixedNow);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (THistoryRow{now, THistoryDirection::Received, 1, 0, 1, false, 0, "21.5"}));
    EXPECT_EQ(rows[1], (THistoryRow{now, THistoryDirection::Received, 1, 255, 3, false, 1, ""}));
    EXPECT_EQ(rows[2].Direction, THistoryDirection::Sent);
    EXPECT_EQ(rows[2].Type, 1) << "the time the node asked for";
}

TEST_F(RecorderTest, ChartsGetWhatArrivesAndCloseWithoutHarm) {
    Receive("1;0;1;0;0;21.5");
    TfrmChart* chart = Recorder->OpenChart(1, 0, QStringLiteral("Weather"));
    ASSERT_TRUE(WaitFor([chart] { return !chart->ShownSeries().empty(); }));
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->ShownSeries()[0].Points, 1u);

    Receive("1;0;1;0;0;21.7");
    EXPECT_EQ(chart->ShownSeries()[0].Points, 2u);
    EXPECT_EQ(Recorder->AddToChart(1, 1, QStringLiteral("Humidity")), chart);
    Receive("1;1;1;0;1;64");
    ASSERT_TRUE(WaitFor([chart] { return chart->ShownSeries().size() == 2; }));

    chart->close();
    ASSERT_TRUE(WaitFor([this] { return Recorder->OpenCharts() == 0; }));
    Receive("1;0;1;0;0;21.9");
    EXPECT_NE(Recorder->AddToChart(1, 0, QStringLiteral("Weather")), nullptr);
    EXPECT_EQ(Recorder->OpenCharts(), 1u);
}

} // namespace
