/*
 * Makes text displayable: both overloads end in VisibleBytes, the QString one by passing on its
 * UTF-8 bytes.
 */
#include "services/uQtText.h"

#include "model/uTextFormat.h"

QString VisibleText(std::string_view bytes) {
    const std::string shown = VisibleBytes(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

QString VisibleText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return VisibleText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}
