/*
 * Reads the percentage from a progress line of the burner or of 7-Zip. Each function gives -1 for
 * a line it does not recognise, so the caller can ignore that line.
 */
#include "runtime/disc/BurnProgress.h"

namespace {

qint64 Number(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // Text that is no number gives 0, so a bad written count reads as 0%.
    return ok ? value : 0;
}

} // namespace

namespace BurnProgress {

int Percent(const QString& line)
{
    // Both words must come after the line's first character.
    if (line.indexOf(QLatin1String("written (")) < 1 || line.indexOf(QLatin1String("of")) < 1)
        return -1;
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon < 1)
        return -1;
    QString text = line.mid(colon + 1);
    const int of = text.indexOf(QLatin1String("of"));
    if (of < 0)
        return -1;
    const qint64 written = Number(text.left(of));
    text = text.mid(of + 2).trimmed();
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return -1;
    const qint64 total = Number(text.left(blank));
    if (total <= 0)
        return -1;
    // Trace: "Track 01:   12 of  650 MB written" gives written 12 and total 650. 12 * 100 / 650 is
    // 1; the division truncates.
    return static_cast<int>(written * 100 / total);
}

int UnpackPercent(const QString& line)
{
    const int at = line.indexOf(QLatin1String("% "));
    if (at < 1)
        return -1;
    // " 37% 12 - file" has "% " at 3, so " 37" gives 37.
    return static_cast<int>(Number(line.left(at)));
}

} // namespace BurnProgress
