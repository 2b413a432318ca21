#pragma once

#include <QString>

#include <optional>

// genisoimage's progress lines, " 64.34% done, estimate finish Sat Dec 12 20:49:28 2026".
namespace MkisofsProgress {

// The range of a progress dialog that shows Parse()'s value: hundredths of a percent.
constexpr int kRange = 10000;

// The percentage done in hundredths (6434 for the line above), truncated and
// kept within 0 .. kRange; 0 when the text before the phrase is not a number.
// Nothing for a line without the phrase or one that begins with it.
std::optional<int> Parse(const QString& line);

} // namespace MkisofsProgress
