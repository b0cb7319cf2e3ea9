#pragma once

#include "model/uHealthState.h"

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QString>
#include <cstdint>
#include <optional>

struct TNodeFacts;

// The pens, brushes and fonts of the map, shared by its items.
struct TMapStyle {
    QFont IDFont;
    QFont LabelFont;
    QFont BadgeFont;
    QFont CaptionFont;

    explicit TMapStyle(const QFont& base);
    static QColor HealthColour(THealthState state);
    static QColor GatewayColour();
};

enum class TMapShape : uint8_t { Gateway, Node, Repeater };

// What a node's item draws; the item repaints only when this changes.
struct TMapNodeLook {
    TMapShape Shape = TMapShape::Node;
    QString Label;
    THealthState Health = THealthState::Unknown;
    std::optional<uint8_t> LowBattery; // percent, when below the low mark
    std::optional<uint8_t> Progress;   // percent, while its firmware is updated
    bool Warning = false;              // its parents loop, or lead outside the mesh
    bool Unrouted = false;             // no route reported

    static TMapNodeLook Of(const TNodeFacts& node);
    bool operator==(const TMapNodeLook&) const = default;
};

// One node of the map: its shape filled by its health, its ID inside, its sketch below, and the
// marks for a low battery, a running update and a broken route.
class TMapNodeItem : public QGraphicsItem {
public:
    // Half the width of a shape's room; neighbours stand a slot apart.
    static constexpr double HalfWidth = 54;
    static constexpr double Radius = 17;

    TMapNodeItem(uint8_t id, const TMapStyle& style);

    uint8_t ID() const { return FID; }
    const TMapNodeLook& Look() const { return FLook; }
    void SetLook(const TMapNodeLook& look);
    void SetHighlighted(bool highlighted);
    bool Highlighted() const { return FHighlighted; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void PaintBody(QPainter& painter) const;
    void PaintLabel(QPainter& painter) const;
    void PaintBattery(QPainter& painter, uint8_t level) const;
    void PaintProgress(QPainter& painter, uint8_t percent) const;
    void PaintWarning(QPainter& painter) const;

    const uint8_t FID;
    const TMapStyle& Style;
    TMapNodeLook FLook;
    QString FShownLabel; // the label, cut to the room it has
    bool FHighlighted = false;
};

// A parent that some node names but that is not in the mesh: its ID in a dotted circle.
class TMapGhostItem : public QGraphicsItem {
public:
    TMapGhostItem(uint8_t id, const TMapStyle& style);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    const uint8_t FID;
    const TMapStyle& Style;
};
