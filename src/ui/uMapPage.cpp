/*
 * Builds the map's tab and lets the user save the map as a picture. The constructor makes the view
 * first and then the bar, whose buttons connect straight to it; fitting can be reached by button,
 * shortcut and context menu, all ending in the same slot of the view. Saving settles the file name
 * here and leaves the drawing to the view, whose returned text decides between a log line and a
 * warning box.
 */
#include "ui/uMapPage.h"

#include "services/uQtText.h"
#include "ui/uMapView.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPixmap LegendMark(const QColor& colour) {
    QPixmap mark(12, 12);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle is inset by 1 in the 12 by 12 picture, so that its outline is not cut off at the
    // edges.
    painter.setPen(QPen(QColor(0x45, 0x5A, 0x64), 1));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return mark;
}

} // namespace

TMapPage::TMapPage(TDebugSink log, QWidget* parent) : QWidget(parent), Log(std::move(log)) {
    setObjectName(QStringLiteral("tsMap"));
    // Must exist before CreateBar runs, as the buttons take gvMap as the receiver of their
    // signals.
    gvMap = new TMapView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateBar());
    // The stretch of 1 gives the map the height that the bar does not need.
    layout->addWidget(gvMap, 1);

    auto* fit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
    // Ctrl+0 then works while the focus is on this page or a widget inside it, and stays free for
    // other parts of the window.
    fit->setContext(Qt::WidgetWithChildrenShortcut);
    connect(fit, &QShortcut::activated, gvMap, &TMapView::FitAll);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pumMap"));
    menu->addAction(QStringLiteral("Fit"), gvMap, &TMapView::FitAll);
    menu->addAction(QStringLiteral("Save map as…"), this, &TMapPage::SaveMapAs);
    // The position arrives in screen coordinates, as popup() expects, and popup() returns at once
    // instead of waiting for a choice.
    connect(gvMap, &TMapView::BackgroundMenuRequested, menu, [menu](const QPoint& at) { menu->popup(at); });
}

QWidget* TMapPage::CreateBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 8, 2);
    // Adds the button to the row at the moment of the call, so the order of the calls is the order
    // on screen.
    const auto button = [bar, row](const char* name, const QString& caption, const QString& hint) {
        auto* tool = new QToolButton(bar);
        tool->setObjectName(QLatin1String(name));
        tool->setText(caption);
        tool->setToolTip(hint);
        tool->setAutoRaise(true);
        row->addWidget(tool);
        return tool;
    };
    connect(button("btFitMap", QStringLiteral("Fit"), QStringLiteral("Show the whole map (Ctrl+0)")),
            &QToolButton::clicked, gvMap, &TMapView::FitAll);
    connect(button("btSaveMap", QStringLiteral("Save map as…"), QStringLiteral("Save the map as PNG or SVG")),
            &QToolButton::clicked, this, &TMapPage::SaveMapAs);
    row->addSpacing(12);
    auto* hint = new QLabel(QStringLiteral("Drag to move, wheel to zoom"), bar);
    // Disabling the label merely greys it, which sets the hint apart from the buttons.
    hint->setEnabled(false);
    row->addWidget(hint);
    row->addStretch();
    const std::pair<THealthState, const char*> states[] = {{THealthState::Alive, "alive"},
                                                           {THealthState::Silent, "silent"},
                                                           {THealthState::Dead, "dead"},
                                                           {THealthState::Unknown, "not heard yet"}};
    for (const auto& [state, name] : states) {
        auto* mark = new QLabel(bar);
        // The colours come from the function that fills the nodes, so the key follows a change
        // made there.
        mark->setPixmap(LegendMark(TMapStyle::HealthColour(state)));
        row->addWidget(mark);
        row->addWidget(new QLabel(QLatin1String(name), bar));
        row->addSpacing(6);
    }
    return bar;
}

void TMapPage::SaveMapAs() {
    QString filter;
    const QString png = QStringLiteral("PNG image (*.png)");
    const QString svg = QStringLiteral("SVG drawing (*.svg)");
    QString fileName = QFileDialog::getSaveFileName(
        window(), QStringLiteral("Save map as"), QStringLiteral("zarnet-map.png"), png + ";;" + svg, &filter);
    // An empty name means the dialog was cancelled, which is neither logged nor reported.
    if (fileName.isEmpty())
        return;
    // The view picks the format by suffix, so the name must end in one it knows. With the SVG
    // filter, "map" becomes "map.svg"; with the PNG filter, "map.v2" becomes "map.v2.png". A known
    // suffix wins over the filter: "map.png" stays PNG even when SVG was chosen.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg"))
        fileName += filter == svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    // An empty result means success; otherwise it holds the reason, which goes to both the log and
    // the user.
    const QString error = gvMap->SaveImage(fileName);
    if (error.isEmpty()) {
        Log("INFO", "Saved the map to " + ToBytes(fileName));
        return;
    }
    Log("ERROR", "Could not save the map to " + ToBytes(fileName) + ": " + ToBytes(error));
    QMessageBox::warning(window(), QStringLiteral("Save map as"),
                         QStringLiteral("Could not save the map to %1:\n%2").arg(fileName, error));
}
