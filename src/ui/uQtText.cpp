/*
 * Returns text without control characters unchanged; otherwise each character below 0x20 becomes
 * its two-digit hexadecimal code, so a tab reads \x09.
 */
#include "ui/uQtText.h"

#include <algorithm>

QString VisibleText(const QString& text) {
    const auto isControl = [](QChar c) { return c.unicode() < 0x20; };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString shown;
    for (const QChar c : text) {
        if (isControl(c))
            shown +=
                QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, '0').toUpper();
        else
            shown += c;
    }
    return shown;
}
