#include "runtime/build/OutputTarget.h"

#include "runtime/files/TextFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputTarget {

namespace {

const QString kNotCreated = QStringLiteral("The ISO file cannot be created: ");
const QByteArray kPartSuffix = QByteArrayLiteral(".part");
// The part file's name inside a private folder; NewPartFile's names never are.
const QString kPlacedPart = QStringLiteral("image.part");
// Of the output's name in the part file's, so that it stays within NAME_MAX.
constexpr int kNameKept = 80;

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

// The mode bits the process takes away from new files; umask(2) cannot be
// read without changing it, which would race with other threads.
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:"))
                return static_cast<mode_t>(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 022;
}

} // namespace

QString NewPartFile(const QString& output, QString* error)
{
    const QFileInfo target(output);
    const QString folder = target.absolutePath();
    // Hidden and made here and now: never a name the user has, never one another build holds.
    QByteArray path =
        QFile::encodeName(folder + QStringLiteral("/.") + target.fileName().left(kNameKept)) +
        QByteArrayLiteral(".XXXXXX") + kPartSuffix;
    const int fd = ::mkostemps(path.data(), kPartSuffix.size(), O_CLOEXEC);
    if (fd < 0) {
        *error = WriteProblem(errno, folder);
        return QString();
    }
    // mkstemp makes it for its owner alone; the image gets a new file's usual mode.
    ::fchmod(fd, 0666 & ~CurrentUmask());
    ::close(fd);
    return QFile::decodeName(path);
}

QString NewPartPlace(const QString& output, QString* error)
{
    const QFileInfo target(output);
    QByteArray folder = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                          target.fileName().left(kNameKept)) +
                        QByteArrayLiteral(".XXXXXX");
    // The folder is ours alone (0700); the image gets a new file's usual mode.
    if (::mkdtemp(folder.data()))
        return QFile::decodeName(folder) + QLatin1Char('/') + kPlacedPart;
    return NewPartFile(output, error);
}

void DropPart(const QString& part)
{
    if (part.isEmpty())
        return;
    QFile::remove(part);
    const QFileInfo file(part);
    if (file.fileName() == kPlacedPart)
        ::rmdir(QFile::encodeName(file.absolutePath()).constData());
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
    QString problem;
    const QString part = NewPartFile(target.absoluteFilePath(), &problem);
    if (part.isEmpty())
        return problem;
    ::unlink(QFile::encodeName(part).constData());

    const QStorageInfo volume(folder);
    if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < neededBytes)
        return kNotCreated + QStringLiteral("there is not enough free space in %1: the image "
                                            "needs more than %2, %3 is free.")
                                 .arg(folder, Util::SizeText(neededBytes),
                                      Util::SizeText(volume.bytesAvailable()));
    return QString();
}

bool Commit(const QString& part, const QString& output, QString* problem)
{
    const QByteArray from = QFile::encodeName(part);
    const QByteArray to = QFile::encodeName(output);
    // rename(2) replaces an existing file in one step.
    if (std::rename(from.constData(), to.constData()) == 0) {
        DropPart(part);
        return true;
    }
    const int error = errno;
    DropPart(part);
    *problem = QStringLiteral("Creating the ISO file failed: the image could not be saved as "
                              "%1 (error %2).")
                   .arg(output)
                   .arg(error);
    return false;
}

} // namespace OutputTarget
