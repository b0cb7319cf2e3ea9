#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of a program to its end: whether it ended by itself, its status and what it wrote.
struct TProcessRun {
    bool Ended = false;
    int Status = -1;
    QString Output;
    QString Errors;
};

inline TProcessRun
RunProcess(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           const QString& workingFolder = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    TProcessRun run;
    run.Ended = process.waitForFinished(100000) && process.exitStatus() == QProcess::NormalExit;
    run.Status = run.Ended ? process.exitCode() : -1;
    run.Output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (!run.Ended)
        run.Errors += program + ": " + process.errorString();
    return run;
}
