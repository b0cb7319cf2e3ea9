#pragma once

#include "model/uBaseClass.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTimer>
#include <string>

// The per-run log file: every debug line while the "Logging" button is down. Lines wait in
// memory for a moment, so a flood costs one write per batch rather than one per line.
class TLogging : public TBaseClass {
public:
    // No line waits longer than this to be written, in ms.
    static constexpr int FlushInterval = 200;
    // Nor does more than this much text wait.
    static constexpr qsizetype MaxWaiting = 64 * 1024;

    explicit TLogging(const QString& fileName);
    ~TLogging() override;

    bool StartLogging();
    void StopLogging();
    // Kind picks the entry word: 0 Info, 1 Debug, 2 Error, 3 Warning, else the default (Info).
    // An ERROR line is written at once, with everything before it.
    void WriteLine(int kind, const std::string& category, const std::string& text);
    void Flush();
    // The file was moved away (a rotation): what follows goes to a new file of the same name. A
    // file still in place is appended to.
    bool Reopen();
    QString FileName() const { return LogFile.fileName(); }

    bool Active = false;
    std::string BuildText;

private:
    bool OpenFile();

    QFile LogFile;
    QByteArray Waiting;
    QTimer FlushTimer;
};

// "Zarnet_YYYYMMDD-hhnnss.log" in the given folder.
QString LogFileName(const QString& folder, TDateTime startTime);
