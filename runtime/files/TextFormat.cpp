/*
 * Text helpers for messages and listings: byte sizes in binary units, blank runs collapsed, times
 * in one fixed "yyyy-MM-dd hh:mm:ss" form, extensions of the last path name, and shortened name
 * lists. The functions share no state except FormatLocalTime's per-thread caches.
 */
#include "runtime/files/TextFormat.h"

#include <limits>

namespace Util {

QString SizeText(qint64 bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int unit = 0;
    // Strictly greater: exactly 1024 bytes stays "1024 B", while 1536 is divided once to 1.5 and
    // shows as "1.50 KB". GB is the last unit, so larger sizes show as many GB.
    while (unit < 3 && value > 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    QString number = QString::number(value, 'f', 2);
    if (number.endsWith(QLatin1String(".00")))
        number.chop(3);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString CollapseSpaces(const QString& text)
{
    QString result = text;
    // One replace pass only halves a run: four blanks become two, then one on the next pass. Tabs
    // and other white space are left alone.
    while (result.contains(QLatin1String("  ")))
        result.replace(QLatin1String("  "), QLatin1String(" "));
    return result;
}

QString FormatTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString FormatLocalTime(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    constexpr qint64 kQuarter = 900;
    // thread_local caches need no locking: each thread keeps its own last quarter, offset and
    // text.
    thread_local qint64 cachedQuarter = std::numeric_limits<qint64>::min();
    thread_local int cachedOffset = 0;
    const qint64 secs = time.toSecsSinceEpoch();
    // Entries made together share their time: the text is shared too.
    thread_local qint64 cachedSecs = std::numeric_limits<qint64>::min();
    thread_local QString cachedText;
    if (secs == cachedSecs)
        return cachedText;
    // Floor division, so negative seconds fall in the quarter below: -1 gives (-1 - 899) / 900 =
    // -1, not 0.
    const qint64 quarter = secs >= 0 ? secs / kQuarter : (secs - kQuarter + 1) / kQuarter;
    if (quarter != cachedQuarter) {
        cachedOffset = QDateTime::fromSecsSinceEpoch(secs).offsetFromUtc();
        cachedQuarter = quarter;
    }
    // Adding the cached offset and formatting as UTC avoids a time zone conversion for each call.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs + cachedOffset, Qt::UTC);
    const QDate date = local.date();
    const QTime clock = local.time();
    cachedText = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(),
                                   date.day(), clock.hour(), clock.minute(), clock.second());
    cachedSecs = secs;
    return cachedText;
}

QString FileExtension(const QString& name)
{
    // Only the last name counts: a dot in a folder name is no extension.
    // Paths inside an image are "\"-joined, paths on disk "/"-joined.
    const qsizetype slash =
        qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // -1 means no dot; 0 means the name begins with its only dot, so ".profile" has no extension.
    if (dot <= 0)
        return QString();
    return last.mid(dot);
}

QString NameList(const QStringList& names, int shown)
{
    QString text = names.mid(0, shown).join(QStringLiteral(", "));
    // With 8 names and shown 5, the text is "a, b, c, d, e and 3 more".
    if (names.size() > shown)
        text += QStringLiteral(" and %1 more").arg(names.size() - shown);
    return text;
}

} // namespace Util
