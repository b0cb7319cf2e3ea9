#include "services/uLogging.h"

#include "services/uDateText.h"

#include <QDir>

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

TLogging::TLogging(const QString& fileName) : LogFile(fileName) {
    FlushTimer.setSingleShot(true);
    FlushTimer.setInterval(FlushInterval);
    QObject::connect(&FlushTimer, &QTimer::timeout, [this] { Flush(); });
}

TLogging::~TLogging() {
    if (Active)
        StopLogging();
    Flush();
    LogFile.close();
}

bool TLogging::OpenFile() {
    if (LogFile.isOpen())
        return true;
    // Unbuffered: the lines are gathered here, and each batch goes to the file in one write.
    return LogFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool TLogging::StartLogging() {
    Active = true;
    if (!OpenFile()) {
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
    Log(this, "INFO", "*** Logging STOP ***");
    Flush();
}

void TLogging::WriteLine(int kind, const std::string& category, const std::string& text) {
    if (!OpenFile())
        return;
    Waiting.append(" [");
    Waiting.append(LogTimestamp(Now()).toLatin1());
    Waiting.append(' ');
    Waiting.append(EntryWord(kind));
    Waiting.append("] ");
    Waiting.append(category.data(), static_cast<qsizetype>(category.size()));
    Waiting.append('\t');
    Waiting.append(text.data(), static_cast<qsizetype>(text.size()));
    Waiting.append("\r\n");
    // What led up to an error is on disk with it, should the program not survive it.
    if (category == "ERROR" || Waiting.size() >= MaxWaiting)
        Flush();
    else if (!FlushTimer.isActive())
        FlushTimer.start();
}

void TLogging::Flush() {
    FlushTimer.stop();
    if (Waiting.isEmpty())
        return;
    // A batch that cannot be written is lost, as a single line was.
    LogFile.write(Waiting);
    Waiting.resize(0); // keeps its room for the next batch
}

bool TLogging::Reopen() {
    Flush();
    if (!LogFile.isOpen())
        return true;
    LogFile.close();
    return LogFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

QString LogFileName(const QString& folder, TDateTime startTime) {
    return QDir(folder).filePath(QStringLiteral("Zarnet_") + FileTimestamp(startTime) +
                                 QStringLiteral(".log"));
}
