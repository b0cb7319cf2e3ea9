#pragma once

#include "ui/uDebugSink.h"

#include <QWidget>

class TMapView;

// The Map tab: the map, with "Fit" and "Save map as…" above it and a key to its colours.
class TMapPage : public QWidget {
    Q_OBJECT
public:
    TMapPage(TDebugSink log, QWidget* parent);

    TMapView* View() const { return gvMap; }
    // "Save map as…": a PNG or SVG file the user names; a failure is told.
    void SaveMapAs();

private:
    QWidget* CreateBar();

    TDebugSink Log;
    TMapView* gvMap;
};
