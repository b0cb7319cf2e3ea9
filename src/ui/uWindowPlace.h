#pragma once

#include <QList>
#include <QRect>

// Whether a window placed at area could be reached: at least 100 × 20 pixels of its top edge
// (its whole width, when narrower) lie on one screen's free area, so the user can grab and move it.
bool IsWithinReach(const QRect& area, const QList<QRect>& screens);

// The free area of every screen, without panels and docks.
QList<QRect> ScreenAreas();
