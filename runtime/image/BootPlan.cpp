/*
 * Plans how to rebuild an ISO 9660 image with genisoimage so that it boots as before. ForImage
 * reads the tree, the El Torito catalog and the first 512 bytes at each entry's load block, and
 * hands them to Make, which reads no device. Make turns each bootable entry into a step and a run
 * of arguments. A boot image that is a file of the tree is used in place; any other is given a new
 * hidden name at the staging root. Stage must then run on the same image so that those files
 * exist, and the old catalog is gone, before the arguments are used.
 */
#include "runtime/image/BootPlan.h"

#include "runtime/files/StagedTree.h"

#include <QDir>
#include <QFile>

#include <QIODevice>
#include <QSet>
#include <unistd.h>

#include <algorithm>

namespace {

// A boot-info table records the primary volume descriptor's block at offset 8; in ISO 9660 that
// descriptor is at block 16.
constexpr quint32 PrimaryDescriptorBlock = 16;
// Upper limit for a boot image size guessed from the gap up to the next extent.
constexpr qint64 MaxRegionBytes = 64ll * 1024 * 1024;

// Little-endian 32-bit value; the caller makes sure that at + 4 is within b.
quint32 Le32(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

bool IsDiskette(quint8 media)
{
    return media == ElTorito::Diskette12 || media == ElTorito::Diskette144 ||
           media == ElTorito::Diskette288;
}

// A name that no file or folder of the image uses, at any depth.
QString FreeName(const QString& stem, const QString& suffix, const QSet<QString>& taken)
{
    QString name = stem + suffix;
    // Compared in lower case: with "x.img" taken, the name becomes "x-2.img", then "x-3.img".
    for (int n = 2; taken.contains(name.toLower()); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + suffix;
    return name;
}

// Bytes from a block to the next thing the image places after it.
qint64 RegionBytes(const Iso9660Reader::Volume& volume, quint32 catalogBlock, quint32 block)
{
    // Starts at the end of the volume and lowers it to the nearest extent, or the catalog, above
    // block. Block 100 with the next extent at 140 and 2048-byte blocks gives 40 * 2048 = 81920
    // bytes.
    quint64 next = volume.volumeBlocks;
    for (const auto& e : volume.entries) {
        if (e.extent > block)
            next = std::min<quint64>(next, e.extent);
    }
    if (catalogBlock > block)
        next = std::min<quint64>(next, catalogBlock);
    if (next <= block)
        return 0;
    return qint64(next - block) * volume.blockSize;
}

} // namespace

QByteArray BootPlan::Head(QIODevice& image, const ElTorito::BootEntry& entry)
{
    // A failed seek gives an empty head, and a short read a shorter one; both make the head checks
    // below fail.
    if (!image.seek(qint64(entry.loadRba) * ElTorito::SectorSize))
        return {};
    return image.read(512);
}

bool BootPlan::HasBootInfoTable(const QByteArray& head, quint32 loadBlock, quint64 fileBytes)
{
    // The table fields are read at offsets 8, 12 and 16. A fileBytes of 0 skips the length check,
    // for boot images that are not files of the tree.
    if (head.size() < 64)
        return false;
    return Le32(head, 8) == PrimaryDescriptorBlock && Le32(head, 12) == loadBlock &&
           (fileBytes == 0 || Le32(head, 16) == fileBytes);
}

qint64 BootPlan::HardDiskBytes(const QByteArray& mbr)
{
    // An MBR must end with the bytes 0x55 0xAA at 510 and 511.
    if (mbr.size() < 512 || uchar(mbr[510]) != 0x55 || uchar(mbr[511]) != 0xAA)
        return 0;
    quint64 end = 0;
    // Four 16-byte partition entries start at 446. A nonzero type byte and a nonzero count make an
    // entry count, and the disk ends at the highest start + count. Start 63 with count 1000 gives
    // 1063 * 512 = 544256 bytes.
    for (int i = 0; i < 4; ++i) {
        const int at = 446 + 16 * i;
        const quint64 start = Le32(mbr, at + 8);
        const quint64 count = Le32(mbr, at + 12);
        if (uchar(mbr[at + 4]) != 0 && count > 0)
            end = std::max(end, start + count);
    }
    return qint64(end * 512);
}

std::optional<BootPlan> BootPlan::ForImage(QIODevice& image, Iso9660Reader::Volume* volume,
                                           QString* error, const Iso9660Reader::Limits& limits)
{
    const auto read = Iso9660Reader::Read(image, limits, error);
    // No ISO 9660 tree: Iso9660Reader::Read has already set *error.
    if (!read)
        return std::nullopt;
    // The tree is copied out before the catalog is read, so the caller gets it even when the image
    // has no catalog.
    if (volume)
        *volume = *read;
    const auto catalog = ElTorito::ReadCatalog(image);
    if (!catalog) {
        BootPlan plan;
        plan.arguments = VolumeArguments(*read);
        return plan;
    }
    QList<QByteArray> heads;
    // One head for each entry, bootable or not, so that heads[i] matches catalog.entries[i] in
    // Make.
    for (const ElTorito::BootEntry& entry : catalog->entries)
        heads << Head(image, entry);
    BootPlan plan = Make(*catalog, *read, heads);
    // Warnings keep their order: tree first, then catalog, then plan.
    plan.warnings = read->warnings + catalog->warnings + plan.warnings;
    return plan;
}

QStringList BootPlan::VolumeArguments(const Iso9660Reader::Volume& volume)
{
    QStringList args;
    if (!volume.volumeId.isEmpty())
        args << QStringLiteral("-V") << volume.volumeId;
    if (volume.rockRidge)
        args << QStringLiteral("-R");
    // Joliet with long names is always requested.
    args << QStringLiteral("-J") << QStringLiteral("-joliet-long");
    return args;
}

BootPlan BootPlan::Make(const ElTorito::BootCatalog& catalog, const Iso9660Reader::Volume& volume,
                        const QList<QByteArray>& heads)
{
    BootPlan plan;
    plan.arguments = VolumeArguments(volume);

    QSet<QString> taken;
    for (const auto& e : volume.entries)
        taken.insert(e.path.section(QLatin1Char('/'), -1).toLower());
    QStringList hidden;

    int saved = 0;
    for (int i = 0; i < catalog.entries.size(); ++i) {
        const ElTorito::BootEntry& entry = catalog.entries[i];
        if (!entry.bootable)
            continue;
        const QByteArray head = i < heads.size() ? heads[i] : QByteArray();
        Step step;
        step.entry = entry;
        const Iso9660Reader::Entry* file = Iso9660Reader::AtExtent(volume, entry.loadRba);
        const bool diskette = IsDiskette(entry.mediaType);
        const qint64 disketteBytes = ElTorito::ImageBytes(entry.mediaType, entry.sectorCount);
        // A diskette file whose size does not match its media type is not used as the boot file;
        // the entry is saved from its load block instead.
        if (file && diskette && qint64(file->size) != disketteBytes) {
            plan.warnings << QStringLiteral("Diskette image %1 has an odd size; saved from the "
                                            "image instead")
                                 .arg(file->path);
            file = nullptr;
        }
        if (file) {
            step.file = file->path;
            step.inTree = true;
            // A boot-info table counts only for no-emulation entries, and only when its recorded
            // length matches the file's size.
            step.bootInfoTable = entry.mediaType == ElTorito::NoEmulation &&
                                 HasBootInfoTable(head, entry.loadRba, file->size);
        } else {
            step.saveBlock = entry.loadRba;
            // What the catalog says is loaded: sectorCount virtual sectors.
            const qint64 loaded = qint64(entry.sectorCount) * ElTorito::VirtualSectorSize;
            if (diskette) {
                step.saveBytes = disketteBytes;
            } else if (entry.mediaType == ElTorito::HardDisk) {
                const qint64 disk = HardDiskBytes(head);
                // A hard disk image spans its partitions; without a partition table the loaded
                // size is used.
                step.saveBytes = disk > 0 ? disk : loaded;
            } else {
                const qint64 region = RegionBytes(volume, catalog.sector, entry.loadRba);
                // A gap of at most 64 MiB is used, but never less than the loaded size.
                // sectorCount 4 gives 2048 loaded bytes, so a 20-block gap of 2048-byte blocks
                // saves 40960 bytes.
                step.saveBytes =
                    region > 0 && region <= MaxRegionBytes ? std::max(region, loaded) : loaded;
            }
            step.bootInfoTable = entry.mediaType == ElTorito::NoEmulation &&
                                 HasBootInfoTable(head, entry.loadRba, 0);
            const QString stem = QStringLiteral("orvane-boot-%1").arg(++saved);
            step.file = FreeName(stem, QStringLiteral(".img"), taken);
            // Added to taken, so the next saved image or the catalog gets a different name.
            taken.insert(step.file.toLower());
            hidden << step.file;
            if (step.saveBytes <= 0)
                plan.warnings << QStringLiteral("Boot entry %1 has no size").arg(i);
        }

        // Every entry after the first is introduced by -eltorito-alt-boot.
        if (!plan.steps.isEmpty())
            plan.arguments << QStringLiteral("-eltorito-alt-boot");
        // EFI entries are always passed with -e as no-emulation images, whatever their media type.
        if (entry.platform == ElTorito::Efi) {
            plan.arguments << QStringLiteral("-e") << step.file << QStringLiteral("-no-emul-boot");
        } else {
            plan.arguments << QStringLiteral("-b") << step.file;
            if (entry.mediaType == ElTorito::NoEmulation) {
                plan.arguments << QStringLiteral("-no-emul-boot");
                // -boot-load-size is given only when the catalog states a count.
                if (entry.sectorCount > 0)
                    plan.arguments << QStringLiteral("-boot-load-size")
                                   << QString::number(entry.sectorCount);
            } else if (entry.mediaType == ElTorito::HardDisk) {
                plan.arguments << QStringLiteral("-hard-disk-boot");
            }
        }
        if (step.bootInfoTable)
            plan.arguments << QStringLiteral("-boot-info-table");
        plan.steps << step;
    }

    if (!plan.steps.isEmpty()) {
        // When the old catalog is a file of the tree, its path is reused for -c and recorded so
        // that Stage removes the old file. Otherwise a new name is chosen and hidden.
        const Iso9660Reader::Entry* old = Iso9660Reader::AtExtent(volume, catalog.sector);
        if (old) {
            plan.oldCatalog = old->path;
            plan.catalog = old->path;
        } else {
            plan.catalog =
                FreeName(QStringLiteral("orvane-boot"), QStringLiteral(".catalog"), taken);
            hidden << plan.catalog;
        }
        plan.arguments << QStringLiteral("-c") << plan.catalog;
        // Saved boot images and a new catalog are hidden from both the ISO 9660 and the Joliet
        // trees.
        for (const QString& name : std::as_const(hidden))
            plan.arguments << QStringLiteral("-hide") << name << QStringLiteral("-hide-joliet")
                           << name;
    }
    return plan;
}

bool BootPlan::Stage(QIODevice& image, const QString& stagingRoot, QString* error) const
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The trailing slash makes the prefix test match only entries below the root: "/s2/x" does not
    // start with "/s/".
    const QString root = QDir::cleanPath(stagingRoot) + QLatin1Char('/');
    auto inside = [&root](const QString& relative) {
        const QString path = QDir::cleanPath(root + relative);
        // cleanPath folds "..", so "../x" falls outside the root and is refused, as is any
        // absolute name.
        return path.startsWith(root) && !QDir::isAbsolutePath(relative) ? path : QString();
    };
    for (const Step& step : steps) {
        // Tree files are already in the staging folder.
        if (step.inTree)
            continue;
        const QString target = inside(step.file);
        if (target.isEmpty())
            return fail(
                QStringLiteral("Boot image name leaves the staging folder: %1").arg(step.file));
        // Seeking before the file is made means an unreadable load block leaves nothing behind.
        if (!image.seek(qint64(step.saveBlock) * ElTorito::SectorSize))
            return fail(QStringLiteral("Cannot read the boot image of the image"));
        // Made below the staging root without following links, never through one.
        const int fd = StagedTree(stagingRoot).CreateFile(QDir::cleanPath(step.file));
        QFile out(target);
        // With AutoCloseHandle, the QFile owns the descriptor once open succeeds; if open fails,
        // the descriptor is closed here.
        if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            return fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
        }
        // A partly written file goes, removed the way it was made.
        const auto discard = [&out, &stagingRoot, &step]() {
            out.close();
            StagedTree(stagingRoot).Remove(QDir::cleanPath(step.file));
        };
        qint64 left = step.saveBytes;
        while (left > 0) {
            // Reads 1 MiB at a time; an empty read before left reaches 0 means the image ended
            // early.
            const QByteArray chunk = image.read(std::min<qint64>(left, 1 << 20));
            if (chunk.isEmpty()) {
                discard();
                return fail(QStringLiteral("The boot image runs past the end of the image"));
            }
            if (out.write(chunk) != chunk.size()) {
                const QString why = out.errorString();
                discard();
                return fail(QStringLiteral("Cannot write %1: %2").arg(target, why));
            }
            left -= chunk.size();
        }
        if (!out.flush()) {
            discard();
            return fail(QStringLiteral("Cannot write %1").arg(target));
        }
    }
    // The old catalog file is removed, which leaves its path, already given to -c, for the new
    // catalog.
    if (!oldCatalog.isEmpty()) {
        const QString target = inside(oldCatalog);
        if (target.isEmpty())
            return fail(
                QStringLiteral("Catalog name leaves the staging folder: %1").arg(oldCatalog));
        // Removed below the staging root without following links: a link on
        // the way means the catalog is not in the staged tree at all.
        if (!StagedTree(stagingRoot).Remove(QDir::cleanPath(oldCatalog)))
            return fail(QStringLiteral("Cannot remove the old boot catalog %1").arg(target));
    }
    return true;
}
