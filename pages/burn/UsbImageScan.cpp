/*
 * Runs 7-Zip's technical listing of an image as a child process and returns the first file at or
 * above a size limit, or why the listing could not be had.
 */
#include "pages/burn/UsbImageScan.h"

#include "pages/burn/UsbWritePlan.h"
#include "runtime/tools/ToolPaths.h"

#include <QProcess>

namespace UsbImageScan {

Result FindFileAtLeast(const QString& image, quint64 limit)
{
    Result result;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(ToolPaths::Resolve(ToolPaths::SevenZip), UsbWritePlan::ListArguments(image));
    if (!process.waitForStarted(-1)) {
        result.error = QStringLiteral("7-Zip could not be started to list the image.");
        return result;
    }
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // A crash counts as failure as well as a nonzero exit code; only a normal exit with code 0 has
    // its standard output parsed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.error = QStringLiteral("7-Zip could not list the image (exit code %1).")
                           .arg(process.exitCode());
        return result;
    }
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    result.largeFile = UsbWritePlan::FirstFileAtLeast(text.split(QLatin1Char('\n')), limit);
    result.ok = true;
    return result;
}

} // namespace UsbImageScan
