/*
 * Helpers for the USB write with no state: they check the chosen image path, the stick's room and
 * partition scheme, settle the file system the stick really gets, build 7-Zip's command lines and
 * scan 7-Zip's technical listing for oversized files.
 */
#include "pages/burn/UsbWritePlan.h"

#include <QFileInfo>

namespace {

const QLatin1String kPathKey("Path = ");
const QLatin1String kSizeKey("Size = ");
const QLatin1String kFolderKey("Folder = ");
const QLatin1String kBootPrefix("[BOOT]");

struct Entry
{
    QString path;
    quint64 size = 0;
    bool folder = false;
};

// An entry counts only with a path, as a non-folder, at or above the limit and not a [BOOT] entry,
// which the unpack leaves out anyway.
bool Counts(const Entry& entry, quint64 limit)
{
    return !entry.path.isEmpty() && !entry.folder && entry.size >= limit &&
           !entry.path.startsWith(kBootPrefix);
}

} // namespace

namespace UsbWritePlan {

bool ImageIsValid(const QString& path)
{
    const QString trimmed = path.trimmed();
    return !trimmed.isEmpty() && trimmed.toLower().endsWith(QLatin1String(".iso")) &&
           QFileInfo(trimmed).isFile();
}

bool HasHeadroom(quint64 capacity, quint64 imageSize)
{
    // The second test keeps imageSize + kHeadroomLess from wrapping around; a capacity of zero
    // never has room.
    if (capacity == 0 || imageSize > ~quint64(0) - kHeadroomLess)
        return false;
    return capacity > imageSize + kHeadroomLess;
}

bool IsMbr(const QString& scheme)
{
    return scheme.trimmed() != kGptScheme;
}

bool IsFatFamily(const QString& fileSystem)
{
    return fileSystem == QLatin1String("FAT") || fileSystem == QLatin1String("FAT32");
}

QString EffectiveFileSystem(const QString& scheme, const QString& fileSystem, quint64 capacity)
{
    const QString chosen = fileSystem.trimmed();
    // GPT sticks always get FAT32; on MBR plain FAT becomes FAT32 at kFatLimit or more, and any
    // other choice passes through trimmed.
    if (!IsMbr(scheme))
        return QStringLiteral("FAT32");
    if (chosen == QLatin1String("FAT") && capacity >= kFatLimit)
        return QStringLiteral("FAT32");
    return chosen;
}

QStringList UnpackArguments(const QString& mountPoint, const QString& image)
{
    QString out = mountPoint;
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return {QStringLiteral("x"), QStringLiteral("-bsp2"), QStringLiteral("-o") + out,
            QStringLiteral("-x![BOOT]"), image};
}

QStringList ListArguments(const QString& image)
{
    return {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("--"), image};
}

QString FirstFileAtLeast(const QStringList& listing, quint64 limit)
{
    // Entries follow the "----------" line that ends the archive's own block.
    bool inEntries = false;
    Entry entry;
    for (const QString& raw : listing) {
        // Names keep their blanks; only the line end goes.
        QString line = raw;
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("----------"))) {
            inEntries = true;
            continue;
        }
        if (!inEntries)
            continue;
        if (line.startsWith(kPathKey)) {
            // A new Path line closes the entry before it, so that entry is judged now; the last
            // entry has no following Path and is judged after the loop.
            if (Counts(entry, limit))
                return entry.path;
            entry = Entry{line.mid(kPathKey.size()), 0, false};
        } else if (line.startsWith(kSizeKey)) {
            // A Size value that does not parse gives 0, so that entry never counts.
            entry.size = line.mid(kSizeKey.size()).toULongLong();
        } else if (line.startsWith(kFolderKey)) {
            entry.folder = line.mid(kFolderKey.size()) == QLatin1String("+");
        }
    }
    return Counts(entry, limit) ? entry.path : QString();
}

QString LargeFileRefusal(const QString& fileName, const QString& fileSystem)
{
    return QStringLiteral("The image holds \"%1\", a file of 4 GiB or more, which %2 cannot "
                          "store. Nothing was formatted. Choose NTFS or exFAT instead.")
        .arg(fileName, fileSystem);
}

} // namespace UsbWritePlan
