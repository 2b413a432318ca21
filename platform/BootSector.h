#pragma once

#include "runtime/tools/StopFlag.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Makes an MBR stick start from a BIOS: syslinux's boot code in the disk's
// first 440 bytes, the partition marked active, syslinux on the FAT
// partition, and a configuration that hands over to the image's own menu.
class BootSector final
{
public:
    static constexpr int kCodeBytes = 440;
    static constexpr int kTableOffset = 446;
    static constexpr int kEntryBytes = 16;
    static constexpr unsigned char kActive = 0x80;

    // Debian's place of syslinux's MBR code (package syslinux-common).
    static QString DefaultMbrCode();

    // The sector with the code in front and the partition table left as it was.
    // False when the sector is no MBR or the code is larger than 440 bytes.
    static bool PutCode(QByteArray* sector, const QByteArray& code);
    // Marks partition number (1..4) active and every other one inactive.
    static bool MarkActive(QByteArray* sector, int number);

    // Why the boot code and the active flag cannot go into this first sector
    // for partition number; empty when they can. A partition that starts at
    // the disk's first sector would lose its file system's header, a GPT
    // disk's protective entry is no partition to start.
    static QString TableRefusal(const QByteArray& sector, int number);

    // Reads, changes and writes back the first sector of the disk, through a
    // descriptor open for reading and writing, and flushes it.
    static bool WriteMbr(int diskFd, const QString& codeFile, int partition, QString* error);
    // The same on a disk opened by its path (root).
    static bool WriteMbr(const QString& disk, const QString& codeFile, int partition,
                         QString* error);

    // The folder below the stick's root that holds syslinux (ldlinux.sys,
    // ldlinux.c32) and its syslinux.cfg, apart from every name of the image.
    static QString SyslinuxFolder();

    // syslinux on the unmounted FAT volume behind the descriptor, its files in
    // SyslinuxFolder() (which must exist): syslinux runs on a mirror of the
    // file system (FatMirror), what it wrote is carried to the volume. The
    // installed loader is looked for, since syslinux's exit code alone is no proof.
    static bool InstallSyslinux(int volumeFd, QString* error, const StopFlag* stop = nullptr);

    // The places an image keeps its isolinux configuration, in the order they are looked for.
    static QStringList IsolinuxConfigNames();

    // The first isolinux configuration among the image's paths, "/" in front;
    // empty when it has none.
    static QString IsolinuxConfig(const QStringList& paths);

    // A syslinux.cfg that starts the image's own configuration, whose folder
    // becomes the working folder; without one, an empty text.
    static QByteArray ChainConfig(const QString& isolinuxConfig);
};
