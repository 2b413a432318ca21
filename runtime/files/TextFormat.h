#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Util {

// "1.50 KB": B, KB, MB, GB, a unit taken only when the value exceeds 1024 of
// the smaller one; two decimals, ".00" dropped.
QString SizeText(qint64 bytes);

// Every run of blanks reduced to one blank.
QString CollapseSpaces(const QString& text);

// "yyyy-MM-dd hh:mm:ss", 24-hour clock.
QString FormatTime(const QDateTime& time);
// The same for the moment in this computer's time zone; fast for many times
// in a row (the zone's offset is looked up once per quarter hour, when zones
// change offsets). Safe on any thread.
QString FormatLocalTime(const QDateTime& time);

// Extension of the last name of a path, with its dot ("disc.iso" gives ".iso");
// empty when the name has no dot or begins with its only dot.
QString FileExtension(const QString& name);

// "a, b, c, d, e and 3 more": a message names a few entries and counts the rest,
// so that it fits its dialog.
QString NameList(const QStringList& names, int shown = 5);

} // namespace Util
