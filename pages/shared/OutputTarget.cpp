/*
 * Checks before an ISO image is written whether its output path can take it, and later moves the
 * finished image from its side file to the output name. Problem tests the folder, then tries to
 * create the same ".part" name that PartPathFor gives, then compares free space. WriteProblem
 * turns the errno of that try into a message. Commit is the last step: it renames the part file
 * over the output, and on failure removes the part file and fills in the problem text.
 */
#include "pages/shared/OutputTarget.h"

#include "runtime/files/TextFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace OutputTarget {

namespace {

// Every message of Problem and WriteProblem starts with this text and adds the cause; Commit's
// message does not.
const QString kNotCreated = QStringLiteral("The ISO file cannot be created: ");

// Maps the errno of a failed open to a reason the user can act on. EACCES and EPERM share one
// text, as do ENOSPC and EDQUOT, and any other code is shown by its number.
QString WriteProblem(int error, const QString& folder)
{
    switch (error) {
    case EROFS:
        return kNotCreated + QStringLiteral("%1 is read-only. Choose another folder.").arg(folder);
    case EACCES:
    case EPERM:
        return kNotCreated +
               QStringLiteral("there is no permission to write to %1. Choose another folder.")
                   .arg(folder);
    case ENOSPC:
    case EDQUOT:
        return kNotCreated + QStringLiteral("%1 is full.").arg(folder);
    case ENOENT:
    case ENOTDIR:
        return kNotCreated + QStringLiteral("the folder %1 does not exist.").arg(folder);
    default:
        return kNotCreated +
               QStringLiteral("%1 cannot be written to (error %2).").arg(folder).arg(error);
    }
}

} // namespace

QString PartPathFor(const QString& output)
{
    return output + QStringLiteral(".part");
}

QString Problem(const QString& output, qint64 neededBytes)
{
    const QFileInfo target(output);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return kNotCreated + QStringLiteral("the folder %1 does not exist.").arg(folder);
    if (target.isDir())
        return kNotCreated + QStringLiteral("%1 is a folder.").arg(target.absoluteFilePath());

    // Trying is the only sure test: permissions alone do not tell a read-only mount.
    const QString part = PartPathFor(target.absoluteFilePath());
    // Whether the part file was already there decides below whether the test file is removed. A
    // dangling link counts too, because exists() follows links and would miss it.
    const bool existed = QFileInfo(part).exists() || QFileInfo(part).isSymLink();
    const QByteArray name = QFile::encodeName(part);
    // There is no O_TRUNC, so a part file that is already there keeps its contents. The 0644 mode
    // is further narrowed by the umask.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return WriteProblem(errno, folder);
    ::close(fd);
    // Only a file that this test created is removed, so an existing part file stays.
    if (!existed)
        ::unlink(name.constData());

    const QStorageInfo volume(folder);
    // A volume that reports no valid size, or a negative free count, does not stop the output.
    // Only a known free space below neededBytes refuses it.
    if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < neededBytes)
        return kNotCreated + QStringLiteral("there is not enough free space in %1: the image "
                                            "needs more than %2, %3 is free.")
                                 .arg(folder, Util::SizeText(neededBytes),
                                      Util::SizeText(volume.bytesAvailable()));
    // An empty text means the output can be written.
    return QString();
}

// On success the part file has become output. On failure the part file is removed and *problem
// holds rename's errno, so problem must not be null.
bool Commit(const QString& part, const QString& output, QString* problem)
{
    const QByteArray from = QFile::encodeName(part);
    const QByteArray to = QFile::encodeName(output);
    // rename(2) replaces an existing file in one step.
    if (std::rename(from.constData(), to.constData()) == 0)
        return true;
    // errno is saved before unlink, which may overwrite it.
    const int error = errno;
    ::unlink(from.constData());
    *problem = QStringLiteral("Creating the ISO file failed: the image could not be saved as "
                              "%1 (error %2).")
                   .arg(output)
                   .arg(error);
    return false;
}

} // namespace OutputTarget
