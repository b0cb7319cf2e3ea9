#include "services/uLogging.h"

#include "services/uDateText.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

const char* EntryWord(int kind) {
    switch (kind) {
    case 1:
        return "Debug";
    case 2:
        return "Error";
    case 3:
        return "Warning";
    default:
        return "Info";
    }
}

} // namespace

TLogging::TLogging(const QString& fileName) : LogFile(fileName), Folder(QFileInfo(fileName).absolutePath()) {
    FlushTimer.setSingleShot(true);
    FlushTimer.setInterval(FlushInterval);
    QObject::connect(&FlushTimer, &QTimer::timeout, [this] { Flush(); });
    Monotonic.start();
    SummaryTimer.setInterval(1000);
    QObject::connect(&SummaryTimer, &QTimer::timeout, [this] {
        WriteSummaries(RateLimit.TakeSummaries(Elapsed()));
        if (!RateLimit.Counting())
            SummaryTimer.stop();
    });
}

TLogging::~TLogging() {
    if (Active)
        StopLogging();
    WriteSummaries(RateLimit.TakeAllSummaries(Elapsed()));
    Flush();
    LogFile.close();
}

void TLogging::SetLimits(qint64 maxFileBytes, int keptFiles) {
    MaxFileBytes = std::max<qint64>(maxFileBytes, 0);
    KeptFiles = std::max(keptFiles, 1);
    RemoveOldFiles();
}

std::string TLogging::FileLine() const {
    return "Log file: " + FileName().toStdString();
}

bool TLogging::OpenFile() {
    if (LogFile.isOpen())
        return true;
    return OpenNewFile(LogFile.fileName());
}

bool TLogging::OpenNewFile(const QString& fileName) {
    LogFile.close();
    LogFile.setFileName(fileName);
    // Unbuffered: the lines are gathered here, and each batch goes to the file in one write.
    if (!LogFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    FileBytes = 0;
    if (OwnFiles.empty() || OwnFiles.back() != fileName)
        OwnFiles.push_back(fileName);
    RemoveOldFiles();
    return true;
}

// The name for the time of the switch. Further files within that second, or a file of an earlier
// run of that name, get a number behind it, counting on: no file is replaced but at start.
QString TLogging::NextFileName() {
    const QString name = LogFileName(Folder, Now());
    if (name != NameBase) {
        NameBase = name;
        NameNumber = 1;
    }
    const auto numbered = [&name](int number) {
        return number == 1 ? name : name.chopped(4) + QStringLiteral("-%1.log").arg(number);
    };
    while (QFileInfo::exists(numbered(NameNumber)))
        ++NameNumber;
    return numbered(NameNumber++);
}

bool TLogging::SwitchFile() {
    const QString fileName = NextFileName();
    if (!OpenNewFile(fileName)) {
        Stop("cannot make " + fileName.toStdString(), LogFile.errorString().toStdString());
        return false;
    }
    Log(this, "INFO", FileLine());
    return true;
}

// Only this run's own files: those of earlier runs are the user's.
void TLogging::RemoveOldFiles() {
    while (OwnFiles.size() > size_t(KeptFiles)) {
        QFile::remove(OwnFiles.front());
        OwnFiles.pop_front();
    }
}

bool TLogging::StartLogging() {
    Active = true;
    // A stopped log goes on in a file of its own; that also lets go of the old one, so the
    // room of a log the user deleted to make some is free again.
    const bool opened = Failure.empty() ? OpenFile() : OpenNewFile(NextFileName());
    Failure.clear();
    if (!opened) {
        Log(this, "ERROR", "Logging: " + LogFile.errorString().toStdString());
        return false;
    }
    Log(this, "INFO", "*** Logging START ***");
    Log(this, "VERSION", BuildText);
    return true;
}

void TLogging::StopLogging() {
    if (!Active)
        return;
    Active = false;
    WriteSummaries(RateLimit.TakeAllSummaries(Elapsed()));
    Log(this, "INFO", "*** Logging STOP ***");
    Flush();
}

void TLogging::WriteLine(int kind, const std::string& category, const std::string& text) {
    if (!Failure.empty() || !OpenFile())
        return;
    if (!RateLimit.Admit(category, text, Elapsed())) {
        if (!SummaryTimer.isActive())
            SummaryTimer.start();
        return;
    }
    Append(kind, category, text);
    // What led up to an error is on disk with it, should the program not survive it.
    if (category == "ERROR" || Waiting.size() >= MaxWaiting)
        Flush();
    else if (!FlushTimer.isActive())
        FlushTimer.start();
}

void TLogging::Append(int kind, const std::string& category, const std::string& text) {
    Waiting.append(" [");
    Waiting.append(LogTimestamp(Now()).toLatin1());
    Waiting.append(' ');
    Waiting.append(EntryWord(kind));
    Waiting.append("] ");
    Waiting.append(category.data(), static_cast<qsizetype>(category.size()));
    Waiting.append('\t');
    Waiting.append(text.data(), static_cast<qsizetype>(text.size()));
    Waiting.append("\r\n");
}

void TLogging::WriteSummaries(const std::vector<TLogRateLimit::TSummary>& summaries) {
    if (summaries.empty() || !Failure.empty() || !LogFile.isOpen())
        return;
    for (const TLogRateLimit::TSummary& summary : summaries)
        Append(0, summary.Category, summary.Text);
    Flush();
}

void TLogging::Flush() {
    FlushTimer.stop();
    // A line logged while a batch goes out (the switch to a new file names it) waits for the next.
    if (Waiting.isEmpty() || Flushing || !Failure.empty())
        return;
    Flushing = true;
    std::swap(Waiting, Writing);
    // A file the batch would take past its limit makes way for a new one, unless it is empty.
    const bool full = MaxFileBytes > 0 && FileBytes > 0 && FileBytes + Writing.size() > MaxFileBytes;
    if ((!full || SwitchFile()) && !WriteOut(Writing))
        Stop("cannot write " + FileName().toStdString(), LogFile.errorString().toStdString());
    FileBytes += Writing.size();
    Writing.resize(0); // keeps its room for the next batch
    Flushing = false;
    if (!Waiting.isEmpty() && Failure.empty())
        FlushTimer.start();
}

bool TLogging::WriteOut(const QByteArray& bytes) {
    // A short write says nothing; the next one tells why the disk takes no more.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = LogFile.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

void TLogging::Stop(const std::string& what, const std::string& reason) {
    Failure = what + ": " + reason;
    LogFile.close();
    Waiting.clear();
    FlushTimer.stop();
    SummaryTimer.stop();
    RateLimit = {};
    const std::string line = "Logging stopped: " + Failure;
    Log(this, "ERROR", line);
    if (OnStopped)
        OnStopped(reason, line);
}

bool TLogging::Reopen() {
    Flush();
    if (!LogFile.isOpen())
        return true;
    LogFile.close();
    if (!LogFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        Stop("cannot reopen " + FileName().toStdString(), LogFile.errorString().toStdString());
        return false;
    }
    FileBytes = LogFile.size();
    return true;
}

QString LogFileName(const QString& folder, TDateTime startTime) {
    return QDir(folder).filePath(QStringLiteral("Zarnet_") + FileTimestamp(startTime) +
                                 QStringLiteral(".log"));
}
