#pragma once

#include <QString>
#include <string>

// The program's byte strings are in the system code page.
inline QString ToQString(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// Payloads may carry control bytes, which no font draws: they show as \xNN.
QString VisibleText(const QString& text);
