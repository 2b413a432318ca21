/*
 * Builds the sentence that explains a Bounded outcome; any other kind gives an empty string.
 */
#include "runtime/tools/RunOutcome.h"

QString RunOutcome::BoundText(const QString& tool) const
{
    if (kind != Bounded)
        return {};
    switch (bound) {
    case Silence:
        return QStringLiteral("%1 printed nothing for %2 seconds and was stopped.")
            .arg(tool)
            .arg(silentSeconds);
    case Output:
        return QStringLiteral("%1 printed far more than it should for this image and was "
                              "stopped.")
            .arg(tool);
    // Progress and NoBound fall through to the general sentence after the switch.
    case Progress:
    case NoBound:
        break;
    }
    return QStringLiteral("%1 went on without getting anywhere and was stopped.").arg(tool);
}
