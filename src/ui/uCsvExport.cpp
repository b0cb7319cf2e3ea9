#include "ui/uCsvExport.h"

#include "core/uCsvWriter.h"

#include <QFileDialog>
#include <QTableView>

QString AskCsvFileName(QWidget* parent, const QString& suggestedName) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export CSV"), suggestedName,
                                        QStringLiteral("CSV files (*.csv);;All files (*)"));
}

QString SaveViewCsv(const QTableView& view, const QString& fileName) {
    const QAbstractItemModel* model = view.model();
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
