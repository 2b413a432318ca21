#pragma once

#include <QString>

// The boot files a stick needs beyond the unpacked image. A disc image boots
// through its El Torito catalog, which a stick does not have: a BIOS starts
// syslinux (put there by BootSector), and UEFI firmware starts
// EFI/BOOT/BOOTX64.EFI from the FAT partition.
//
// - isolinux image, MBR: syslinux.cfg chains the image's isolinux.cfg.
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
    // Completes the boot files on a stick whose folder holds the unpacked image:
    // on an MBR stick the syslinux.cfg that starts the image's own menu; an EFI
    // loader where the image's UEFI loader would not start from a FAT stick.
    // False with a clear reason in error.
    static bool Complete(const QString& stickFolder, const QString& image, bool mbr,
                         QString* error);

    // Where the GRUB loaders keep their files and mark, below the stick's root.
    static QString GrubFolder();

    // The path below folder that names relative when letter case is ignored,
    // in the letter case found there; empty when there is none. Folders that
    // are links are not entered.
    static QString FindPath(const QString& folder, const QString& relative);

    // True when every part of a relative path is a name a FAT stick can hold
    // and none of them leaves its folder.
    static bool IsSafeRelativePath(const QString& relative);
};
