/*
 * Writes a table view to a CSV file. Titles and cells come from the view's own model, so the row
 * order of a sorting proxy carries over to the file. ExportGridCsv asks for the file name, flushes
 * waiting rows, calls SaveViewCsv and logs the outcome.
 */
#include "ui/uCsvExport.h"

#include "core/uCsvWriter.h"
#include "services/uQtText.h"
#include "ui/uGridModel.h"
#include "ui/uStringGrid.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTableView>

QString AskCsvFileName(QWidget* parent, const QString& suggestedName) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export CSV"), suggestedName,
                                        QStringLiteral("CSV files (*.csv);;All files (*)"));
}

QString SaveViewCsv(const QTableView& view, const QString& fileName) {
    const QAbstractItemModel* model = view.model();
    // Holds model column numbers, which differ from positions in fields once a column is left out:
    // with column 1 of three hidden it is {0, 2}, and fields[1] takes column 2.
    std::vector<int> columns;
    for (int column = 0; column < model->columnCount(); ++column)
        if (!view.isColumnHidden(column) && view.columnWidth(column) > 0)
            columns.push_back(column);
    TCsvFile file(fileName.toStdString());
    std::vector<std::string> fields(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        fields[i] = model->headerData(columns[i], Qt::Horizontal).toString().toStdString();
    file.Write(fields);
    for (int row = 0; row < model->rowCount(); ++row) {
        for (size_t i = 0; i < columns.size(); ++i)
            fields[i] = model->index(row, columns[i]).data().toString().toStdString();
        file.Write(fields);
    }
    return QString::fromStdString(file.Commit());
}

void ExportGridCsv(TStringGrid& grid, const QString& suggestedName, const TDebugSink& log) {
    QWidget* window = grid.window();
    const QString fileName = AskCsvFileName(window, suggestedName);
    if (fileName.isEmpty())
        return;
    // Rows that wait for the next refresh are on screen a moment later: they belong in the file.
    grid.Model()->Flush();
    const QString error = SaveViewCsv(grid, fileName);
    if (error.isEmpty()) {
        // Counts the rows of the view's model, the ones just written; the title line is not
        // included.
        log("INFO", "Exported " + std::to_string(grid.model()->rowCount()) + " rows to " + ToBytes(fileName));
        return;
    }
    log("ERROR", "Could not export " + ToBytes(fileName) + ": " + ToBytes(error));
    QMessageBox::warning(window, QStringLiteral("Export CSV"),
                         QStringLiteral("Could not export %1:\n%2").arg(fileName, error));
}
