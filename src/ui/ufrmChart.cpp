/*
 * Draws sensor readings over time, joining what the history store returns with telegrams that
 * arrive while the window is open. AddSensor and SetRange request loads; the answers come to
 * SeriesLoaded, which fills the series and then replays the rows that Append set aside meanwhile.
 * The first load covers everything and serves to pick a fitting range, unless the user picks one
 * before. From and To hold the window as a half-open interval in milliseconds, shared by loading,
 * sliding and the time axis. Generation and PendingLoads tell current answers from outdated ones
 * and show when the last is in.
 */
#include "ui/ufrmChart.h"

#include "core/uTypeTables.h"
#include "history/uHistoryExport.h"
#include "history/uHistoryStore.h"
#include "ui/uCsvExport.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A floor for Columns, so a narrow view still gets series of useful detail.
constexpr int MinimumColumns = 1000;
// Live readings are thinned again once a series holds this many times its columns.
constexpr size_t LiveSlack = 4;

struct TRangeChoice {
    TChartRange Range;
    const char* Caption;
    const char* Name;
    int64_t Span; // 0: everything
};

constexpr int64_t Hour = 3'600'000;
// Ordered from short to long, because FittingRange takes the first span that fits. The span of 0
// stands for no limit and is skipped there.
const TRangeChoice RangeChoices[] = {
    {TChartRange::Hour, "1 h", "tbRangeHour", Hour},
    {TChartRange::Day, "24 h", "tbRangeDay", 24 * Hour},
    {TChartRange::Week, "7 days", "tbRangeWeek", 7 * 24 * Hour},
    {TChartRange::All, "All", "tbRangeAll", 0},
};

int64_t SpanOf(TChartRange range) {
    for (const TRangeChoice& choice : RangeChoices)
        if (choice.Range == range)
            return choice.Span;
    return 0;
}

bool IsBinary(double value) {
    return value == 0 || value == 1;
}

// The points of a line; a step line holds each value until the next one comes.
QList<QPointF> LinePoints(const std::vector<TSeriesPoint>& points, bool steps) {
    // As steps, (10, 0) and (20, 1) become (10, 0), (20, 0), (20, 1): the extra point makes the
    // rise vertical. So n readings give 2n - 1 points.
    QList<QPointF> line;
    line.reserve(static_cast<qsizetype>(points.size() * (steps ? 2 : 1)));
    for (size_t i = 0; i < points.size(); ++i) {
        const auto time = static_cast<qreal>(points[i].Time);
        if (steps && i > 0)
            line.append(QPointF(time, points[i - 1].Value));
        line.append(QPointF(time, points[i].Value));
    }
    return line;
}

QDateTime TimeOf(int64_t time) {
    return QDateTime::fromMSecsSinceEpoch(time);
}

constexpr int TimeTicks = 7;
constexpr int ValueTicks = 5;
constexpr int MaxDecimals = 6;

// As many as the readings have and as the ticks need, so that no two ticks read alike.
int ValueDecimals(const std::vector<double>& readings, double tickInterval) {
    // A tick interval of 0.25 with a reading of 21.5 gives 2 decimals, since the larger need wins.
    int decimals = DecimalsOf(tickInterval);
    for (const double value : readings)
        decimals = std::max(decimals, DecimalsOf(value));
    return decimals;
}

std::optional<int64_t> OldestIn(const std::vector<THistorySeriesResult>& loads) {
    // Looks at the first point of each series only, which relies on the points being in time
    // order.
    std::optional<int64_t> oldest;
    for (const THistorySeriesResult& load : loads)
        for (const THistorySeries& series : load.Series)
            if (!series.Points.empty())
                oldest = std::min(oldest.value_or(series.Points.front().Time), series.Points.front().Time);
    return oldest;
}

} // namespace

TChartRange FittingRange(std::optional<int64_t> oldest, int64_t now) {
    // A reading 3 hours old is too old for Hour and gives Day; one exactly an hour old still fits
    // Hour.
    if (!oldest)
        return TChartRange::Hour;
    for (const TRangeChoice& choice : RangeChoices)
        if (choice.Span > 0 && now - *oldest <= choice.Span)
            return choice.Range;
    return TChartRange::All;
}

QString TimeAxisFormat(int64_t from, int64_t to, int ticks) {
    constexpr int64_t Second = 1000, Minute = 60 * Second, Day = 24 * Hour;
    // Seven ticks over an hour are 10 minutes apart and get HH:mm; over 7 days they are 28 hours
    // apart and get dates. The lower limit of 1 keeps a single tick from dividing by zero.
    const int64_t interval = (to - from) / std::max(ticks - 1, 1);
    if (interval >= Day)
        return QStringLiteral("yyyy-MM-dd");
    // Labels at least a unit apart never read alike once cut to that unit.
    const QString time = interval >= Minute   ? QStringLiteral("HH:mm")
                         : interval >= Second ? QStringLiteral("HH:mm:ss")
                                              : QStringLiteral("HH:mm:ss.zzz");
    // Dates are compared in local time, so a range of one hour across local midnight also gets the
    // date.
    const bool spansDays = TimeOf(from).date() != TimeOf(to).date();
    return spansDays ? QStringLiteral("MM-dd ") + time : time;
}

int DecimalsOf(double value) {
    // Multiplies by ten until the value is whole: 21.5 is not, 215 is, so it has 1 decimal. The
    // tolerance grows with the value to absorb binary rounding; 1/3 never becomes whole and ends
    // at the limit of 6.
    double scaled = std::abs(value);
    for (int decimals = 0; decimals < MaxDecimals; ++decimals, scaled *= 10)
        if (std::abs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled))
            return decimals;
    return MaxDecimals;
}

TfrmChart::TfrmChart(THistoryStore* store, QWidget* parent) : QWidget(parent), Store(store) {
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QStringLiteral("Chart"));
    resize(960, 540);
    // The chart comes first, because BuildControls puts ChartView into the layout.
    BuildChart();
    BuildControls();
}

TfrmChart::~TfrmChart() = default;

void TfrmChart::BuildControls() {
    auto* controls = new QHBoxLayout;
    for (const TRangeChoice& choice : RangeChoices) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(choice.Name));
        button->setText(QString::fromLatin1(choice.Caption));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setChecked(choice.Range == CurrentRange);
        // Uses clicked, which setChecked does not emit: ShowRange can then set the buttons without
        // starting another reload.
        connect(button, &QToolButton::clicked, this, [this, range = choice.Range] { SetRange(range); });
        controls->addWidget(button);
        RangeButtons.emplace_back(choice.Range, button);
    }
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    controls->addSpacing(12);
    controls->addWidget(lbStatus, 1);
    tbExportCSV = new QToolButton(this);
    tbExportCSV->setObjectName(QStringLiteral("tbExportCSV"));
    tbExportCSV->setText(QStringLiteral("Export CSV…"));
    connect(tbExportCSV, &QToolButton::clicked, this, &TfrmChart::tbExportCSVClick);
    controls->addWidget(tbExportCSV);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(controls);
    layout->addWidget(ChartView, 1);
}

void TfrmChart::BuildChart() {
    Chart = new QChart;
    Chart->legend()->setAlignment(Qt::AlignBottom);
    Chart->setMargins(QMargins(4, 4, 4, 4));
    AxisTime = new QDateTimeAxis(Chart);
    AxisTime->setTickCount(TimeTicks);
    AxisValue = new QValueAxis(Chart);
    AxisValue->setTickCount(ValueTicks);
    AxisState = new QValueAxis(Chart);
    // The range reaches a little beyond 0 and 1 so that lines at either value stay clear of the
    // border. Ticks anchored at 0 with an interval of 1 label just these two values.
    AxisState->setRange(-0.1, 1.1);
    AxisState->setTickType(QValueAxis::TicksDynamic);
    AxisState->setTickAnchor(0);
    AxisState->setTickInterval(1);
    AxisState->setLabelFormat(QStringLiteral("%.0f"));
    AxisState->setVisible(false);
    // The axes must belong to the chart before SeriesFor and Redraw can attach lines to them.
    Chart->addAxis(AxisTime, Qt::AlignBottom);
    Chart->addAxis(AxisValue, Qt::AlignLeft);
    Chart->addAxis(AxisState, Qt::AlignRight);
    ChartView = new QChartView(Chart, this);
    ChartView->setObjectName(QStringLiteral("cvChart"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    UpdateAxes();
}

bool TfrmChart::StoreUsable() const {
    return Store && Store->Active();
}

int TfrmChart::Columns() const {
    return std::max(ChartView->width(), MinimumColumns);
}

void TfrmChart::AddSensor(uint8_t node, uint8_t sensor, const QString& caption) {
    if (HasSensor(node, sensor))
        return;
    Sensors.push_back({node, sensor, caption});
    UpdateTitle();
    // Loading starts before the status is written, so that the status already counts the pending
    // load.
    LoadSensor(Sensors.back());
    UpdateStatus();
}

bool TfrmChart::HasSensor(uint8_t node, uint8_t sensor) const {
    return std::any_of(Sensors.begin(), Sensors.end(),
                       [&](const TSensorEntry& e) { return e.Node == node && e.Sensor == sensor; });
}

void TfrmChart::SetRange(TChartRange range) {
    // A range picked by the user ends the automatic choice, even while the first load is still
    // running.
    FitPending = false;
    ShowRange(range);
    Reload();
}

void TfrmChart::ShowRange(TChartRange range) {
    CurrentRange = range;
    for (const auto& [choice, button] : RangeButtons)
        button->setChecked(choice == range);
}

void TfrmChart::Reload() {
    // Answers to earlier requests carry the old number and are ignored by SeriesLoaded, so the
    // pending count can restart at 0.
    ++Generation;
    PendingLoads = 0;
    FitLoads.clear();
    // These rows can go: the store got them before Append did, and the loads below read them
    // again.
    ArrivedWhileLoading.clear();
    LoadError.clear();
    for (TSeries& series : Series) {
        series.Points.clear();
        series.Count = 0;
        Redraw(series);
    }
    for (const TSensorEntry& entry : Sensors)
        LoadSensor(entry);
    UpdateAxes();
    UpdateStatus();
}

void TfrmChart::LoadSensor(const TSensorEntry& entry) {
    const int64_t span = SpanOf(CurrentRange);
    if (span > 0) {
        // Up to and with this millisecond: what the store holds by now came before this call.
        const int64_t now = UtcMillisecondsNow();
        From = now - span;
        // The end is exclusive, so now + 1 still includes a reading stamped now.
        To = now + 1;
    }
    if (!StoreUsable()) {
        // Only what arrives from now on shows: the hour it arrives in fits it.
        if (std::exchange(FitPending, false))
            ShowRange(FittingRange(std::nullopt, UtcMillisecondsNow()));
        // With no answer to wait for, Loaded is told at once; if loads are still out, the last of
        // them tells it.
        if (PendingLoads == 0)
            emit Loaded();
        return;
    }
    // Counted before the request goes out, so the count is right however soon the answer comes.
    ++PendingLoads;
    // For All both ends stay open, and TakeLoaded learns the real bounds from the result.
    const std::optional<int64_t> from = span > 0 ? std::optional(From) : std::nullopt;
    const std::optional<int64_t> to = span > 0 ? std::optional(To) : std::nullopt;
    Store->ReadSeries(entry.Node, entry.Sensor, from, to, Columns(), this,
                      [this, generation = Generation](THistorySeriesResult result) {
                          SeriesLoaded(generation, std::move(result));
                      });
}

// While the range is still to be fitted, what comes is kept aside: only the fitted range shows.
void TfrmChart::SeriesLoaded(int generation, THistorySeriesResult result) {
    // Must come before the count goes down: an outdated answer is not among the loads counted now.
    if (generation != Generation)
        return;
    if (FitPending)
        FitLoads.push_back(std::move(result));
    else
        TakeLoaded(std::move(result));
    if (--PendingLoads > 0)
        return;
    // The flag is cleared first, so the loads that SetRange starts are not set aside again. With
    // the oldest reading 3 hours back, Day is chosen and everything is read anew; if All fits, the
    // results kept aside are used without a second read.
    if (std::exchange(FitPending, false)) {
        const TChartRange fitting = FittingRange(OldestIn(FitLoads), UtcMillisecondsNow());
        if (fitting != CurrentRange) {
            SetRange(fitting);
            return;
        }
        for (THistorySeriesResult& loaded : std::exchange(FitLoads, {}))
            TakeLoaded(std::move(loaded));
    }
    // PendingLoads is 0 by now, so Append adds the rows to their series instead of setting them
    // aside again.
    for (const THistoryRow& row : std::exchange(ArrivedWhileLoading, {}))
        Append(row);
    UpdateAxes();
    UpdateStatus();
    emit Loaded();
}

void TfrmChart::TakeLoaded(THistorySeriesResult result) {
    if (!result.Error.empty())
        LoadError = QString::fromStdString(result.Error);
    if (SpanOf(CurrentRange) == 0 && !result.Series.empty()) {
        // Must be asked before this result's points are stored below. The first result sets the
        // window and later ones widen it: 100 to 200 followed by 50 to 150 gives 50 to 200.
        const bool first =
            std::all_of(Series.begin(), Series.end(), [](const TSeries& s) { return s.Points.empty(); });
        From = first ? result.From : std::min(From, result.From);
        To = first ? result.To : std::max(To, result.To);
    }
    for (THistorySeries& loaded : result.Series) {
        TSeries& series = SeriesFor(loaded.Key);
        series.Binary = loaded.Binary;
        series.Count = loaded.Count;
        // Loaded points replace what the series held; they are not merged with it.
        series.Points = std::move(loaded.Points);
        Redraw(series);
    }
}

TfrmChart::TSeries& TfrmChart::SeriesFor(const THistorySeriesKey& key) {
    for (TSeries& series : Series)
        if (series.Key == key)
            return series;
    const auto entry = std::find_if(Sensors.begin(), Sensors.end(), [&key](const TSensorEntry& e) {
        return e.Node == key.Node && e.Sensor == key.Sensor;
    });
    TSeries& series = Series.emplace_back();
    series.Key = key;
    series.Caption = QStringLiteral("%1 (%2)").arg(entry != Sensors.end() ? entry->Caption : QString(),
                                                   QString::fromStdString(TypeName(key.Command, key.Type)));
    series.Line = new QLineSeries(Chart);
    series.Line->setName(series.Caption);
    // Qt attaches an axis only to a series that is already in the chart. The value axis is left to
    // Redraw, which knows whether the line is drawn as steps.
    Chart->addSeries(series.Line);
    series.Line->attachAxis(AxisTime);
    return series;
}

void TfrmChart::Append(const THistoryRow& row) {
    if (!HasSensor(row.Node, row.Sensor) || !IsChartable(row.Direction, row.Command, row.Type))
        return;
    // A payload that is not a number has no place on a line and is skipped.
    const std::optional<double> value = PayloadNumber(row.Payload);
    if (!value)
        return;
    // A load replaces a series' points, so a row added now would be lost when the answer comes.
    if (PendingLoads > 0) {
        ArrivedWhileLoading.push_back(row);
        return;
    }
    TSeries& series = SeriesFor({row.Node, row.Sensor, row.Command, row.Type});
    AddPoint(series, {row.Time, *value});
    SlideWindow(row.Time);
    Redraw(series);
    UpdateAxes();
    UpdateStatus();
}

void TfrmChart::AddPoint(TSeries& series, TSeriesPoint point) {
    // One value other than 0 or 1 turns the series analog, and later zeros and ones do not turn it
    // back; only a load sets the flag anew.
    series.Binary = series.Binary && IsBinary(point.Value);
    ++series.Count;
    // A clock set back puts a reading before others; it still goes where its time says.
    const auto place = std::upper_bound(series.Points.begin(), series.Points.end(), point.Time,
                                        [](int64_t time, const TSeriesPoint& p) { return time < p.Time; });
    // Readings with equal times stay in their order of arrival, since upper_bound points behind
    // them.
    series.Points.insert(place, point);
    // At 1000 columns the 4001st point triggers thinning, so the cost is not paid at each reading.
    // The end is exclusive, hence the + 1 that keeps the newest point inside.
    if (series.Points.size() > LiveSlack * static_cast<size_t>(Columns()))
        series.Points =
            ThinSeries(series.Points, series.Points.front().Time, series.Points.back().Time + 1, Columns());
}

void TfrmChart::SlideWindow(int64_t latest) {
    const int64_t span = SpanOf(CurrentRange);
    if (span == 0) {
        // An empty interval means no reading has set the window yet: a first one at 500 makes it
        // 500 to 501.
        const bool first = To <= From;
        From = first ? latest : std::min(From, latest);
        To = first ? latest + 1 : std::max(To, latest + 1);
        return;
    }
    // As a load has it: from a span before now, up to and with now.
    To = std::max({To, latest + 1, UtcMillisecondsNow() + 1});
    // For the hour, To = now + 1 gives From = now - 3,600,000, the same bounds LoadSensor sets.
    From = To - 1 - span;
    // One new reading moves the window for all series, so the others lose their outdated points
    // too. Only those that lost some are redrawn here; Append redraws its own.
    for (TSeries& series : Series) {
        const auto kept = std::lower_bound(series.Points.begin(), series.Points.end(), From,
                                           [](const TSeriesPoint& p, int64_t time) { return p.Time < time; });
        if (kept == series.Points.begin())
            continue;
        series.Points.erase(series.Points.begin(), kept);
        Redraw(series);
    }
}

void TfrmChart::Redraw(TSeries& series) {
    // An empty series counts as analog here, so that it does not claim the 0/1 scale.
    const bool steps = series.Binary && !series.Points.empty();
    QValueAxis* wanted = steps ? AxisState : AxisValue;
    QValueAxis* other = steps ? AxisValue : AxisState;
    // A line hangs on one value axis at a time, and it changes sides when its first analog value
    // arrives.
    if (series.Line->attachedAxes().contains(other))
        series.Line->detachAxis(other);
    if (!series.Line->attachedAxes().contains(wanted))
        series.Line->attachAxis(wanted);
    // Replacing the whole list updates the chart once instead of once per point.
    series.Line->replace(LinePoints(series.Points, steps));
}

void TfrmChart::UpdateAxes() {
    UpdateTimeAxis();
    UpdateValueAxes();
}

void TfrmChart::UpdateTimeAxis() {
    int64_t from = From, to = To;
    if (to <= from) {
        // Nothing yet: the hour up to now.
        to = UtcMillisecondsNow();
        from = to - Hour;
    }
    AxisTime->setRange(TimeOf(from), TimeOf(to));
    AxisTime->setFormat(TimeAxisFormat(from, to, TimeTicks));
}

// Analog series share the scale on the left; 0/1 series are steps against the one on the right.
void TfrmChart::UpdateValueAxes() {
    double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
    bool anyAnalog = false, anySteps = false;
    std::vector<double> readings;
    for (const TSeries& series : Series) {
        // A series without points must not decide which scales are visible.
        if (series.Points.empty())
            continue;
        (series.Binary ? anySteps : anyAnalog) = true;
        if (series.Binary)
            continue;
        for (const TSeriesPoint& point : series.Points) {
            low = std::min(low, point.Value);
            high = std::max(high, point.Value);
            readings.push_back(point.Value);
        }
    }
    if (!anyAnalog) {
        low = 0;
        high = 1;
    }
    // A flat line needs a margin of its own, or the axis would have no height: 20 gives 19 to 21,
    // and 0 gives -0.5 to 0.5.
    const double margin = high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.05, 0.5);
    AxisValue->setRange(low - margin, high + margin);
    AxisValue->applyNiceNumbers();
    // Computed after applyNiceNumbers, which may change both the range and the number of ticks.
    const double interval = (AxisValue->max() - AxisValue->min()) / std::max(AxisValue->tickCount() - 1, 1);
    AxisValue->setLabelFormat(QStringLiteral("%.%1f").arg(ValueDecimals(readings, interval)));
    // With nothing to draw, the left scale stays visible so that the chart is not left without
    // one.
    AxisValue->setVisible(anyAnalog || !anySteps);
    AxisState->setVisible(anySteps);
}

void TfrmChart::UpdateStatus() {
    int64_t count = 0;
    for (const TSeries& series : Series)
        count += series.Count;
    QString text;
    // The order sets the priority: a running load hides an old error, and an error hides the
    // count.
    if (PendingLoads > 0)
        text = QStringLiteral("Loading…");
    else if (!LoadError.isEmpty())
        text = QStringLiteral("Could not read the history: %1").arg(LoadError);
    else if (count == 0)
        text = QStringLiteral("No readings in this range");
    else
        text = count == 1 ? QStringLiteral("1 reading") : QStringLiteral("%L1 readings").arg(count);
    if (Store && !Store->Active())
        text += QStringLiteral(" (history is off: only what arrives now shows)");
    if (!ExportNote.isEmpty())
        text += QStringLiteral(" \u2014 ") + ExportNote;
    lbStatus->setText(text);
}

void TfrmChart::UpdateTitle() {
    QStringList captions;
    for (const TSensorEntry& entry : Sensors)
        captions << entry.Caption;
    setWindowTitle(QStringLiteral("Chart: %1").arg(captions.join(QStringLiteral(", "))));
}

std::vector<TfrmChart::TShownSeries> TfrmChart::ShownSeries() const {
    std::vector<TShownSeries> shown;
    // Counts the points of the drawn line, so a step series of 3 readings reports 5.
    for (const TSeries& series : Series)
        shown.push_back({series.Caption, series.Binary && !series.Points.empty(),
                         static_cast<size_t>(series.Line->count())});
    return shown;
}

void TfrmChart::ExportCsv(const QString& fileName) {
    if (!StoreUsable()) {
        ExportShownReadings(fileName);
        return;
    }
    const int64_t span = SpanOf(CurrentRange);
    // Bounds are taken afresh rather than from From and To, which may date from the last reading.
    // For All the export starts at the smallest possible time.
    const int64_t from = span > 0 ? UtcMillisecondsNow() - span : std::numeric_limits<int64_t>::min();
    std::vector<std::pair<uint8_t, uint8_t>> sensors;
    for (const TSensorEntry& entry : Sensors)
        sensors.emplace_back(entry.Node, entry.Sensor);
    Store->ExportReadings(
        std::move(sensors), from, std::numeric_limits<int64_t>::max(), fileName.toStdString(), this,
        [this, fileName](const std::string& error) { ExportDone(fileName, QString::fromStdString(error)); });
}

void TfrmChart::ExportShownReadings(const QString& fileName) {
    TCsvFile file(fileName.toStdString());
    WriteReadingsHeader(file);
    // Without a usable store, the points held by the chart are the only source.
    for (const TSeries& series : Series)
        for (const TSeriesPoint& point : series.Points)
            WriteReading(file, series.Key, point);
    // Commit returns an empty string on success, which ExportDone takes as no error.
    ExportDone(fileName, QString::fromStdString(file.Commit()));
}

// Told until the next export, whatever arrives meanwhile.
void TfrmChart::ExportDone(const QString& fileName, const QString& error) {
    // The absolute path shows the user where a relative name ended up.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    ExportNote = error.isEmpty() ? QStringLiteral("exported to %1").arg(path)
                                 : QStringLiteral("could not export %1: %2").arg(path, error);
    UpdateStatus();
    emit ExportFinished(error);
}

void TfrmChart::tbExportCSVClick() {
    const QString fileName = AskCsvFileName(this, QStringLiteral("chart.csv"));
    if (!fileName.isEmpty())
        ExportCsv(fileName);
}
