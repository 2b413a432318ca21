/*
 * Turns one genisoimage run into a Cause and then into a message. CauseOf decides first by how the
 * run ended, then by the exit code and image size, and then by phrases in the tool's output lines,
 * in a fixed priority order. Message maps each cause to a sentence and falls back to one that
 * names the exit code.
 */
#include "runtime/build/MkisofsOutcome.h"

#include <cerrno>

namespace MkisofsOutcome {

namespace {

// Matches the phrase anywhere in any line, ignoring case; an empty list never matches.
bool AnyLineHas(const QStringList& lines, const char* words)
{
    const QLatin1String text(words);
    for (const QString& line : lines) {
        if (line.contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

Cause CauseOf(const RunOutcome& outcome, const QStringList& lines, qint64 imageSize)
{
    switch (outcome.kind) {
    // Runs that did not exit normally are classified without reading their lines; not ending,
    // being cancelled and being bounded all count as ToolError.
    case RunOutcome::FailedToStart:
        return NotStarted;
    case RunOutcome::Crashed:
        return Crashed;
    case RunOutcome::NotEnded:
    case RunOutcome::Cancelled:
    case RunOutcome::Bounded:
        return ToolError;
    case RunOutcome::Exited:
        break;
    }
    // A clean exit with an image size of 0 or -1 is still a failure: NoImage.
    if (outcome.exitCode == 0)
        return imageSize > 0 ? NoCause : NoImage;
    // genisoimage says what went wrong in its lines and ends with the error number.
    if (AnyLineHas(lines, "larger than 4GiB"))
        return LargeFile;
    if (AnyLineHas(lines, "No space left on device") || outcome.exitCode == ENOSPC)
        return DiskFull;
    if (AnyLineHas(lines, "Read-only file system") || outcome.exitCode == EROFS)
        return ReadOnly;
    if (AnyLineHas(lines, "Permission denied") || outcome.exitCode == EACCES)
        return NoPermission;
    // Unlike the checks above, this needs both the phrase and ENOENT; ENOENT alone gives
    // ToolError.
    if (AnyLineHas(lines, "Unable to open disc image file") && outcome.exitCode == ENOENT)
        return NoFolder;
    return ToolError;
}

QString Message(Cause cause, const QString& outputFolder, int exitCode)
{
    const QString failed = QStringLiteral("Creating the ISO file failed: ");
    switch (cause) {
    case NoCause:
        return QString();
    case NotStarted:
        return failed + QStringLiteral("the image tool (genisoimage) could not be started. "
                                       "Install the genisoimage package and try again.");
    case Crashed:
        return failed + QStringLiteral("the image tool (genisoimage) stopped unexpectedly.");
    case DiskFull:
        return failed + QStringLiteral("there is not enough free space in %1.").arg(outputFolder);
    case ReadOnly:
        return failed + QStringLiteral("%1 is read-only. Choose another folder.").arg(outputFolder);
    case NoPermission:
        return failed +
               QStringLiteral("there is no permission to write to %1. Choose another folder.")
                   .arg(outputFolder);
    case NoFolder:
        return failed + QStringLiteral("the folder %1 does not exist.").arg(outputFolder);
    case LargeFile:
        return failed + QStringLiteral("a file of 4 GB or more cannot be stored in this type of "
                                       "image. Choose \"UDF ISO\".");
    case NoImage:
        return failed + QStringLiteral("the image tool (genisoimage) wrote no image.");
    case ToolError:
        break;
    }
    // Reached for ToolError; for example, exit code 5 gives "... reported an error (code 5)."
    return failed + QStringLiteral("the image tool (genisoimage) reported an error (code %1).")
                        .arg(exitCode);
}

} // namespace MkisofsOutcome
