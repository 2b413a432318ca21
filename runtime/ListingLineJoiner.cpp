#include "runtime/ListingLineJoiner.h"

#include "runtime/ListingParser.h"

#include <QRegularExpression>

namespace {

// "2024-05-01 10:20:30 " or the 19 blanks and the blank of a boot entry,
// then the five attribute characters and a blank.
const QRegularExpression& EntryStart()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d| {19}) [.A-Z]{5} "));
    return pattern;
}

// Fewer blanks than the 20 before the attributes: a boot entry that lost some.
const QRegularExpression& ShortBootStart()
{
    static const QRegularExpression pattern(QStringLiteral("^( {0,19})[.A-Z]{5} "));
    return pattern;
}

} // namespace

// A separator starts with its group of 19 dashes and a blank; the rest of a
// cut separator (its last group, 24 dashes) does not start a line.
bool ListingLineJoiner::StartsLine(const QString& piece)
{
    return piece.startsWith(QLatin1String("------------------- ")) ||
           EntryStart().match(piece).hasMatch();
}

QString ListingLineJoiner::Repaired(const QString& line)
{
    // Most lines are entries that start with their date.
    if (line.isEmpty() || line.at(0).isDigit())
        return line;
    const QRegularExpressionMatch match = ShortBootStart().match(line);
    if (!match.hasMatch())
        return line;
    const qsizetype missing = ListingParser::kAttributesFirst - match.capturedLength(1);
    return QString(missing, QLatin1Char(' ')) + line;
}

QStringList ListingLineJoiner::Add(const QString& piece)
{
    QStringList lines;
    if (!m_pending.isEmpty() && StartsLine(piece)) {
        lines << Repaired(m_pending);
        m_pending.clear();
    }
    m_pending += piece;
    if (m_pending.endsWith(QLatin1Char('\n'))) {
        lines << Repaired(m_pending);
        m_pending.clear();
    }
    return lines;
}

QStringList ListingLineJoiner::Finish()
{
    QStringList lines;
    if (!m_pending.isEmpty())
        lines << Repaired(m_pending);
    m_pending.clear();
    return lines;
}
