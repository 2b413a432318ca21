#pragma once

#include "runtime/tools/StopFlag.h"

#include <QString>
#include <QStringList>

// The boot files a stick needs beyond the unpacked image. A disc image boots
// through its El Torito catalog, which a stick does not have: a BIOS starts
// syslinux (put there by BootSector), and UEFI firmware starts
// EFI/BOOT/BOOTX64.EFI from the FAT partition.
//
// - isolinux image, MBR: syslinux.cfg chains the image's isolinux.cfg.
// - an image whose BIOS entry emulates a diskette or hard disk, MBR: memdisk
//   starts a copy of the entry's image saved on the stick.
// - GRUB image (boot/grub/grub.cfg) without a loader in its tree: GRUB's
//   loaders from the image live only in its El Torito images and can read
//   nothing but the disc, so the stick gets GRUB loaders built here from the
//   system's GRUB, which find the stick by a mark file and run the image's
//   grub.cfg (UEFI always, BIOS through syslinux on MBR).
// - other images with a UEFI entry and no loader in the tree: the files of
//   the entry's FAT image are copied onto the stick.
// - a tree that already has EFI/BOOT/BOOTX64.EFI keeps its own loader.
// Only the stick folder is written; names are compared without letter case,
// as FAT does, and links on the stick are never written through.
class StickBootFiles final
{
public:
    // How a BIOS starts the image from an MBR stick, decided before anything
    // is formatted.
    struct BiosStart
    {
        enum Kind
        {
            None,      // the image does not start on a BIOS
            Isolinux,  // syslinux chains the image's isolinux configuration
            Grub,      // syslinux starts a GRUB core that runs the image's grub.cfg
            Memdisk,   // syslinux starts memdisk with the entry's diskette or disk image
            NotCarried // it starts on a BIOS from a disc only; reason says why
        };
        Kind kind = None;
        QString reason;
    };

    // What BIOS start the stick can carry: paths are the image's entries (as
    // 7-Zip lists them), fileSystem the stick's. False with the reason in
    // error when the image cannot be read.
    static bool PlanBios(const QStringList& paths, const QString& image, const QString& fileSystem,
                         BiosStart* start, QString* error);

    // Completes the boot files on a stick whose folder holds the unpacked image.
    // biosBoot (an MBR stick on FAT): the folder syslinux goes into and its
    // syslinux.cfg that starts the image's own menu, GRUB, or memdisk with the
    // BIOS entry's image. An EFI loader where the image's UEFI loader would not
    // start from a FAT stick. The image's own files are never replaced.
    // False with a clear reason in error.
    static bool Complete(const QString& stickFolder, const QString& image, bool biosBoot,
                         QString* error, const StopFlag* stop = nullptr);

    // The folder below the stick's root that holds the program's boot files
    // (GRUB's loaders and their mark, memdisk and the BIOS entry's image).
    static QString GrubFolder();
    // syslinux's memdisk (package syslinux-common).
    static QString MemdiskFile();

    // The path below folder that names relative when letter case is ignored,
    // in the letter case found there; empty when there is none. Folders that
    // are links are not entered.
    static QString FindPath(const QString& folder, const QString& relative);

    // True when every part of a relative path is a name a FAT stick can hold
    // and none of them leaves its folder.
    static bool IsSafeRelativePath(const QString& relative);
};
