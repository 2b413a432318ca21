/*
 * Turns the lines of wodim or readom into one cause of failure, and builds the user's message from
 * it. Feed keeps the first line that Classify recognises and ignores every later one. FailureText
 * first looks at how the tool ended. Only for a normal exit that still failed does it use that
 * cause; with no cause, it falls back to the exit code.
 */
#include "runtime/disc/DiscToolErrors.h"

namespace {

bool Has(const QString& line, const char* text)
{
    // A substring match in any case: "medium error" matches "Medium Error".
    return line.contains(QLatin1String(text), Qt::CaseInsensitive);
}

} // namespace

DiscToolErrors::DiscToolErrors(Tool tool, const QString& outputFile)
    : m_tool(tool), m_outputFile(outputFile)
{
}

void DiscToolErrors::Feed(const QString& line)
{
    // The first cause wins; later lines cannot replace it.
    if (m_cause == Unknown)
        m_cause = Classify(line);
}

DiscToolErrors::Cause DiscToolErrors::Classify(const QString& line) const
{
    // The read names its file in its header too; only a complaint about it counts.
    if (m_tool == Read && !m_outputFile.isEmpty() && Has(line, "Cannot") &&
        line.contains(QLatin1Char('\'') + m_outputFile + QLatin1Char('\'')))
        return OutputNotWritable;
    if (Has(line, "No space left on device") || Has(line, "Read-only file system"))
        return m_tool == Read ? OutputNotWritable : Unknown;
    if (Has(line, "Cannot open SCSI driver") || Has(line, "Device or resource busy") ||
        Has(line, "Cannot open or use SCSI driver"))
        return DriveNotOpened;
    if (Has(line, "No disk / Wrong disk") || Has(line, "medium not present") ||
        Has(line, "Cannot load media"))
        return NoDisc;
    // Any line containing "fit on" is taken as the image being too large.
    if (Has(line, "fit on"))
        return DiscTooSmall;
    // "Medium Error" means a write error for a burn and a read error for a read, because each test
    // depends on the tool.
    if (m_tool == Burn && (Has(line, "write error") || Has(line, "Medium Error") ||
                           Has(line, "write track data: error")))
        return WriteError;
    if (m_tool == Read && (Has(line, "Medium Error") || Has(line, "Cannot read source disk") ||
                           Has(line, "read error")))
        return ReadError;
    return Unknown;
}

QString DiscToolErrors::FailureText(const RunOutcome& outcome) const
{
    // A successful outcome gives no failure, whatever cause the lines showed.
    if (outcome.Succeeded())
        return {};
    const bool burn = m_tool == Burn;
    const QString failed = burn ? QStringLiteral("Burning the disc failed: ")
                                : QStringLiteral("Copying the disc failed: ");
    const QString program =
        burn ? QStringLiteral("the burning program") : QStringLiteral("the reading program");
    switch (outcome.kind) {
    case RunOutcome::FailedToStart:
        return failed + program + QStringLiteral(" could not be started.");
    case RunOutcome::Crashed:
        return failed + program + QStringLiteral(" stopped unexpectedly.");
    case RunOutcome::Cancelled:
        return failed + QStringLiteral("it was stopped.");
    case RunOutcome::NotEnded:
    // NotEnded and Bounded give the same message.
    case RunOutcome::Bounded:
        return failed + program + QStringLiteral(" did not finish.");
    case RunOutcome::Exited:
        break;
    }
    switch (m_cause) {
    case DriveNotOpened:
        return failed + QStringLiteral("the drive could not be opened.");
    case NoDisc:
        return failed + (burn ? QStringLiteral("there is no writable disc in the drive.")
                              : QStringLiteral("there is no readable disc in the drive."));
    case DiscTooSmall:
        return failed + QStringLiteral("the image does not fit on the disc.");
    case WriteError:
        return failed + QStringLiteral("the drive reported a write error.");
    case ReadError:
        return failed + QStringLiteral("some sectors of the disc could not be read.");
    case OutputNotWritable:
        return failed + QStringLiteral("the ISO file could not be written.");
    case Unknown:
        break;
    }
    // With no recognised cause the exit code is named, e.g. "the burning program reported error
    // 255."
    return failed + program + QStringLiteral(" reported error %1.").arg(outcome.exitCode);
}
