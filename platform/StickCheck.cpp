/*
 * Compares the mounted stick with the image's listing after unpacking and turns any mismatches
 * into one message for the user. Problems skips folders and links and looks up each file by its
 * exact name, or through FindPath when the file system ignores case. It records each file that is
 * missing or has the wrong size. FailureText counts all problems but names only the first few.
 */
#include "platform/StickCheck.h"

#include "platform/StickBootFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// FailureText names at most this many problems, while its count still covers all of them; with 5
// problems it says "5 files" and lists three.
constexpr int kProblemsShown = 3;

} // namespace

namespace StickCheck {

QStringList Problems(const QString& stickFolder, const QList<UsbWritePlan::ListedEntry>& entries,
                     bool ignoreCase, const StopFlag* stop)
{
    QStringList problems;
    const QDir stick(stickFolder);
    for (const UsbWritePlan::ListedEntry& entry : entries) {
        if (IsStopped(stop))
            break;
        if (entry.folder || entry.link)
            continue;
        QFileInfo info(stick.filePath(entry.path));
        // The case-blind search runs only after the exact name misses, so a file unpacked as
        // "boot/x.cfg" still matches a listed "BOOT/X.CFG".
        if (!info.exists() && ignoreCase) {
            const QString found = StickBootFiles::FindPath(stickFolder, entry.path);
            if (!found.isEmpty())
                info = QFileInfo(stick.filePath(found));
        }
        const QString name = UsbWritePlan::Quoted(entry.path);
        // A link or any other non-regular file at the path counts as missing, since only a regular
        // file can hold the entry's bytes.
        if (!info.exists() || info.isSymLink() || !info.isFile())
            problems << name + QStringLiteral(" (missing)");
        else if (quint64(info.size()) != entry.size)
            problems << name + QStringLiteral(" (%1 of %2 bytes)").arg(info.size()).arg(entry.size);
    }
    return problems;
}

QString FailureText(const QStringList& problems)
{
    QString text = QStringLiteral("Copying the image onto the USB disk failed: ");
    text += problems.size() == 1
                ? QStringLiteral("a file of the image is missing or incomplete on the USB disk: ")
                : QStringLiteral("%1 files of the image are missing or incomplete on the USB "
                                 "disk, among them ")
                      .arg(problems.size());
    text += problems.mid(0, kProblemsShown).join(QStringLiteral(", ")) + QLatin1Char('.');
    return text;
}

} // namespace StickCheck
