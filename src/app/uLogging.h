#pragma once

#include "model/uBaseClass.h"

#include <QFile>
#include <QString>
#include <string>

// The per-run log file: every debug line while the "Logging" button is down.
class TLogging : public TBaseClass {
public:
    explicit TLogging(const QString& fileName);
    ~TLogging() override;

    bool StartLogging();
    void StopLogging();
    // Kind picks the entry word: 0 Info, 1 Debug, 2 Error, 3 Warning, else the default (Info).
    void WriteLine(int kind, const std::string& category, const std::string& text);
    QString FileName() const { return LogFile.fileName(); }

    bool Active = false;
    std::string BuildText;

private:
    bool OpenFile();

    QFile LogFile;
};

// "Zarnet_YYYYMMDD-hhnnss.log" in the given folder.
QString LogFileName(const QString& folder, TDateTime startTime);
