/*
 * Formats a stick's volume by running the system's umount, mkfs and mount tools as child
 * processes, each with an argument list. Format checks for root first. MakeFileSystem then builds
 * the mkfs call with MkfsCommand, unmounts every mount point that MountPointsOf finds in
 * /proc/self/mounts, and runs mkfs. Mount makes a folder below the given root and mounts the new
 * file system there. Every tool goes through Run, which turns each way a tool can end into one
 * error sentence, and each step stops at the first failure.
 */
#include "platform/UsbFormatter.h"

#include "runtime/tools/ToolPaths.h"
#include "runtime/tools/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// 4096-byte clusters with 512-byte sectors.
const QString kSectorsPerCluster = QStringLiteral("8");
const QString kClusterBytes = QStringLiteral("4096");

// Mount tables write blanks and the like as "\040".
QString Unescape(const QString& field)
{
    QString out;
    for (int i = 0; i < field.size(); ++i) {
        // A backslash followed by three octal digits becomes one character, so "a\040b" gives "a
        // b". A backslash with fewer than three characters after it, or with non-octal ones, is
        // kept as it is.
        if (field[i] == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

QString ReadMounts()
{
    // An unreadable table gives an empty string, which MountPointsOf turns into no mount points.
    QFile file(QStringLiteral("/proc/self/mounts"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// For "FAT32", label "DATA" and node "/dev/sdb1" the result is mkfs.vfat -F 32 -s 8 -n DATA
// /dev/sdb1, with the node after the options. An empty label leaves the label option out.
UsbFormatter::Command UsbFormatter::MkfsCommand(const QString& fileSystem, const QString& node,
                                                const QString& label)
{
    Command command;
    if (fileSystem == QLatin1String("FAT32")) {
        command.program = QStringLiteral("mkfs.vfat");
        command.arguments = {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-s"),
                             kSectorsPerCluster};
        if (!label.isEmpty())
            command.arguments << QStringLiteral("-n") << label;
    } else if (fileSystem == QLatin1String("FAT")) {
        // FAT16 keeps the tool's cluster choice: 4096-byte clusters would cap it at 256 MiB.
        command.program = QStringLiteral("mkfs.fat");
        command.arguments = {QStringLiteral("-F"), QStringLiteral("16")};
        if (!label.isEmpty())
            command.arguments << QStringLiteral("-n") << label;
    } else if (fileSystem == QLatin1String("NTFS")) {
        command.program = QStringLiteral("mkfs.ntfs");
        command.arguments = {QStringLiteral("--quick"), QStringLiteral("-c"), kClusterBytes};
        if (!label.isEmpty())
            command.arguments << QStringLiteral("-L") << label;
    } else if (fileSystem == QLatin1String("exFAT")) {
        command.program = QStringLiteral("mkfs.exfat");
        command.arguments = {QStringLiteral("-c"), kClusterBytes};
        if (!label.isEmpty())
            command.arguments << QStringLiteral("-L") << label;
    } else {
        // An unknown name gives an empty program, which MakeFileSystem checks before it touches
        // the stick.
        return {};
    }
    command.arguments << node;
    return command;
}

QStringList UsbFormatter::MountPointsOf(const QString& node, const QString& mountsTable)
{
    QStringList points;
    const QStringList lines = mountsTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // Field 0 is the device and field 1 the mount point. Blanks inside them are escaped, so
        // splitting on a space keeps each field whole.
        const QStringList fields = line.split(QLatin1Char(' '));
        // Prepending reverses the table's order, so a mount stacked later on the same place is
        // unmounted before the one beneath it.
        if (fields.size() >= 2 && Unescape(fields[0]) == node)
            points.prepend(Unescape(fields[1]));
    }
    return points;
}

bool UsbFormatter::Run(const QString& program, const QStringList& arguments, QString* error,
                       const StopFlag* stop)
{
    // An absolute path (a tool the program ships) is taken as it is.
    const QString path =
        QFileInfo(program).isAbsolute() ? program : ToolPaths::ResolveSystem(program);
    // A bare name is resolved with ToolPaths::ResolveSystem. An empty result, or a file that
    // cannot be executed, fails before anything starts. error must point to a string, because
    // every failure path writes it.
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) {
        *error = QStringLiteral("%1 is not installed.").arg(QFileInfo(program).fileName());
        return false;
    }
    const ToolRun run = ToolRun::Run(path, arguments, stop);
    switch (run.outcome.kind) {
    case RunOutcome::Exited:
        // Only exit code 0 succeeds; any other code adds the tool's trimmed output, read in the
        // local 8-bit encoding.
        if (run.outcome.exitCode == 0)
            return true;
        *error = QStringLiteral("%1 failed (exit code %2): %3")
                     .arg(program)
                     .arg(run.outcome.exitCode)
                     .arg(QString::fromLocal8Bit(run.output).trimmed());
        return false;
    case RunOutcome::Cancelled:
        *error = QStringLiteral("%1 was stopped.").arg(program);
        return false;
    case RunOutcome::Bounded:
        *error = run.outcome.BoundText(program);
        return false;
    // For a crash, the exitCode field is reported as the signal number.
    case RunOutcome::Crashed:
        *error = QStringLiteral("%1 stopped unexpectedly (signal %2).")
                     .arg(program)
                     .arg(run.outcome.exitCode);
        return false;
    default:
        *error = QStringLiteral("%1 could not be started.").arg(program);
        return false;
    }
}

bool UsbFormatter::Unmount(const QString& node, QString* error)
{
    const QStringList points = MountPointsOf(node, ReadMounts());
    for (const QString& point : points) {
        QString why;
        // "--" ends option parsing, so a mount point that begins with a dash is still read as a
        // path. The loop stops at the first failure, and points already unmounted stay unmounted.
        if (!Run(QStringLiteral("umount"), {QStringLiteral("--"), point}, &why)) {
            *error = QStringLiteral("Unmounting %1 failed: %2").arg(point, why);
            return false;
        }
    }
    return true;
}

bool UsbFormatter::MakeFileSystem(const QString& node, const QString& fileSystem,
                                  const QString& label, QString* error, const StopFlag* stop)
{
    const Command mkfs = MkfsCommand(fileSystem, node, label);
    // The name is checked before unmounting, so an unknown file system leaves the stick's mounts
    // as they were.
    if (mkfs.program.isEmpty()) {
        *error = QStringLiteral("Formatting failed: unknown file system \"%1\".").arg(fileSystem);
        return false;
    }
    // Unmount writes its own message, which already names the step. The stop flag reaches only
    // mkfs.
    if (!Unmount(node, error))
        return false;
    QString why;
    if (!Run(mkfs.program, mkfs.arguments, &why, stop)) {
        *error = QStringLiteral("Formatting failed: %1").arg(why);
        return false;
    }
    return true;
}

QString UsbFormatter::Mount(const QString& node, const QString& mountRoot, QString* error)
{
    // For node "/dev/sdb1" and mountRoot "/media/x" the folder is "/media/x/sdb1"; mkpath also
    // succeeds when that folder already exists.
    const QString point = QDir(mountRoot).filePath(QFileInfo(node).fileName());
    if (!QDir().mkpath(point)) {
        *error = QStringLiteral("Mounting failed: the folder %1 cannot be made.").arg(point);
        return {};
    }
    QString why;
    if (!Run(QStringLiteral("mount"), {QStringLiteral("--"), node, point}, &why)) {
        *error = QStringLiteral("Mounting failed: %1").arg(why);
        return {};
    }
    return point;
}

FormatOutcome UsbFormatter::Format(const QString& node, const QString& fileSystem,
                                   const QString& label, const QString& mountRoot,
                                   const StopFlag* stop)
{
    FormatOutcome outcome;
    // Checked first, so without root no tool runs.
    if (geteuid() != 0) {
        outcome.error = QStringLiteral("Formatting the stick needs administrator rights; run the "
                                       "program as root.");
        return outcome;
    }
    if (!MakeFileSystem(node, fileSystem, label, &outcome.error, stop))
        return outcome;
    outcome.mountPoint = Mount(node, mountRoot, &outcome.error);
    // Success depends only on Mount returning a folder; otherwise error holds Mount's reason.
    outcome.ok = !outcome.mountPoint.isEmpty();
    return outcome;
}
