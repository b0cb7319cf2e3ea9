#pragma once

#include "ui/uDebugSink.h"

#include <cstdint>
#include <functional>

class QWidget;
class TNodeNavigator;
class TNodeSelection;
class TSendPanel;
class TTrafficView;
class TZarnet;
class TfrmAbout;
class TfrmID;
class TfrmInfo;
class TfrmSettings;

// The windows the main window opens; main() creates them after the main window.
struct TCompanionWindows {
    TfrmSettings* Settings = nullptr;
    TfrmAbout* About = nullptr;
    TfrmID* ID = nullptr;
    QWidget* Diagnosis = nullptr;
    TfrmInfo* Info = nullptr;
};

// What the node presentation and the node commands act on: the core, the window's views of the
// network and the user's selection.
struct TWindowParts {
    TZarnet& Core;
    TNodeNavigator& Navigator;
    TTrafficView& Traffic;
    TSendPanel& SendPanel;
    TNodeSelection& Selection;
    const TCompanionWindows& Companions;
    TDebugSink Log;
    // A node is about to be deleted: what is kept of its health and traffic goes with it.
    std::function<void(uint8_t node)> NodeForgotten;
};
