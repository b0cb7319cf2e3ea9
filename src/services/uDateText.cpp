#include "services/uDateText.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

constexpr double UnixEpochDays = 25569.0;
constexpr double MSecsPerDay = 86400000.0;

QDateTime WallClock(TDateTime value) {
    const auto msecs = static_cast<qint64>(std::llround((value - UnixEpochDays) * MSecsPerDay));
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

QString GridFormat() {
    const QLocale locale = QLocale::system();
    QString time = locale.timeFormat(QLocale::LongFormat);
    // The stamp is wall-clock time; a zone name would only widen the column.
    time.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
    time.remove(QRegularExpression(QStringLiteral("^t+\\s*")));
    // The C locale's short date spells the month out; without a chosen locale take ISO order.
    const QString date = locale.language() == QLocale::C ? QStringLiteral("yyyy-MM-dd")
                                                         : locale.dateFormat(QLocale::ShortFormat);
    return date + QLatin1Char(' ') + time;
}

} // namespace

QString GridTimestamp(TDateTime value) {
    // Busy links stamp many rows within one second: format each second once.
    static const QString format = GridFormat();
    static qint64 cachedSecond = -1;
    static QString cachedText;
    const QDateTime wall = WallClock(value);
    const qint64 second = wall.toSecsSinceEpoch();
    if (second != cachedSecond) {
        cachedSecond = second;
        cachedText = QLocale::system().toString(wall, format);
    }
    return cachedText;
}

QString LogTimestamp(TDateTime value) {
    return WallClock(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString FileTimestamp(TDateTime value) {
    return WallClock(value).toString(QStringLiteral("yyyyMMdd-HHmmss"));
}
