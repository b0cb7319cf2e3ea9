/*
 * Drives the chart window, its CSV export and its axis helpers through googletest, with the clock
 * held at a fixed noon. Fixture tests write rows to a history database in a temporary directory,
 * open a chart on it and wait for its Loaded signal, then compare the series, status line, range
 * buttons or exported bytes. Readings reach a chart by two paths: rows in the store are fetched
 * when it loads, while those passed to the chart's own Append show at once and are not stored by
 * it. The parameterised and plain tests at the end need no database and call the range, label
 * format, decimals and grid export functions directly.
 */
#include "history/uHistoryStore.h"
#include "ui/uCsvExport.h"
#include "ui/ufrmChart.h"

#include <QChartView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QValueAxis>
#include <gtest/gtest.h>

namespace {

constexpr int64_t Now = 1767268800000; // 2026-01-01T12:00:00Z
constexpr int64_t Minute = 60'000;

// The program's clock stands at Now for the whole test.
class ChartTest : public testing::Test {
protected:
    ChartTest() {
        // A TDateTime counts days, and 25569 is the day number of 1970-01-01. Now is 20454.5 days
        // after that, so the clock reads 46023.5, the half being noon.
        const TDateTime days = 25569.0 + static_cast<double>(Now) / MillisecondsPerDay;
        FixClock(TFixedTime{days, days});
        Store.Open(QDir(Dir.path()).filePath("Zarnet-history.db").toStdString(), 0);
    }
    // The fixed clock outlives the fixture unless it is released here, and later tests in the same
    // process would still see noon.
    ~ChartTest() override { FixClock(std::nullopt); }

    // Builds a received row whose fifth member is 1. Type 0 in such a row shows up as V_TEMP in
    // captions and exports. Tests that need a sent row or another fifth member spell the row out
    // themselves.
    static THistoryRow Reading(int64_t time, uint8_t node, uint8_t sensor, const std::string& payload,
                               uint8_t type = 0) {
        return {time, THistoryDirection::Received, node, sensor, 1, false, type, payload};
    }

    // A chart of the sensors, once it shows what the store holds.
    std::unique_ptr<TfrmChart> OpenChart(std::vector<std::pair<uint8_t, uint8_t>> sensors) {
        auto chart = std::make_unique<TfrmChart>(&Store);
        // With a store, Loaded arrives from the event loop after AddSensor has returned. wait()
        // counts only signals emitted while it runs, so a Loaded sent inside AddSensor would not
        // satisfy it.
        QSignalSpy loaded(chart.get(), &TfrmChart::Loaded);
        for (const auto& [node, sensor] : sensors)
            chart->AddSensor(node, sensor, QStringLiteral("%1 - Sensor %2").arg(node).arg(sensor));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(loaded.wait(10000));
        return chart;
    }

    // Finds the label by its object name. findChild gives null when nothing matches, so renaming
    // lbStatus in the window would crash these tests rather than fail them.
    static QString Status(const TfrmChart& chart) {
        return chart.findChild<QLabel*>(QStringLiteral("lbStatus"))->text();
    }

    // Declared before Store, so it is destroyed after it: the database object is gone before its
    // directory is deleted. Charts are locals of the test body and go earlier still, which keeps
    // their pointer to Store valid.
    QTemporaryDir Dir;
    THistoryStore Store;
};

TEST_F(ChartTest, StoredReadingsThenLiveOnes) {
    // The readings run from 1000 minutes to 10 minutes before Now, ten minutes apart, so all 100
    // lie within one day.
    for (int i = 0; i < 100; ++i)
        Store.Append(Reading(Now - (100 - i) * 10 * Minute, 1, 0, std::to_string(20 + i % 7) + ".5"));
    // None of these three rows may become a point: one was sent rather than received, one is not
    // numeric, one belongs to another node. The count below therefore stays at 100.
    Store.Append({Now - Minute, THistoryDirection::Sent, 1, 0, 1, false, 0, "99"});
    Store.Append(Reading(Now - Minute, 1, 0, "not a number"));
    Store.Append(Reading(Now - Minute, 2, 0, "5"));
    auto chart = OpenChart({{1, 0}});

    ASSERT_EQ(chart->ShownSeries().size(), 1u);
    EXPECT_EQ(chart->ShownSeries()[0].Caption, "1 - Sensor 0 (V_TEMP)");
    EXPECT_FALSE(chart->ShownSeries()[0].Steps);
    EXPECT_EQ(chart->ShownSeries()[0].Points, 100u);
    EXPECT_EQ(Status(*chart), "100 readings");
    EXPECT_EQ(chart->windowTitle(), "Chart: 1 - Sensor 0");

    // Live readings pass the same filter. Only the first adds a point: the second is from node 2,
    // and "22.5C" is refused whole rather than read as 22.5.
    chart->Append(Reading(Now, 1, 0, "22.5"));
    chart->Append(Reading(Now, 2, 0, "22.5"));
    chart->Append(Reading(Now, 1, 0, "22.5C"));
    EXPECT_EQ(chart->ShownSeries()[0].Points, 101u);

    QSignalSpy loaded(chart.get(), &TfrmChart::Loaded);
    // Choosing a range loads from the store again. The live 22.5 at Now was never stored, so it
    // drops out, leaving the rows from 60 to 10 minutes ago.
    chart->findChild<QToolButton*>(QStringLiteral("tbRangeHour"))->click();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(chart->Range(), TChartRange::Hour);
    // What the store holds of the last hour: six readings ten minutes apart, the first at its start.
    EXPECT_EQ(chart->ShownSeries()[0].Points, 6u);
}

TEST_F(ChartTest, ABinarySensorIsDrawnAsStepsBesideAnAnalogOne) {
    // Both sensors report at the same ten minutes. The first gives 0, 1, 1, 0, 1, 1 and so on, so
    // some neighbouring values are equal.
    for (int i = 0; i < 10; ++i) {
        Store.Append(Reading(Now - (10 - i) * Minute, 4, 1, i % 3 ? "1" : "0", 16));
        Store.Append(Reading(Now - (10 - i) * Minute, 1, 1, std::to_string(60 + i), 1));
    }
    auto chart = OpenChart({{4, 1}, {1, 1}});
    const auto shown = chart->ShownSeries();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].Steps);
    // Ten readings plus nine points that carry the old value up to the next time. Equal neighbours
    // get such a point too; the six changes alone would give 16.
    EXPECT_EQ(shown[0].Points, 19u) << "each step holds its value up to the next";
    EXPECT_FALSE(shown[1].Steps);
    EXPECT_EQ(shown[1].Points, 10u);
    EXPECT_EQ(chart->windowTitle(), "Chart: 4 - Sensor 1, 1 - Sensor 1");

    // One value other than 0 and 1 makes it a line.
    chart->Append(Reading(Now, 4, 1, "0.5", 16));
    EXPECT_FALSE(chart->ShownSeries()[0].Steps);
}

TEST_F(ChartTest, ALongSeriesIsThinnedToItsColumns) {
    // The first reading is 86,000,000 ms old, just inside a day of 86,400,000 ms, and 4 seconds
    // separate each from the next, so the whole series fits the day range.
    for (int i = 0; i < 20000; ++i)
        Store.Append(Reading(Now - 86'000'000 + i * 4000, 1, 0, std::to_string(i % 100)));
    auto chart = OpenChart({{1, 0}});
    // The limit is two points per column, with at least 1000 columns assumed, so a narrow window
    // may still hold 2000 points.
    EXPECT_LE(chart->ShownSeries()[0].Points, 2u * std::max(chart->width(), 1000));
    EXPECT_GE(chart->ShownSeries()[0].Points, 1000u);
    // Thinning affects the points drawn, not the count reported. %L1 groups digits by the locale,
    // so the expected text is formatted the same way instead of being written out.
    EXPECT_EQ(Status(*chart), QStringLiteral("%L1 readings").arg(20000));
}

TEST_F(ChartTest, ExportWritesEveryReadingOfTheRangeOrTellsWhyNot) {
    Store.Append(Reading(Now - 2 * Minute, 1, 0, "21.5"));
    Store.Append(Reading(Now - Minute, 1, 255, "87", 0));
    // Same node, sensor, type number and payload as the row before, but with 3 as the fifth
    // member. The export names it I_BATTERY_LEVEL instead of V_TEMP, so type numbers have a
    // meaning only together with that member.
    Store.Append({Now - Minute, THistoryDirection::Received, 1, 255, 3, false, 0, "87"});
    Store.Append(Reading(Now - 25 * 60 * Minute, 1, 0, "too old"));
    auto chart = OpenChart({{1, 0}, {1, 255}});
    // The same reading goes to the chart and to the store, as a live one would; the file must hold
    // it once.
    chart->Append(Reading(Now, 1, 0, "22"));
    Store.Append(Reading(Now, 1, 0, "22"));

    const QString file = QDir(Dir.path()).filePath("chart.csv");
    QSignalSpy finished(chart.get(), &TfrmChart::ExportFinished);
    chart->ExportCsv(file);
    ASSERT_TRUE(finished.wait(10000));
    // The signal's first argument is the error text, empty on success.
    EXPECT_EQ(finished.at(0).at(0).toString(), QString());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Rows are grouped by sensor in the order added, then by type, and sorted by time only within
    // a group: 12:00 of sensor 0 precedes 11:59 of sensor 255. Times are in UTC and lines end in
    // CRLF.
    EXPECT_EQ(written.readAll().toStdString(), "Time,Node,Sensor,Type,Value\r\n"
                                               "2026-01-01T11:58:00.000Z,1,0,V_TEMP,21.5\r\n"
                                               "2026-01-01T12:00:00.000Z,1,0,V_TEMP,22\r\n"
                                               "2026-01-01T11:59:00.000Z,1,255,V_TEMP,87\r\n"
                                               "2026-01-01T11:59:00.000Z,1,255,I_BATTERY_LEVEL,87\r\n");
    EXPECT_TRUE(Status(*chart).endsWith(" \u2014 exported to " + file)) << Status(*chart).toStdString();
    chart->Append(Reading(Now, 1, 0, "23"));
    EXPECT_TRUE(Status(*chart).endsWith(" \u2014 exported to " + file)) << "a reading leaves it told";

    // No file can be created under /proc/self, not even by root, so this export fails whatever
    // rights the tests run with.
    chart->ExportCsv(QStringLiteral("/proc/self/chart.csv"));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_NE(finished.at(1).at(0).toString(), QString());
    EXPECT_TRUE(Status(*chart).contains(" \u2014 could not export /proc/self/chart.csv: "))
        << Status(*chart).toStdString();
}

TEST_F(ChartTest, WithoutAHistoryTheChartShowsWhatArrives) {
    TfrmChart chart(nullptr);
    QSignalSpy loaded(&chart, &TfrmChart::Loaded);
    chart.AddSensor(1, 0, QStringLiteral("Weather"));
    // Without a store there is nothing to wait for: Loaded is emitted inside AddSensor, so the
    // count is checked and wait() would time out.
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(chart.ShownSeries().empty());
    EXPECT_EQ(Status(chart), "No readings in this range");
    chart.Append(Reading(Now - Minute, 1, 0, "1"));
    chart.Append(Reading(Now, 1, 0, "2"));
    ASSERT_EQ(chart.ShownSeries().size(), 1u);
    EXPECT_EQ(chart.ShownSeries()[0].Points, 2u);

    const QString file = QDir(Dir.path()).filePath("live.csv");
    QSignalSpy finished(&chart, &TfrmChart::ExportFinished);
    chart.ExportCsv(file);
    // The export also finishes within the call here, so the spy has to exist before ExportCsv.
    ASSERT_EQ(finished.count(), 1);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), "Time,Node,Sensor,Type,Value\r\n"
                                               "2026-01-01T11:59:00.000Z,1,0,V_TEMP,1\r\n"
                                               "2026-01-01T12:00:00.000Z,1,0,V_TEMP,2\r\n");
}

TEST_F(ChartTest, APictureOfTheWindowShowsTheLines) {
    for (int i = 0; i < 200; ++i)
        Store.Append(Reading(Now - (200 - i) * 7 * Minute, 1, 0, std::to_string(18 + (i % 40) / 8.0)));
    auto chart = OpenChart({{1, 0}});
    chart->show();
    const QImage picture = chart->grab().toImage();
    const QString file = QDir(Dir.path()).filePath("chart.png");
    ASSERT_TRUE(picture.save(file));
    // grab() measures in device pixels and the window in logical ones, so this holds at a device
    // pixel ratio of 1.
    EXPECT_EQ(picture.size(), chart->size());
    // The line is the one coloured thing of the window.
    int coloured = 0;
    // Looks at every second pixel both ways, a quarter of the picture. Greys have saturation 0 on
    // a scale to 255, so text and grid lines in grey do not count.
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            coloured += picture.pixelColor(x, y).saturation() > 120;
    EXPECT_GT(coloured, 100) << "no coloured line in " << file.toStdString();
}

struct TFitCase {
    const char* Name;
    // Milliseconds before Now; a negative age puts the reading after Now.
    std::optional<int64_t> OldestAge; // none: no readings
    TChartRange Range;
};

// googletest finds this by argument lookup, so it must stay in the namespace of the type. Without
// it a failure prints the raw bytes of the struct.
void PrintTo(const TFitCase& c, std::ostream* out) {
    *out << c.Name;
}

class ChartFit : public testing::TestWithParam<TFitCase> {};

TEST_P(ChartFit, OpensOnTheSmallestRangeThatHoldsTheReadings) {
    const std::optional<int64_t> oldest =
        GetParam().OldestAge ? std::optional(Now - *GetParam().OldestAge) : std::nullopt;
    EXPECT_EQ(FittingRange(oldest, Now), GetParam().Range);
}

constexpr int64_t HourSpan = 60 * Minute, DaySpan = 24 * HourSpan;

// Limits are inclusive: an age of 3,600,000 ms still opens on the hour, and 3,600,001 ms needs the
// day. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(ReadingSpans, ChartFit,
                         testing::Values(TFitCase{"NoReadings", std::nullopt, TChartRange::Hour},
                                         TFitCase{"JustNow", 0, TChartRange::Hour},
                                         TFitCase{"Minutes", 5 * Minute, TChartRange::Hour},
                                         TFitCase{"AnHourExactly", HourSpan, TChartRange::Hour},
                                         TFitCase{"JustOverAnHour", HourSpan + 1, TChartRange::Day},
                                         TFitCase{"Overnight", 14 * HourSpan, TChartRange::Day},
                                         TFitCase{"ThreeDays", 3 * DaySpan, TChartRange::Week},
                                         TFitCase{"AWeekExactly", 7 * DaySpan, TChartRange::Week},
                                         TFitCase{"AMonth", 30 * DaySpan, TChartRange::All},
                                         TFitCase{"ClockSetBack", -Minute, TChartRange::Hour}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ChartTest, AChartOfMinutesOpensOnTheHour) {
    for (int i = 0; i < 5; ++i)
        Store.Append(Reading(Now - (5 - i) * Minute, 1, 0, std::to_string(20 + i)));
    auto chart = OpenChart({{1, 0}});
    EXPECT_EQ(chart->Range(), TChartRange::Hour);
    EXPECT_TRUE(chart->findChild<QToolButton*>(QStringLiteral("tbRangeHour"))->isChecked());
    EXPECT_EQ(chart->ShownSeries()[0].Points, 5u);
}

struct TAxisCase {
    const char* Name;
    int64_t Span;
    const char* Format;
};

void PrintTo(const TAxisCase& c, std::ostream* out) {
    *out << c.Name;
}

class TimeAxis : public testing::TestWithParam<TAxisCase> {};

// Seven labels over the span, ending at noon: never two alike, the date once days are crossed.
TEST_P(TimeAxis, LabelsNeverRepeatAndCarryTheDateAcrossDays) {
    const int64_t from = Now - GetParam().Span;
    const QString format = TimeAxisFormat(from, Now, 7);
    EXPECT_EQ(format, GetParam().Format);
    QStringList labels;
    // Seven ticks leave six gaps. Multiplying before dividing puts the last tick exactly on Now.
    // Over a week the gap is 28 hours, so dates alone already differ; over two seconds it is 333
    // ms, which needs the milliseconds.
    for (int tick = 0; tick < 7; ++tick)
        labels << QDateTime::fromMSecsSinceEpoch(from + GetParam().Span * tick / 6).toString(format);
    // removeDuplicates returns how many it removed, so 0 means all seven differ.
    EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Spans, TimeAxis,
                         testing::Values(TAxisCase{"TwoSeconds", 2000, "HH:mm:ss.zzz"},
                                         TAxisCase{"TwoMinutes", 2 * Minute, "HH:mm:ss"},
                                         TAxisCase{"AnHour", HourSpan, "HH:mm"},
                                         TAxisCase{"ADayAcrossMidnight", DaySpan, "MM-dd HH:mm"},
                                         TAxisCase{"AWeek", 7 * DaySpan, "yyyy-MM-dd"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ValueAxis, DecimalsAreThoseTheReadingsHave) {
    EXPECT_EQ(DecimalsOf(21), 0);
    EXPECT_EQ(DecimalsOf(1000), 0);
    EXPECT_EQ(DecimalsOf(21.5), 1);
    EXPECT_EQ(DecimalsOf(-3.25), 2);
    // The sum is stored as 0.30000000000000004, and such rounding noise must not count as
    // decimals. A third has no last digit and gives 6.
    EXPECT_EQ(DecimalsOf(0.1 + 0.2), 1);
    EXPECT_EQ(DecimalsOf(1.0 / 3), 6);
}

TEST_F(ChartTest, WholeReadingsGetWholeValueLabels) {
    for (int i = 0; i < 5; ++i)
        Store.Append(Reading(Now - (5 - i) * Minute, 1, 0, std::to_string(40 + 10 * i)));
    auto chart = OpenChart({{1, 0}});
    const QValueAxis* axis = nullptr; // the readings' own scale, on the left
    for (QAbstractAxis* each : chart->findChild<QChartView*>()->chart()->axes(Qt::Vertical))
        if (each->alignment() == Qt::AlignLeft)
            axis = qobject_cast<QValueAxis*>(each);
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->labelFormat(), "%.0f");
    // One reading with two decimals changes the format for the whole scale. The pointer fetched
    // above is used again, so the chart has to keep this axis object when a reading arrives.
    chart->Append(Reading(Now, 1, 0, "80.25"));
    EXPECT_EQ(axis->labelFormat(), "%.2f");
}

TEST(CsvExport, AGridsVisibleColumnsAndRowsAsShown) {
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({"MsgID", "SORTING", "Message"});
    const char* cells[2][3] = {{"1", "256", "21,5"}, {"2", "257", "say \"hi\"\x01"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            model.setItem(row, column, new QStandardItem(QString::fromUtf8(cells[row][column])));
    QTableView view;
    view.setModel(&model);
    // Zero width counts as not visible, so SORTING is missing from the file. The model must be set
    // first, since a header without sections ignores the width.
    view.setColumnWidth(1, 0);

    QTemporaryDir dir;
    const QString file = dir.filePath("grid.csv");
    EXPECT_EQ(SaveViewCsv(view, file), QString());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A field with a comma or a quote is put in quotes and its inner quotes are doubled; the
    // control character passes through unchanged.
    EXPECT_EQ(written.readAll().toStdString(), "MsgID,Message\r\n1,\"21,5\"\r\n2,\"say \"\"hi\"\"\x01\"\r\n");
    EXPECT_NE(SaveViewCsv(view, QStringLiteral("/proc/self/grid.csv")), QString());
}

} // namespace
