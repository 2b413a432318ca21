/*
 * Splits a 7-Zip progress line into an Update: the last word before the first "% " becomes the
 * percent, and the text after the first " - " becomes the shown file.
 */
#include "runtime/extract/ExtractProgress.h"

ExtractProgress::Update ExtractProgress::Parse(const QString& line)
{
    Update update;
    const qsizetype p = line.indexOf(QLatin1String("% "));
    if (p <= 0)
        return update;
    const QLatin1String dash(" - ");
    const qsizetype q = line.indexOf(dash);
    if (q <= 0)
        return update;
    QString pct = line.left(p).trimmed();
    const qsizetype blank = pct.lastIndexOf(QLatin1Char(' '));
    if (blank > 0)
        pct = pct.mid(blank + 1);
    if (pct.isEmpty())
        return update;
    bool ok = false;
    const int n = pct.toInt(&ok, 10);
    update.valid = true;
    update.percent = ok ? n : 0;
    // Example: " 35% 13 - a.cfg" gives 35 and "Extracting files: a.cfg"; 100 shows the copying
    // text instead.
    update.text = n > 99 ? QStringLiteral("Copying files, please wait a few seconds..")
                         : QStringLiteral("Extracting files: ") + line.mid(q + dash.size());
    return update;
}
