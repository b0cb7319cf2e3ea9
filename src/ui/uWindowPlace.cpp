/*
 * Tells whether a window's saved or planned place leaves enough of its top edge on a screen to
 * drag it by.
 */
#include "ui/uWindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

constexpr int GripWidth = 100;
constexpr int GripHeight = 20;

} // namespace

bool IsWithinReach(const QRect& area, const QList<QRect>& screens) {
    const QRect topEdge(area.left(), area.top(), area.width(), GripHeight);
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        const QRect shown = topEdge.intersected(screen);
        // Each screen is judged alone: 60 pixels on each of two screens do not add up to 100.
        return shown.width() >= std::min(GripWidth, area.width()) && shown.height() >= GripHeight;
    });
}

QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}
