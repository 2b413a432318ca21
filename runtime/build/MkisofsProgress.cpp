/*
 * Reads the percentage from genisoimage's progress lines and scales it to hundredths, kept within
 * 0 .. kRange.
 */
#include "runtime/build/MkisofsProgress.h"

#include <QLatin1String>

#include <cmath>

namespace MkisofsProgress {

std::optional<int> Parse(const QString& line)
{
    static const QLatin1String phrase("% done, estimate finish");
    const qsizetype at = line.indexOf(phrase);
    // -1 means the phrase is absent, and 0 means the line begins with it; both give nothing.
    if (at <= 0)
        return std::nullopt;
    bool ok = false;
    // " 64.34" before the phrase gives 64.34 and then 6434.
    const double percent = line.left(at).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent))
        return 0;
    // The small addition keeps 99.99 at 9999 although 99.99 * 100 is 9998.999... in binary.
    const double hundredths = std::floor(percent * 100.0 + 1e-6);
    if (hundredths <= 0)
        return 0;
    // 100.00 and above give kRange, 10000.
    if (hundredths >= kRange)
        return kRange;
    return static_cast<int>(hundredths);
}

} // namespace MkisofsProgress
