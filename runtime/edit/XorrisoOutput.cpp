/*
 * Reads xorriso's progress lines and problem lines with two regular expressions.
 */
#include "runtime/edit/XorrisoOutput.h"

#include <QRegularExpression>

#include <algorithm>

std::optional<int> XorrisoOutput::Progress(const QString& line)
{
    // The percent must be followed by " done" or a blank.
    static const QRegularExpression done(
        QStringLiteral("^xorriso : UPDATE :\\s*(?:Writing:\\s*[0-9]+s\\s+)?([0-9]+(?:\\.[0-9]+)?)%"
                       "(?: done|\\s)"));
    const QRegularExpressionMatch match = done.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const double percent = match.captured(1).toDouble();
    // Example: "46.76% done" gives 46.76 * 100 = 4676; anything past 100% is clamped to kRange.
    return std::clamp(int(percent * 100), 0, kRange);
}

QString XorrisoOutput::ToolReason(const QStringList& lines)
{
    static const QRegularExpression event(QStringLiteral(
        "^(?:xorriso|libisofs|libburn)\\s*:\\s*(?:SORRY|FAILURE|FATAL|ABORT)\\s*:\\s*(.+)$"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = event.match(line.trimmed());
        // The first matching line wins, and ABORT lines count as well.
        if (match.hasMatch())
            return match.captured(1).trimmed();
    }
    return {};
}
