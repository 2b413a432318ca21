/*
 * Prepares a stick to boot from a BIOS on an MBR disk. WriteMbr reads the first sector and lets
 * TableRefusal veto it. It then puts the syslinux MBR code in front with PutCode, marks the chosen
 * partition active with MarkActive, and writes the sector back and flushes it. InstallSyslinux
 * runs syslinux and mdir on a FatMirror copy of the FAT volume and carries the changes back.
 * IsolinuxConfig and ChainConfig build the syslinux.cfg that hands over to the image's own
 * isolinux menu.
 */
#include "platform/BootSector.h"

#include "platform/FatMirror.h"
#include "platform/UsbFormatter.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSectorBytes = 512;
// The MBR signature bytes 0x55 0xAA sit in the last two bytes of the 512-byte sector.
constexpr int kSignatureOffset = 510;
// This is the partition type of the protective entry that a GPT disk puts into its MBR.
constexpr unsigned char kGptType = 0xEE;

// A shorter array is refused before any signature byte is read, so callers may pass an array of
// any size.
bool IsMbr(const QByteArray& sector)
{
    return sector.size() >= kSectorBytes &&
           static_cast<unsigned char>(sector[kSignatureOffset]) == 0x55 &&
           static_cast<unsigned char>(sector[kSignatureOffset + 1]) == 0xAA;
}

} // namespace

QString BootSector::TableRefusal(const QByteArray& sector, int number)
{
    if (!IsMbr(sector))
        return QStringLiteral("the disk has no MBR partition table.");
    // Any of the four entries having type 0xEE marks a GPT disk, whichever partition number was
    // asked for.
    for (int i = 0; i < 4; ++i) {
        if (static_cast<unsigned char>(sector[kTableOffset + i * kEntryBytes + 4]) == kGptType)
            return QStringLiteral("the disk has a GPT partition table; choose the GPT scheme.");
    }
    if (number < 1 || number > 4)
        return QStringLiteral("partition %1 is no primary partition, which a BIOS could start.")
            .arg(number);
    // In each 16-byte entry, byte 0 is the boot flag, byte 4 the type, and bytes 8 to 11 the first
    // sector, little-endian.
    const int entry = kTableOffset + (number - 1) * kEntryBytes;
    if (sector[entry + 4] == 0)
        return QStringLiteral("the partition table has no partition %1.").arg(number);
    quint32 start = 0;
    // The bytes are taken from the highest down to the lowest; for example, bytes 00 08 00 00 give
    // 2048.
    for (int i = 3; i >= 0; --i)
        start = (start << 8) | static_cast<unsigned char>(sector[entry + 8 + i]);
    // A start of 0 would put the partition's first sector on the MBR itself.
    if (start == 0)
        return QStringLiteral("the partition starts at the disk's first sector, where the boot "
                              "code would overwrite its file system.");
    return {};
}

QString BootSector::DefaultMbrCode()
{
    return QStringLiteral("/usr/lib/syslinux/mbr/mbr.bin");
}

bool BootSector::PutCode(QByteArray* sector, const QByteArray& code)
{
    if (!IsMbr(*sector) || code.isEmpty() || code.size() > kCodeBytes)
        return false;
    // Only the first code.size() bytes change. Since at most 440 bytes are replaced, the partition
    // table from byte 446 on stays as it was read.
    sector->replace(0, int(code.size()), code);
    return true;
}

bool BootSector::MarkActive(QByteArray* sector, int number)
{
    if (!IsMbr(*sector) || number < 1 || number > 4)
        return false;
    // Each entry's byte 0 is set: kActive for the chosen entry and 0 for the other three, so
    // exactly one partition ends up active.
    for (int i = 0; i < 4; ++i)
        (*sector)[kTableOffset + i * kEntryBytes] = char(i + 1 == number ? kActive : 0);
    return true;
}

bool BootSector::WriteMbr(int diskFd, const QString& codeFile, int partition, QString* error)
{
    QFile code(codeFile);
    if (!code.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Boot sector failed: %1 cannot be read (package "
                                "syslinux-common).")
                     .arg(codeFile);
        return false;
    }
    // The code's size is not checked here; PutCode checks it later.
    const QByteArray bytes = code.readAll();
    QByteArray sector(kSectorBytes, '\0');
    // The sector is read at offset 0 with pread, so the descriptor's file position does not
    // matter.
    if (::pread(diskFd, sector.data(), kSectorBytes, 0) != kSectorBytes) {
        *error = QStringLiteral("Boot sector failed: the disk cannot be read.");
        return false;
    }
    const QString refusal = TableRefusal(sector, partition);
    if (!refusal.isEmpty()) {
        *error = QStringLiteral("Boot sector failed: %1").arg(refusal);
        return false;
    }
    // Here only empty or oversized code can fail. TableRefusal has already confirmed the MBR
    // signature and a partition number from 1 to 4, which are MarkActive's only conditions.
    if (!PutCode(&sector, bytes) || !MarkActive(&sector, partition)) {
        *error =
            QStringLiteral("Boot sector failed: the boot code of %1 does not fit.").arg(codeFile);
        return false;
    }
    // Nothing is written to the disk until every check has passed. The write counts as done only
    // once fsync has succeeded too.
    if (::pwrite(diskFd, sector.constData(), kSectorBytes, 0) != kSectorBytes ||
        ::fsync(diskFd) != 0) {
        *error = QStringLiteral("Boot sector failed: the disk cannot be written.");
        return false;
    }
    return true;
}

bool BootSector::WriteMbr(const QString& disk, const QString& codeFile, int partition,
                          QString* error)
{
    // Whatever WriteMbr returns, the descriptor opened here is closed again.
    const int fd = ::open(QFile::encodeName(disk).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("Boot sector failed: %1 cannot be opened.").arg(disk);
        return false;
    }
    const bool written = WriteMbr(fd, codeFile, partition, error);
    ::close(fd);
    return written;
}

QString BootSector::SyslinuxFolder()
{
    return QStringLiteral("boot/orvane/syslinux");
}

// Up to CarryBack nothing touches the volume, because syslinux and mdir both work on the mirror's
// image file.
bool BootSector::InstallSyslinux(int volumeFd, QString* error, const StopFlag* stop)
{
    FatMirror mirror;
    QString why;
    if (!mirror.Open(volumeFd, &why)) {
        *error = QStringLiteral("Boot sector failed: %1").arg(why);
        return false;
    }
    const QString folder = QLatin1Char('/') + SyslinuxFolder();
    if (!UsbFormatter::Run(
            QStringLiteral("syslinux"),
            {QStringLiteral("--directory"), folder, QStringLiteral("--install"), mirror.Path()},
            &why, stop)) {
        *error = QStringLiteral("Boot sector failed: %1").arg(why);
        return false;
    }
    // mdir -a lists the file in the image even if it is hidden. A failing listing is taken to mean
    // that no ldlinux.sys is there.
    if (!UsbFormatter::Run(QStringLiteral("mdir"),
                           {QStringLiteral("-a"), QStringLiteral("-i"), mirror.Path(),
                            QStringLiteral("::") + folder + QStringLiteral("/ldlinux.sys")},
                           &why, stop)) {
        *error = QStringLiteral("Boot sector failed: syslinux left no loader in %1.").arg(folder);
        return false;
    }
    if (!mirror.CarryBack(&why)) {
        *error = QStringLiteral("Boot sector failed: %1").arg(why);
        return false;
    }
    return true;
}

QStringList BootSector::IsolinuxConfigNames()
{
    return {QStringLiteral("isolinux/isolinux.cfg"), QStringLiteral("boot/isolinux/isolinux.cfg"),
            QStringLiteral("isolinux.cfg")};
}

QString BootSector::IsolinuxConfig(const QStringList& paths)
{
    // The candidates form the outer loop, so the first name of IsolinuxConfigNames found among the
    // paths wins, whatever order the paths are in. Leading slashes are dropped and case is
    // ignored; the path keeps its own spelling, so "ISOLINUX/ISOLINUX.CFG" gives
    // "/ISOLINUX/ISOLINUX.CFG".
    const QStringList candidates = IsolinuxConfigNames();
    for (const QString& candidate : candidates) {
        for (const QString& path : paths) {
            QString relative = path;
            while (relative.startsWith(QLatin1Char('/')))
                relative.remove(0, 1);
            if (relative.compare(candidate, Qt::CaseInsensitive) == 0)
                return QLatin1Char('/') + relative;
        }
    }
    return {};
}

QByteArray BootSector::ChainConfig(const QString& isolinuxConfig)
{
    if (isolinuxConfig.isEmpty())
        return {};
    // For "/isolinux/isolinux.cfg" the folder is "/isolinux/", giving CONFIG
    // /isolinux/isolinux.cfg and APPEND /isolinux/. A configuration at the root has folder "/",
    // which already ends in a slash.
    QString folder = QFileInfo(isolinuxConfig).path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QStringLiteral("DEFAULT image\nLABEL image\n  CONFIG %1\n  APPEND %2\n")
        .arg(isolinuxConfig, folder)
        .toUtf8();
}
