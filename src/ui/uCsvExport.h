#pragma once

#include <QString>

class QTableView;
class QWidget;

// The file dialog of every "Export CSV…"; empty when the user cancels.
QString AskCsvFileName(QWidget* parent, const QString& suggestedName);

// A grid's rows as shown, as a CSV file: the titles of its visible columns, then the texts of
// every row. Empty when the file is in place, else why not.
QString SaveViewCsv(const QTableView& view, const QString& fileName);
