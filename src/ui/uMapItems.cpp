/*
 * Draws the marks of the mesh map around a centre at (0, 0), so that placing an item with setPos
 * puts its shape's middle on the layout's spot. Node facts are condensed into a look by
 * TMapNodeLook::Of; SetLook stores it and asks for a repaint when it differs, and paint reads
 * nothing but the stored look, the highlight flag and the shared style. Node and ghost items keep
 * a reference to that style, so it must outlive them. Sizes here hang together: whatever is
 * painted has to stay inside boundingRect.
 */
#include "ui/uMapItems.h"

#include "services/uQtText.h"
#include "ui/uNetworkFacts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace {

const QColor Outline(0x45, 0x5A, 0x64);
const QColor LabelText(0x26, 0x32, 0x38);
const QColor MutedText(0x90, 0xA4, 0xAE);
const QColor WarningColour(0xEF, 0x6C, 0x00);
const QColor BatteryColour(0xD3, 0x2F, 0x2F);
const QColor ProgressColour(0x1E, 0x88, 0xE5);
const QColor ProgressTrack(0xCF, 0xD8, 0xDC);
const QColor HighlightColour(0x15, 0x65, 0xC0);
const QColor LabelBackground(255, 255, 255, 225);

constexpr double R = TMapNodeItem::Radius;
// With a radius of 17 the label runs from 21 to 36 below the centre, which leaves 2 units before
// the bottom edge of boundingRect at 38.
constexpr double LabelTop = R + 4;
constexpr double LabelHeight = 15;
constexpr double RingRadius = R + 5;

// The gateway: a wide box with cut corners.
QPolygonF GatewayOutline() {
    return QPolygonF(
        {{-30, -12}, {-26, -16}, {26, -16}, {30, -12}, {30, 12}, {26, 16}, {-26, 16}, {-30, 12}});
}

// A repeater: a hexagon standing on an edge, a little larger than a node's circle.
QPolygonF RepeaterOutline() {
    constexpr double r = R + 2;
    constexpr double h = r * 0.8660254; // sin 60°
    return QPolygonF({{-r, 0}, {-r / 2, -h}, {r / 2, -h}, {r, 0}, {r / 2, h}, {-r / 2, h}});
}

// Below the shape, on a pale ground that hides the edges passing behind it.
void DrawLabel(QPainter& painter, const TMapStyle& style, const QString& text, const QColor& colour) {
    // The extra 6 is padding, 3 on each side. SetLook cuts a node's label to 6 less than the
    // item's full width, so text and padding together still fit.
    const double width = QFontMetricsF(style.LabelFont).horizontalAdvance(text) + 6;
    const QRectF area(-width / 2, LabelTop, width, LabelHeight);
    QPainterPath background;
    background.addRoundedRect(area, 3, 3);
    painter.fillPath(background, LabelBackground);
    painter.setFont(style.LabelFont);
    painter.setPen(colour);
    painter.drawText(area, Qt::AlignCenter, text);
}

} // namespace

// The base font must be sized in points, since pointSizeF() returns -1 for one sized in pixels. A
// base of 9 points gives an ID of 10 and a badge of 8.
TMapStyle::TMapStyle(const QFont& base) : IDFont(base), LabelFont(base), BadgeFont(base), CaptionFont(base) {
    IDFont.setBold(true);
    IDFont.setPointSizeF(base.pointSizeF() + 1);
    BadgeFont.setBold(true);
    BadgeFont.setPointSizeF(base.pointSizeF() - 1);
    CaptionFont.setBold(true);
}

// Unknown, like a value outside the enum, ends at the pale grey after the switch.
QColor TMapStyle::HealthColour(THealthState state) {
    switch (state) {
    case THealthState::Alive:
        return {0x9C, 0xCC, 0x65};
    case THealthState::Silent:
        return {0xFF, 0xCA, 0x28};
    case THealthState::Dead:
        return {0xE5, 0x73, 0x73};
    case THealthState::Unknown:
        break;
    }
    return {0xEC, 0xEF, 0xF1};
}

QColor TMapStyle::GatewayColour() {
    return {0x64, 0xB5, 0xF6};
}

TMapNodeLook TMapNodeLook::Of(const TNodeFacts& node) {
    TMapNodeLook look;
    // The ID is tested before the repeater flag, so node 0 is drawn as the gateway even when it
    // also reports itself as a repeater.
    look.Shape = node.ID == 0 ? TMapShape::Gateway : node.Repeater ? TMapShape::Repeater : TMapShape::Node;
    look.Label = VisibleText(node.Sketch);
    if (look.Label.isEmpty() && node.ID == 0)
        look.Label = QStringLiteral("Gateway");
    look.Health = node.Health;
    // LowBattery stays empty for a battery that is not low, and paint takes the empty value to
    // mean no badge.
    if (node.BatteryLow())
        look.LowBattery = node.BatteryLevel;
    look.Progress = node.UpdateProgress;
    // Both flags come from the one route kind, so a node can carry the warning triangle or the
    // dashed outline but not both.
    look.Warning = node.Route.Kind == TRouteKind::Loop || node.Route.Kind == TRouteKind::UnknownParent;
    look.Unrouted = node.Route.Kind == TRouteKind::Unrouted;
    return look;
}

TMapNodeItem::TMapNodeItem(uint8_t id, const TMapStyle& style) : FID(id), Style(style) {}

// Callers may pass a look on each refresh, because an equal one returns before any text is
// measured or repaint requested. The label has to be compared before FLook is overwritten;
// otherwise the shortened text would never be renewed. The room is 2 * 54 - 6 = 102 units.
void TMapNodeItem::SetLook(const TMapNodeLook& look) {
    if (look == FLook)
        return;
    if (look.Label != FLook.Label)
        FShownLabel =
            QFontMetricsF(Style.LabelFont).elidedText(look.Label, Qt::ElideRight, 2 * HalfWidth - 6);
    FLook = look;
    update();
}

void TMapNodeItem::SetHighlighted(bool highlighted) {
    if (highlighted == FHighlighted)
        return;
    FHighlighted = highlighted;
    update();
}

// Covers x from -54 to 54 and y from -30 to 38, whatever the look. Because it does not depend on
// the look or the highlight, the setters can call update() without prepareGeometryChange(). A mark
// that reaches further out needs this rectangle enlarged, or it leaves traces when the item is
// moved or repainted.
QRectF TMapNodeItem::boundingRect() const {
    return {-HalfWidth, -R - 13, 2 * HalfWidth, 2 * R + 13 + LabelHeight + 6};
}

void TMapNodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    if (FHighlighted) {
        QPainterPath halo;
        if (FLook.Shape == TMapShape::Gateway)
            halo.addRoundedRect(QRectF(-35, -21, 70, 42), 6, 6);
        else
            halo.addEllipse(QPointF(0, 0), R + 8, R + 8);
        painter->setPen(QPen(HighlightColour, 2.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(halo);
    }
    // The ring goes under the body, while the battery and warning marks come last because they
    // overlap the shape's upper corners.
    if (FLook.Progress)
        PaintProgress(*painter, *FLook.Progress);
    PaintBody(*painter);
    PaintLabel(*painter);
    if (FLook.LowBattery)
        PaintBattery(*painter, *FLook.LowBattery);
    if (FLook.Warning)
        PaintWarning(*painter);
}

// One shape per node, whatever else it carries: an ellipse for a node, a polygon for a repeater
// and the gateway.
void TMapNodeItem::PaintBody(QPainter& painter) const {
    // Each Paint method sets the pen, brush or font it uses, as the painter still holds whatever
    // the step before left in it.
    QPen pen(Outline, 1.2);
    if (FLook.Unrouted)
        pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(FLook.Shape == TMapShape::Gateway ? TMapStyle::GatewayColour()
                                                       : TMapStyle::HealthColour(FLook.Health));
    switch (FLook.Shape) {
    case TMapShape::Gateway:
        painter.drawPolygon(GatewayOutline());
        break;
    case TMapShape::Repeater:
        painter.drawPolygon(RepeaterOutline());
        break;
    case TMapShape::Node:
        painter.drawEllipse(QPointF(0, 0), R, R);
        break;
    }
    painter.setFont(Style.IDFont);
    painter.setPen(LabelText);
    // The text box is 8 units wider than the circle on each side, which leaves room for three bold
    // digits.
    painter.drawText(QRectF(-R - 8, -R, 2 * R + 16, 2 * R), Qt::AlignCenter, QString::number(FID));
}

void TMapNodeItem::PaintLabel(QPainter& painter) const {
    if (!FShownLabel.isEmpty())
        DrawLabel(painter, Style, FShownLabel, FLook.Health == THealthState::Dead ? MutedText : LabelText);
}

void TMapNodeItem::PaintBattery(QPainter& painter, uint8_t level) const {
    // Spans x 9 to 39 and y -27 to -14, the upper right of the shape; the warning triangle takes
    // the upper left.
    const QRectF badge(R - 8, -R - 10, 30, 13);
    QPainterPath shape;
    shape.addRoundedRect(badge, 3, 3);
    painter.fillPath(shape, BatteryColour);
    painter.setFont(Style.BadgeFont);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("%1%").arg(level));
}

void TMapNodeItem::PaintProgress(QPainter& painter, uint8_t percent) const {
    const QRectF ring(-RingRadius, -RingRadius, 2 * RingRadius, 2 * RingRadius);
    QPainterPath track;
    track.addEllipse(ring);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ProgressTrack, 3));
    painter.drawPath(track);
    QPainterPath done;
    done.arcMoveTo(ring, 90);
    // Qt counts angles anticlockwise from three o'clock, so starting at 90 with a negative sweep
    // fills the ring clockwise from the top: 25 percent sweeps -90 degrees. Values over 100 are
    // held at a full circle. The flat cap in the next pen keeps the arc from reaching past its
    // true end, as the default square cap would.
    done.arcTo(ring, 90, -3.6 * std::min<int>(percent, 100));
    painter.setPen(QPen(ProgressColour, 3, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(done);
}

void TMapNodeItem::PaintWarning(QPainter& painter) const {
    // The tip is at (-19, -28) and the base at y -13, so the triangle stays below the upper edge
    // of boundingRect at -30.
    const QPointF top(-R - 2, -R - 11);
    QPainterPath triangle;
    triangle.moveTo(top);
    triangle.lineTo(top + QPointF(9, 15));
    triangle.lineTo(top + QPointF(-9, 15));
    triangle.closeSubpath();
    painter.fillPath(triangle, WarningColour);
    painter.setFont(Style.BadgeFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(top.x() - 6, top.y() + 2, 12, 13), Qt::AlignCenter, QStringLiteral("!"));
}

TMapGhostItem::TMapGhostItem(uint8_t id, const TMapStyle& style) : FID(id), Style(style) {}

// Starts at -19 rather than -30, since a ghost carries no badge, ring or halo above its circle.
QRectF TMapGhostItem::boundingRect() const {
    return {-TMapNodeItem::HalfWidth, -R - 2, 2 * TMapNodeItem::HalfWidth, 2 * R + LabelHeight + 8};
}

void TMapGhostItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), R, R);
    painter->setPen(QPen(WarningColour, 1.2, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(circle);
    painter->setFont(Style.IDFont);
    painter->setPen(WarningColour);
    painter->drawText(QRectF(-R - 8, -R, 2 * R + 16, 2 * R), Qt::AlignCenter, QString::number(FID));
    // This text is drawn whole, without the shortening that SetLook gives a node's label, so a
    // longer wording could outgrow boundingRect.
    DrawLabel(*painter, Style, QStringLiteral("not in the mesh"), WarningColour);
}
