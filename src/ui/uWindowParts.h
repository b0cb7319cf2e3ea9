#pragma once

#include "ui/uDebugSink.h"

class QWidget;
class TController;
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

// What the node presentation and the node commands act on: the controller with its core, the
// window's views of the network and the user's selection.
struct TWindowParts {
    TController& Controller;
    TZarnet& Core;
    TNodeNavigator& Navigator;
    TTrafficView& Traffic;
    TSendPanel& SendPanel;
    TNodeSelection& Selection;
    const TCompanionWindows& Companions;
    TDebugSink Log;
};
