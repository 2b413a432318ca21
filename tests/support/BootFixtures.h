#pragma once

#include <QString>
#include <QStringList>

// Small bootable images built from Debian's boot loaders. Each prints its own
// marker on the first serial port when it boots, so a test can tell that the
// firmware really started it.
namespace BootFixtures {

struct Fixture
{
    QString iso;        // the image, empty when it could not be built
    QString volumeId;   // its ISO 9660 volume identifier
    QString biosMarker; // printed when started by a BIOS, empty if it does not BIOS-boot
    QString uefiMarker; // printed when started by UEFI firmware, empty if it does not
    QString error;      // why it could not be built
};

// isolinux, no emulation, with a boot-info table (package isolinux, syslinux-common).
Fixture Isolinux(const QString& folder);
// A 1.44 MB FAT12 diskette with syslinux, in diskette emulation (dosfstools, syslinux, mtools).
Fixture Floppy(const QString& folder);
// BIOS and UEFI boot through GRUB (grub-pc-bin, grub-efi-amd64-bin, xorriso, mtools).
Fixture GrubHybrid(const QString& folder);

// isolinux made hybrid with isohdpfx.bin: BIOS from CD and raw disk through
// isolinux, UEFI from CD and raw disk through a GRUB EFI image in the tree that
// a GPT entry points at (isolinux, syslinux-common, grub-efi-amd64-bin, mtools,
// dosfstools, xorriso).
Fixture IsolinuxHybrid(const QString& folder);
// What grub-mkrescue makes, remade the way installer images are: GRUB's
// hybrid MBR with the core image's address, and the EFI system partition
// appended after the ISO tree, named by GPT and as the El Torito EFI entry
// (grub-pc-bin, grub-efi-amd64-bin, xorriso, mtools).
Fixture GrubAppended(const QString& folder);

// Runs a program with arguments (never a shell); false with its output in error on failure.
bool Run(const QString& program, const QStringList& arguments, QString* error,
         const QString& workingFolder = QString());

} // namespace BootFixtures
