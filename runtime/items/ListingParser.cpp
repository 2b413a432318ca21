#include "runtime/items/ListingParser.h"

#include <QRegularExpression>

// 7-Zip's separator starts its line, an entry line starts with its date (or
// blanks for a boot pseudo entry): a name holding 19 dashes is an entry, not
// the end of the listing.
bool ListingParser::IsSeparator(const QString& line)
{
    return line.startsWith(QLatin1String("-------------------"));
}

bool ListingParser::StartsEntry(const QString& line)
{
    static const QRegularExpression start(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}| {19}) "));
    return start.match(line).hasMatch();
}

ListingParser::Line ListingParser::Parse(const QString& raw)
{
    Line result;
    if (IsSeparator(raw)) {
        result.kind = Separator;
        return result;
    }
    QString line = raw;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    const qsizetype n = line.size();

    Item& item = result.item;
    // Boot pseudo entries ("[BOOT]/...") have blanks for their date.
    item.time = n > kTimeLength - 1 ? line.left(kTimeLength).trimmed() : QString();
    item.isDir = n >= kAttributesFirst + kAttributesLength &&
                 line.mid(kAttributesFirst, kAttributesLength).contains(QLatin1Char('D'));
    item.size =
        n > kSizeFirst + kSizeLength - 1 ? line.mid(kSizeFirst, kSizeLength).trimmed() : QString();
    const QString name = n > kNameFirst ? line.mid(kNameFirst) : QString();
    if (name.isEmpty())
        return result;
    item.path = name;
    result.kind = Entry;
    return result;
}
