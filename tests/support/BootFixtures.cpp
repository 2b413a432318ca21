/*
 * Builds small bootable ISO images, each with a different boot layout: isolinux El Torito, floppy
 * emulation, a grub-mkrescue hybrid, an isolinux hybrid with an EFI image, and GRUB with an
 * appended EFI partition. Each builder clears its own root under the given folder, writes boot
 * configs and a few ordinary files, then calls external tools through Run. Steps are chained with
 * ||, so the first failure stops the build and leaves its message in error. iso is assigned only
 * after the last tool succeeds. The markers are the text each boot config prints on the serial
 * port.
 */
#include "tests/support/BootFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace BootFixtures {

namespace {

bool WriteText(const QString& path, const QByteArray& text, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write fails just as a failed open does. error is dereferenced, so it must not be
    // null.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

bool Copy(const QString& from, const QString& to, QString* error)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        *error = QStringLiteral("cannot copy %1 (is its package installed?)").arg(from);
        return false;
    }
    return true;
}

// A few ordinary files beside the boot files, so edits have something to act on.
bool AddContent(const QString& root, QString* error)
{
    // && stops at the first failed write and keeps its message. chapter one.txt holds 5000 bytes
    // plus a line feed, and data.bin holds 70000 bytes.
    return WriteText(root + QStringLiteral("/docs/readme.txt"), "Orvane boot fixture\n", error) &&
           WriteText(root + QStringLiteral("/docs/guide/chapter one.txt"),
                     QByteArray(5000, 'g') + '\n', error) &&
           WriteText(root + QStringLiteral("/data.bin"), QByteArray(70000, '\x5a'), error);
}

QByteArray SyslinuxConfig(const QByteArray& marker)
{
    // syslinux writes "Loading <label>..." to the serial port (its SAY text goes
    // only to the screen), so the marker is the name of the default entry.
    return "SERIAL 0 115200\nPROMPT 0\nTIMEOUT 1\nDEFAULT " + marker + "\n";
}

} // namespace

bool Run(const QString& program, const QStringList& arguments, QString* error,
         const QString& workingFolder)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    // A program that cannot be found fails to start, and the message points at a likely missing
    // package. The start may take 10 s and the run 120 s.
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("%1 did not start (is its package installed?)").arg(program);
        return false;
    }
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // A crash or a non-zero exit fails. The message holds the program, its arguments joined by
    // spaces, and all merged output.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3")
                     .arg(program, arguments.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

Fixture Isolinux(const QString& folder)
{
    Fixture f;
    f.volumeId = QStringLiteral("ORVANE_ISOLINUX");
    f.biosMarker = QStringLiteral("ORVANE-MARKER-ISOLINUX");
    const QString root = folder + QStringLiteral("/isolinux-root");
    // Removing the root first keeps files from an earlier run out of the image.
    QDir(root).removeRecursively();
    if (!Copy(QStringLiteral("/usr/lib/ISOLINUX/isolinux.bin"),
              root + QStringLiteral("/isolinux/isolinux.bin"), &f.error) ||
        !Copy(QStringLiteral("/usr/lib/syslinux/modules/bios/ldlinux.c32"),
              root + QStringLiteral("/isolinux/ldlinux.c32"), &f.error) ||
        !WriteText(root + QStringLiteral("/isolinux/isolinux.cfg"),
                   SyslinuxConfig(f.biosMarker.toLatin1()), &f.error) ||
        !AddContent(root, &f.error))
        return f;
    const QString iso = folder + QStringLiteral("/isolinux.iso");
    // -b and -c are paths inside root. -no-emul-boot with -boot-load-size 4 loads four 512-byte
    // sectors, and -boot-info-table writes the image layout into isolinux.bin for isolinux to read
    // at boot.
    if (!Run(QStringLiteral("genisoimage"),
             {QStringLiteral("-quiet"), QStringLiteral("-V"), f.volumeId, QStringLiteral("-R"),
              QStringLiteral("-J"), QStringLiteral("-joliet-long"), QStringLiteral("-b"),
              QStringLiteral("isolinux/isolinux.bin"), QStringLiteral("-c"),
              QStringLiteral("isolinux/boot.cat"), QStringLiteral("-no-emul-boot"),
              QStringLiteral("-boot-load-size"), QStringLiteral("4"),
              QStringLiteral("-boot-info-table"), QStringLiteral("-o"), iso, root},
             &f.error))
        return f;
    f.iso = iso;
    return f;
}

Fixture Floppy(const QString& folder)
{
    Fixture f;
    f.volumeId = QStringLiteral("ORVANE_FLOPPY");
    f.biosMarker = QStringLiteral("ORVANE-MARKER-FLOPPY");
    const QString root = folder + QStringLiteral("/floppy-root");
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    const QString diskette = root + QStringLiteral("/floppy.img");
    const QString config = folder + QStringLiteral("/syslinux.cfg");
    // -C creates floppy.img as a new 1440 KiB FAT image, and syslinux installs its loader into it.
    // mcopy then puts the config, which was written outside root, into the image's top folder as
    // syslinux.cfg.
    if (!Run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), diskette, QStringLiteral("1440")},
             &f.error) ||
        !Run(QStringLiteral("syslinux"), {QStringLiteral("--install"), diskette}, &f.error) ||
        !WriteText(config, SyslinuxConfig(f.biosMarker.toLatin1()), &f.error) ||
        !Run(QStringLiteral("mcopy"),
             {QStringLiteral("-i"), diskette, config, QStringLiteral("::syslinux.cfg")},
             &f.error) ||
        !AddContent(root, &f.error))
        return f;
    const QString iso = folder + QStringLiteral("/floppy.iso");
    // Without -no-emul-boot, floppy.img boots in floppy emulation, which needs a standard floppy
    // size such as the 1440 KiB above.
    if (!Run(QStringLiteral("genisoimage"),
             {QStringLiteral("-quiet"), QStringLiteral("-V"), f.volumeId, QStringLiteral("-R"),
              QStringLiteral("-J"), QStringLiteral("-b"), QStringLiteral("floppy.img"),
              QStringLiteral("-c"), QStringLiteral("boot.cat"), QStringLiteral("-o"), iso, root},
             &f.error))
        return f;
    f.iso = iso;
    return f;
}

Fixture GrubHybrid(const QString& folder)
{
    Fixture f;
    f.volumeId = QStringLiteral("ORVANE_GRUB");
    f.biosMarker = QStringLiteral("ORVANE-MARKER-GRUB-BIOS");
    f.uefiMarker = QStringLiteral("ORVANE-MARKER-GRUB-EFI");
    const QString root = folder + QStringLiteral("/grub-root");
    QDir(root).removeRecursively();
    // grub_platform tells the script which firmware GRUB runs on. The script prints the matching
    // marker, waits a second and halts the machine.
    const QByteArray config = "serial --unit=0 --speed=115200\n"
                              "terminal_output serial console\n"
                              "if [ \"$grub_platform\" = \"efi\" ]; then echo " +
                              f.uefiMarker.toLatin1() + "; else echo " + f.biosMarker.toLatin1() +
                              "; fi\nsleep 1\nhalt\n";
    if (!WriteText(root + QStringLiteral("/boot/grub/grub.cfg"), config, &f.error) ||
        !AddContent(root, &f.error))
        return f;
    const QString iso = folder + QStringLiteral("/grub.iso");
    // Arguments after "--" go to xorriso; here -volid sets the volume id.
    if (!Run(QStringLiteral("grub-mkrescue"),
             {QStringLiteral("-o"), iso, root, QStringLiteral("--"), QStringLiteral("-volid"),
              f.volumeId},
             &f.error))
        return f;
    f.iso = iso;
    return f;
}

Fixture IsolinuxHybrid(const QString& folder)
{
    Fixture f;
    f.volumeId = QStringLiteral("ORVANE_ISOHYBRID");
    f.biosMarker = QStringLiteral("ORVANE-MARKER-ISOHYBRID");
    f.uefiMarker = QStringLiteral("ORVANE-MARKER-ISOHYBRID-EFI");
    const QString root = folder + QStringLiteral("/isohybrid-root");
    QDir(root).removeRecursively();
    // The early config and the loader are written beside root, not in it, so the only copy of the
    // loader lives inside efi.img.
    const QString early = folder + QStringLiteral("/isohybrid-early.cfg");
    const QString efiLoader = folder + QStringLiteral("/isohybrid-bootx64.efi");
    const QString efiImage = root + QStringLiteral("/boot/efi.img");
    // The EFI loader carries its whole script: nothing on the ISO tree is needed.
    const QByteArray script = "serial --unit=0 --speed=115200\nterminal_output serial console\n"
                              "echo " +
                              f.uefiMarker.toLatin1() + "\nsleep 1\nhalt\n";
    if (!Copy(QStringLiteral("/usr/lib/ISOLINUX/isolinux.bin"),
              root + QStringLiteral("/isolinux/isolinux.bin"), &f.error) ||
        !Copy(QStringLiteral("/usr/lib/syslinux/modules/bios/ldlinux.c32"),
              root + QStringLiteral("/isolinux/ldlinux.c32"), &f.error) ||
        !WriteText(root + QStringLiteral("/isolinux/isolinux.cfg"),
                   SyslinuxConfig(f.biosMarker.toLatin1()), &f.error) ||
        !AddContent(root, &f.error) || !WriteText(early, script, &f.error) ||
        !QDir().mkpath(root + QStringLiteral("/boot")) ||
        !Run(QStringLiteral("grub-mkimage"),
             {QStringLiteral("-O"), QStringLiteral("x86_64-efi"), QStringLiteral("-o"), efiLoader,
              QStringLiteral("-p"), QStringLiteral("/EFI/BOOT"), QStringLiteral("-c"), early,
              QStringLiteral("serial"), QStringLiteral("terminal"), QStringLiteral("echo"),
              QStringLiteral("sleep"), QStringLiteral("halt"), QStringLiteral("normal")},
             &f.error) ||
        !Run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), efiImage, QStringLiteral("2880")},
             &f.error) ||
        !Run(
            QStringLiteral("mmd"),
            {QStringLiteral("-i"), efiImage, QStringLiteral("::EFI"), QStringLiteral("::EFI/BOOT")},
            &f.error) ||
        !Run(QStringLiteral("mcopy"),
             {QStringLiteral("-i"), efiImage, efiLoader, QStringLiteral("::EFI/BOOT/BOOTX64.EFI")},
             &f.error))
        return f;
    const QString iso = folder + QStringLiteral("/isohybrid.iso");
    // -isohybrid-mbr writes isohdpfx.bin as the MBR so the image also boots as a disk. The first
    // El Torito entry boots isolinux for BIOS. -eltorito-alt-boot starts a second, EFI entry,
    // whose -e names efi.img in the tree, and -isohybrid-gpt-basdat lists that image in the
    // partition table.
    if (!Run(QStringLiteral("xorriso"),
             {QStringLiteral("-as"),
              QStringLiteral("mkisofs"),
              QStringLiteral("-quiet"),
              QStringLiteral("-V"),
              f.volumeId,
              QStringLiteral("-R"),
              QStringLiteral("-J"),
              QStringLiteral("-isohybrid-mbr"),
              QStringLiteral("/usr/lib/ISOLINUX/isohdpfx.bin"),
              QStringLiteral("-b"),
              QStringLiteral("isolinux/isolinux.bin"),
              QStringLiteral("-c"),
              QStringLiteral("isolinux/boot.cat"),
              QStringLiteral("-no-emul-boot"),
              QStringLiteral("-boot-load-size"),
              QStringLiteral("4"),
              QStringLiteral("-boot-info-table"),
              QStringLiteral("-eltorito-alt-boot"),
              QStringLiteral("-e"),
              QStringLiteral("boot/efi.img"),
              QStringLiteral("-no-emul-boot"),
              QStringLiteral("-isohybrid-gpt-basdat"),
              QStringLiteral("-o"),
              iso,
              root},
             &f.error))
        return f;
    f.iso = iso;
    return f;
}

Fixture GrubAppended(const QString& folder)
{
    Fixture f;
    f.volumeId = QStringLiteral("ORVANE_GRUB_ESP");
    f.biosMarker = QStringLiteral("ORVANE-MARKER-ESP-BIOS");
    f.uefiMarker = QStringLiteral("ORVANE-MARKER-ESP-EFI");
    const QString root = folder + QStringLiteral("/grub-esp-root");
    // Two images are made. grub-mkrescue builds the first, its tree is extracted, and xorriso
    // builds the final image from that tree with the EFI image appended as a partition.
    const QString made = folder + QStringLiteral("/grub-esp-made.iso");
    const QString tree = folder + QStringLiteral("/grub-esp-tree");
    QDir(root).removeRecursively();
    QDir(tree).removeRecursively();
    const QByteArray config = "serial --unit=0 --speed=115200\n"
                              "terminal_output serial console\n"
                              "if [ \"$grub_platform\" = \"efi\" ]; then echo " +
                              f.uefiMarker.toLatin1() + "; else echo " + f.biosMarker.toLatin1() +
                              "; fi\nsleep 1\nhalt\n";
    // GRUB finds its tree by the volume's modification date, which both
    // images share.
    const QString uuid = QStringLiteral("2026010112000000");
    if (!WriteText(root + QStringLiteral("/boot/grub/grub.cfg"), config, &f.error) ||
        !AddContent(root, &f.error) ||
        !Run(QStringLiteral("grub-mkrescue"),
             {QStringLiteral("-o"), made, root, QStringLiteral("--"),
              QStringLiteral("-volume_date"), QStringLiteral("uuid"), uuid},
             &f.error) ||
        !Run(QStringLiteral("xorriso"),
             {QStringLiteral("-no_rc"), QStringLiteral("-osirrox"), QStringLiteral("on"),
              QStringLiteral("-indev"), made, QStringLiteral("-extract"), QStringLiteral("/"),
              tree},
             &f.error) ||
        // Extracted read-only; the test's folder must stay removable.
        !Run(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), tree},
             &f.error))
        return f;
    // The EFI image leaves the tree and becomes the appended partition.
    const QString efiImage = folder + QStringLiteral("/grub-esp-efi.img");
    // QFile::rename does not replace an existing file, so a leftover from an earlier run is
    // removed first.
    QFile::remove(efiImage);
    if (!QFile::rename(tree + QStringLiteral("/efi.img"), efiImage) ||
        !QFile::remove(tree + QStringLiteral("/boot.catalog"))) {
        f.error = QStringLiteral("grub-mkrescue's tree has no efi.img or boot.catalog");
        return f;
    }
    const QString iso = folder + QStringLiteral("/grub-esp.iso");
    // --grub2-mbr takes GRUB's hybrid MBR, and -partition_offset 16 starts the ISO partition 16
    // blocks in. -append_partition 2 0xef adds the EFI image as partition 2 with the EFI system
    // type, and -appended_part_as_gpt lists it in a GPT. The BIOS entry boots eltorito.img,
    // patched by -boot-info-table and --grub2-boot-info. The EFI entry's -e points at the whole of
    // appended partition 2 instead of a file.
    if (!Run(QStringLiteral("xorriso"),
             {QStringLiteral("-as"),
              QStringLiteral("mkisofs"),
              QStringLiteral("-quiet"),
              QStringLiteral("-R"),
              QStringLiteral("-J"),
              QStringLiteral("-V"),
              f.volumeId,
              QStringLiteral("--modification-date=") + uuid,
              QStringLiteral("--grub2-mbr"),
              QStringLiteral("/usr/lib/grub/i386-pc/boot_hybrid.img"),
              QStringLiteral("-partition_offset"),
              QStringLiteral("16"),
              QStringLiteral("--mbr-force-bootable"),
              QStringLiteral("-append_partition"),
              QStringLiteral("2"),
              QStringLiteral("0xef"),
              efiImage,
              QStringLiteral("-appended_part_as_gpt"),
              QStringLiteral("-c"),
              QStringLiteral("/boot.catalog"),
              QStringLiteral("-b"),
              QStringLiteral("/boot/grub/i386-pc/eltorito.img"),
              QStringLiteral("-no-emul-boot"),
              QStringLiteral("-boot-load-size"),
              QStringLiteral("4"),
              QStringLiteral("-boot-info-table"),
              QStringLiteral("--grub2-boot-info"),
              QStringLiteral("-eltorito-alt-boot"),
              QStringLiteral("-e"),
              QStringLiteral("--interval:appended_partition_2:all::"),
              QStringLiteral("-no-emul-boot"),
              QStringLiteral("-o"),
              iso,
              tree},
             &f.error))
        return f;
    f.iso = iso;
    return f;
}

} // namespace BootFixtures
