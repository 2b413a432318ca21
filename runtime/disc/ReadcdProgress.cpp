/*
 * Reads readcd progress by finding a keyword anywhere in the line and parsing the text that
 * follows it. A count or address that is not a number reads as 0, while a sector size must be a
 * positive number or the line is refused.
 */
#include "runtime/disc/ReadcdProgress.h"

namespace {

int Number(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

namespace ReadcdProgress {

bool ParseEnd(const QString& line, int* end, QString* rest)
{
    const int at = line.indexOf(QLatin1String("end:"));
    if (at < 0)
        return false;
    // 4 is the length of "end:"; the text keeps its leading blanks, which Number trims before
    // converting.
    QString text = line.mid(at + 4);
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    *end = Number(text);
    *rest = text;
    return true;
}

bool ParseSectorSize(const QString& line, int* bytes)
{
    const int at = line.indexOf(QLatin1String("Sectorsize:"));
    if (at < 0)
        return false;
    QString text = line.mid(at + 11).trimmed();
    // Only the first word counts, so "2048 Bytes" is read as "2048".
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank > 0)
        text.truncate(blank);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0)
        return false;
    *bytes = value;
    return true;
}

bool ParseAddress(const QString& line, int* address)
{
    const int at = line.indexOf(QLatin1String("addr:"));
    if (at < 0)
        return false;
    const int from = at + 5;
    // For "addr:    12800 cnt: 64", the text between the keywords is "    12800 ", which Number
    // reads as 12800.
    const int count = line.indexOf(QLatin1String("cnt:"), from);
    *address = Number(count < 0 ? line.mid(from) : line.mid(from, count - from));
    return true;
}

} // namespace ReadcdProgress
