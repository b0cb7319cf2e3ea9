#pragma once

#include "ui/uDebugSink.h"

class QWidget;
class TChartWindows;
class TController;
class TImageList;
class TMainCommands;
class TMainNetwork;
class TMainStatusBar;
class TMainToolbar;
class TNodeMenus;
class TNodeNavigator;
class TNodePresenter;
class TNodeSelection;
class TSendPanel;
class TTelegramFeed;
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

// The main window's parts. Each connects the controls whose events it handles, and the
// controller's signals of what it shows, as it is made; the window lays them out. Here the
// program's main routine and the tests reach them.
struct TMainParts {
    TController& Controller;
    const TImageList& Images;
    TMainToolbar& Toolbar;
    TMainStatusBar& Status;
    TNodeSelection& Selection;
    TNodeNavigator& Navigator;
    TChartWindows& Charts;
    TTrafficView& Traffic;
    TTelegramFeed& Telegrams;
    TSendPanel& SendPanel;
    TNodePresenter& Presenter;
    TNodeMenus& Menus;
    TMainCommands& Commands;
    // The map, the Health grid, the node count and the statistics: made once the controller is
    // open, whose health and statistics they show.
    TMainNetwork* Network;
};
