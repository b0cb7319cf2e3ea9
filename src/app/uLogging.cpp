/*
 * Writes log lines to one file that is opened only when first needed. StartLogging and StopLogging
 * switch the Active flag and announce the change through Log, while WriteLine formats a single
 * entry and appends it. All opening goes through OpenFile.
 */
#include "app/uLogging.h"

#include "app/uDateText.h"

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

TLogging::TLogging(const QString& fileName) : LogFile(fileName) {}

TLogging::~TLogging() {
    if (Active)
        StopLogging();
    LogFile.close();
}

bool TLogging::OpenFile() {
    // Truncation thus happens only on the first open; stopping leaves the file open, so a restart
    // continues below the earlier lines.
    if (LogFile.isOpen())
        return true;
    // Unbuffered: each line reaches the file when it is written, so a crash loses nothing.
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
    // A second stop does nothing, so the closing message is not repeated.
    if (!Active)
        return;
    Active = false;
    Log(this, "INFO", "*** Logging STOP ***");
}

void TLogging::WriteLine(int kind, const std::string& category, const std::string& text) {
    // Tries again on each call while the file is closed; an entry that finds no file is dropped.
    if (!OpenFile())
        return;
    QByteArray line;
    // Stamp, longest kind word and separators take 23 + 7 + 8 = 38 bytes, so 40 avoids growing the
    // buffer.
    line.reserve(static_cast<qsizetype>(40 + category.size() + text.size()));
    line.append(" [");
    line.append(LogTimestamp(Now()).toLatin1());
    line.append(' ');
    line.append(EntryWord(kind));
    line.append("] ");
    line.append(category.data(), static_cast<qsizetype>(category.size()));
    line.append('\t');
    line.append(text.data(), static_cast<qsizetype>(text.size()));
    line.append("\r\n");
    // The file is unbuffered, so the entry is built first and handed over in one write.
    LogFile.write(line);
}

QString LogFileName(const QString& folder, TDateTime startTime) {
    return QDir(folder).filePath(QStringLiteral("Zarnet_") + FileTimestamp(startTime) +
                                 QStringLiteral(".log"));
}
