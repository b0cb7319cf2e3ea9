#pragma once

#include "model/uBaseClass.h"
#include "services/uLogRateLimit.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>

// The per-run log file: every debug line while the "Logging" button is down. Lines wait in
// memory for a moment, so a flood costs one write per batch rather than one per line. The log
// is bounded: a flood of one kind of line is summarised (TLogRateLimit), a file that reaches
// its size limit goes on in a new one, and of this run's files only the newest few are kept.
class TLogging : public TBaseClass {
public:
    // No line waits longer than this to be written, in ms.
    static constexpr int FlushInterval = 200;
    // Nor does more than this much text wait.
    static constexpr qsizetype MaxWaiting = 64 * 1024;

    explicit TLogging(const QString& fileName);
    ~TLogging() override;

    // maxFileBytes 0: one file however large; keptFiles counts the file being written.
    void SetLimits(qint64 maxFileBytes, int keptFiles);
    // After a write that failed, starting again goes on in a new file.
    bool StartLogging();
    void StopLogging();
    // Kind picks the entry word: 0 Info, 1 Debug, 2 Error, 3 Warning, else the default (Info).
    // An ERROR line is written at once, with everything before it.
    void WriteLine(int kind, const std::string& category, const std::string& text);
    void Flush();
    // The file was moved away (a rotation): what follows goes to a new file of the same name. A
    // file still in place is appended to.
    bool Reopen();
    // The file being written.
    QString FileName() const { return LogFile.fileName(); }
    // "Log file: PATH", as the debug list names it.
    std::string FileLine() const;

    bool Active = false;
    std::string BuildText;
    // A write failed (a full disk, say): logging has stopped until it is started again. Gets
    // the system's reason and the whole ERROR line, after that line was logged.
    std::function<void(const std::string& reason, const std::string& line)> OnStopped;

private:
    bool OpenFile();
    bool OpenNewFile(const QString& fileName);
    QString NextFileName();
    bool SwitchFile();
    void RemoveOldFiles();
    void Append(int kind, const std::string& category, const std::string& text);
    void WriteSummaries(const std::vector<TLogRateLimit::TSummary>& summaries);
    bool WriteOut(const QByteArray& bytes);
    void Stop(const std::string& what, const std::string& reason);
    TLogRateLimit::TTime Elapsed() const { return TLogRateLimit::TTime(Monotonic.elapsed()); }

    QFile LogFile;
    const QString Folder;
    qint64 MaxFileBytes = 0;
    int KeptFiles = 1;
    qint64 FileBytes = 0;
    std::deque<QString> OwnFiles; // this run's, oldest first
    QString NameBase;             // the name of the last switch's second, and its last number
    int NameNumber = 1;
    std::string Failure; // why logging stopped; empty while it may write
    QByteArray Waiting;
    QByteArray Writing; // the batch on its way out, while lines logged meanwhile wait
    bool Flushing = false;
    QTimer FlushTimer;
    TLogRateLimit RateLimit;
    QElapsedTimer Monotonic;
    QTimer SummaryTimer;
};

// "Zarnet_YYYYMMDD-hhnnss.log" in the given folder.
QString LogFileName(const QString& folder, TDateTime startTime);
