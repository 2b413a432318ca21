#include "runtime/items/ListingParser.h"

// 7-Zip's separator starts its line, an entry line starts with its date (or
// blanks for a boot pseudo entry): a name holding 19 dashes is an entry, not
// the end of the listing.
bool ListingParser::IsSeparator(const QString& line)
{
    return line.startsWith(QLatin1String("-------------------"));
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

bool ListingParser::IsEntryLine(const QString& line)
{
    if (line.size() <= kNameFirst || line.at(kTimeLength) != QLatin1Char(' ') ||
        line.at(kAttributesFirst + kAttributesLength) != QLatin1Char(' '))
        return false;
    const QString time = line.left(kTimeLength);
    if (time.trimmed().isEmpty())
        return true;
    for (int i = 0; i < kTimeLength; ++i) {
        const QChar c = time.at(i);
        const bool digit = i != 4 && i != 7 && i != 10 && i != 13 && i != 16;
        if (digit ? !c.isDigit()
                  : c != QLatin1Char(i == 10 ? ' ' : (i == 13 || i == 16 ? ':' : '-')))
            return false;
    }
    return true;
}
