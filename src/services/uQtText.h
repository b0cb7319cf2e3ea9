#pragma once

#include <QString>
#include <string>
#include <string_view>

// The program's byte strings are in the system code page.
inline QString ToQString(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// Bytes from the network as the window shows them: control bytes, which no font draws, and
// bytes that are no part of a UTF-8 character as \xNN.
QString VisibleText(std::string_view bytes);
// A text made of such bytes, by the same rule.
QString VisibleText(const QString& text);
