#pragma once

#include "ui/uDebugSink.h"

#include <QString>

class QTableView;
class QWidget;
class TStringGrid;

// The file dialog of every "Export CSV…"; empty when the user cancels.
QString AskCsvFileName(QWidget* parent, const QString& suggestedName);

// A grid's rows as shown, as a CSV file: the titles of its visible columns, then the texts of
// every row. Empty when the file is in place, else why not.
QString SaveViewCsv(const QTableView& view, const QString& fileName);

// "Export CSV…" of a grid: its rows as shown, to a file the user picks. The outcome is one debug
// line; a failure is told in a message box too.
void ExportGridCsv(TStringGrid& grid, const QString& suggestedName, const TDebugSink& log);
