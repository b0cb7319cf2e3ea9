#pragma once

// The main window's controls as a test reaches them: by the names they carry.
#include "ui/uGridModel.h"
#include "ui/uNodeNavigator.h"
#include "ui/uStringGrid.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

template <typename TControl> TControl* Control(const QObject& window, const char* name) {
    auto* control = window.findChild<TControl*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << "no control " << name;
    return control;
}

// The trees, whose items the navigator finds by ID.
inline TNodeNavigator& Navigator(const QObject& window) {
    return *Control<TNodeNavigator>(window, "pnlNavigator");
}

// A grid's model as its own type, for what the cells do not show.
template <typename TModel> const TModel& GridModel(const QObject& window, const char* grid) {
    const auto* model = dynamic_cast<const TModel*>(Control<TStringGrid>(window, grid)->Model());
    EXPECT_NE(model, nullptr) << grid;
    return *model;
}

// What a grid shows: the rows its view has been told of, as their cells read.
inline int GridRows(const QObject& window, const char* grid) {
    return Control<TStringGrid>(window, grid)->model()->rowCount();
}

inline QString GridCell(const QObject& window, const char* grid, int row, int column) {
    const QAbstractItemModel* model = Control<TStringGrid>(window, grid)->model();
    return model->index(row, column).data().toString();
}

inline std::vector<std::string> GridRow(const QObject& window, const char* grid, int row) {
    std::vector<std::string> cells;
    const QAbstractItemModel* model = Control<TStringGrid>(window, grid)->model();
    for (int column = 0; column < model->columnCount(); ++column)
        cells.push_back(model->index(row, column).data().toString().toStdString());
    return cells;
}
