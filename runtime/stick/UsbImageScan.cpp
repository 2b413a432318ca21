/*
 * Runs 7-Zip's technical listing of an image through ToolRun and waits for its result, then turns
 * that run into a Result. Any ending other than exit code 0 gives ok false with an error text, and
 * stopped is set only for a cancelled run. A clean run has its standard output parsed into entries
 * and the archive type. The stop flag is handed to the run so that a stop request can end it.
 */
#include "runtime/stick/UsbImageScan.h"

#include "runtime/tools/ToolPaths.h"
#include "runtime/tools/ToolRun.h"

namespace UsbImageScan {

Result List(const QString& image, const StopFlag* stop)
{
    Result result;
    // Only the listing is read; 7-Zip's notes on standard error stay apart.
    ToolRun::Options options;
    options.stop = stop;
    options.separateErrors = true;
    // A run that reaches these bounds ends as Bounded, and its text comes from BoundText below.
    options.bounds = RunBounds::Image();
    options.readsOnly = true;
    const ToolRun run = ToolRun::Run(ToolPaths::Resolve(ToolPaths::SevenZip),
                                     UsbWritePlan::ListArguments(image), options);
    // Only Exited with code 0 leaves the switch to reach the parsing; every other case returns
    // with ok false.
    switch (run.outcome.kind) {
    case RunOutcome::Exited:
        if (run.outcome.exitCode == 0)
            break;
        result.error = QStringLiteral("7-Zip could not list the image (exit code %1).")
                           .arg(run.outcome.exitCode);
        return result;
    case RunOutcome::Cancelled:
        result.stopped = true;
        result.error = QStringLiteral("The listing was stopped.");
        return result;
    case RunOutcome::Crashed:
        result.error = QStringLiteral("7-Zip stopped unexpectedly while it listed the image.");
        return result;
    case RunOutcome::Bounded:
        result.error = run.outcome.BoundText(QStringLiteral("7-Zip"));
        return result;
    // Any other kind is reported as a failure to start.
    default:
        result.error = QStringLiteral("7-Zip could not be started to list the image.");
        return result;
    }
    // Output is split on '\n' only. ParseListing strips any '\r' left at a line end, and
    // ArchiveType trims each line.
    const QString text = QString::fromUtf8(run.output);
    const QStringList lines = text.split(QLatin1Char('\n'));
    result.entries = UsbWritePlan::ParseListing(lines);
    result.type = UsbWritePlan::ArchiveType(lines);
    result.ok = true;
    return result;
}

} // namespace UsbImageScan
