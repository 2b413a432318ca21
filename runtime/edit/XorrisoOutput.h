#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the edit runs read from xorriso's own words.
class XorrisoOutput final
{
public:
    // Steps of a save's progress, 0 .. kRange.
    static constexpr int kRange = 10000;

    // xorriso's "xorriso : UPDATE :  46.76% done" (or "Writing: 123s 46.76%")
    // as 4676; nothing for other lines.
    static std::optional<int> Progress(const QString& line);
    // The text of the first SORRY, FAILURE or FATAL message; empty when none.
    static QString ToolReason(const QStringList& lines);
};
