/*
 * Makes a stick already filled with an ISO image's files start as the disc did. The image's El
 * Torito catalog, read through BootPlan into ImageBoot, and the files found on the stick decide
 * the way. An isolinux configuration is chained, a GRUB configuration gets loaders built from the
 * system's GRUB, an emulated BIOS image gets memdisk, and missing UEFI files are unpacked from the
 * image's UEFI FAT image with 7-Zip. Every write goes through EnsureFolder() and WriteInto(),
 * which match names without ASCII letter case and refuse links. PlanBios() predicts the BIOS way;
 * Complete() writes the files.
 */
#include "platform/StickBootFiles.h"

#include "platform/BootSector.h"
#include "platform/UsbFormatter.h"
#include "runtime/image/BootPlan.h"
#include "runtime/image/ElTorito.h"
#include "runtime/image/Iso9660Reader.h"
#include "runtime/tools/ToolPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

namespace {

const QString kEfiLoader = QStringLiteral("EFI/BOOT/BOOTX64.EFI");
const QString kGrubConfig = QStringLiteral("boot/grub/grub.cfg");
const QString kSyslinuxConfig = QStringLiteral("syslinux.cfg");
const QString kGrubLib = QStringLiteral("/usr/lib/grub");
const QString kGrubFont = QStringLiteral("/usr/share/grub/unicode.pf2");
// UEFI boot images hold a few MiB; more is no boot image worth copying.
constexpr qint64 kMaxEfiImageBytes = 64LL * 1024 * 1024;
// memdisk holds the whole emulated disk in memory.
constexpr qint64 kMaxBiosImageBytes = 256LL * 1024 * 1024;
const QString kMemdisk = QStringLiteral("/usr/lib/syslinux/memdisk");
const QString kBiosImage = QStringLiteral("bios.img");

// Always false, so callers can return it directly; the prefix tells which stage failed.
bool Fail(QString* error, const QString& why)
{
    *error = QStringLiteral("Boot files failed: ") + why;
    return false;
}

// An empty name yields the folder itself: Join("EFI", "") is "EFI", while Join("EFI", "BOOT") is
// "EFI/BOOT".
QString Join(const QString& folder, const QString& name)
{
    return name.isEmpty() ? folder : folder + QLatin1Char('/') + name;
}

// Letter case of ASCII only, as FAT compares short names: Unicode folding
// would let odd characters of an image's names pass for ours.
bool SameName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        // Equal code units always match. Otherwise both must be ASCII and equal in lower case, so
        // "Boot" matches "BOOT" but "é" never matches "É".
        if (x != y && (x >= 0x80 || y >= 0x80 || QChar::toLower(x) != QChar::toLower(y)))
            return false;
    }
    return true;
}

// The entry of dir whose name equals name without letter case.
QString Child(const QString& dir, const QString& name)
{
    // Hidden and system entries count too, since FAT may mark entries so; when several differ only
    // in case, the first listed is taken.
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        if (SameName(n, name))
            return n;
    }
    return {};
}

// Makes the folders of relative below root, using any that exist in another
// letter case; hands back the path as it is on the stick.
bool EnsureFolder(const QString& root, const QString& relative, QString* onStick, QString* error)
{
    QString dir = root;
    QStringList names;
    // Each part is looked up in the folder reached so far. Example: for "efi/boot" below a root
    // holding "EFI" but no BOOT, "EFI" is reused, "boot" is made, and onStick becomes "EFI/boot".
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString name = Child(dir, part);
        if (name.isEmpty()) {
            // A missing folder is made in the letter case asked for.
            if (!QDir(dir).mkdir(part))
                return Fail(error, QStringLiteral("the folder /%1 cannot be made on the stick.")
                                       .arg(Join(names.join(QLatin1Char('/')), part)));
            name = part;
        } else {
            const QFileInfo info(Join(dir, name));
            const QString shown = Join(names.join(QLatin1Char('/')), name);
            // A link is refused so that nothing lands outside root.
            if (info.isSymLink())
                return Fail(error, QStringLiteral("/%1 on the stick is a link; nothing is "
                                                  "written through it.")
                                       .arg(shown));
            if (!info.isDir())
                return Fail(error,
                            QStringLiteral("/%1 on the stick is a file where a folder is needed.")
                                .arg(shown));
        }
        names << name;
        dir = Join(dir, name);
    }
    *onStick = names.join(QLatin1Char('/'));
    return true;
}

// Writes a whole file into a folder below root; an existing file of that name
// in any letter case is replaced.
bool WriteInto(const QString& root, const QString& folder, const QString& fileName,
               const QByteArray& bytes, QString* error)
{
    QString onStick;
    if (!EnsureFolder(root, folder, &onStick, error))
        return false;
    const QString dir = Join(root, onStick);
    // An existing name in another case is reused, so the old file is replaced instead of a second
    // entry appearing that FAT would treat as the same name.
    QString name = Child(dir, fileName);
    if (name.isEmpty()) {
        name = fileName;
    } else {
        // QSaveFile would write through a link to its target.
        const QFileInfo info(Join(dir, name));
        if (info.isSymLink() || !info.isFile())
            return Fail(error, QStringLiteral("/%1 on the stick is no plain file; it is left "
                                              "as it is.")
                                   .arg(Join(onStick, name)));
    }
    // QSaveFile writes to a work file and renames it on commit, so a failed write leaves any
    // earlier file whole.
    QSaveFile out(Join(dir, name));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return Fail(error, QStringLiteral("/%1 cannot be written on the stick: %2")
                               .arg(Join(onStick, name), out.errorString()));
    return true;
}

bool ReadWhole(const QString& path, QByteArray* bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("%1 cannot be read.").arg(path));
    *bytes = file.readAll();
    // readAll() reports no failure itself; the device error shows a read that stopped early.
    if (file.error() != QFileDevice::NoError)
        return Fail(error, QStringLiteral("%1 cannot be read.").arg(path));
    return true;
}

bool WriteTemp(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    // Flushed so an external tool reading the path sees every byte; the file closes when it leaves
    // scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return Fail(error, QStringLiteral("the work file %1 cannot be written.").arg(path));
    return true;
}

// What the image's boot catalog offers.
struct ImageBoot
{
    // Only the catalog's first x86 entry and first UEFI entry are kept; the flags tell whether one
    // was found at all.
    bool bios = false;
    quint8 biosMedia = ElTorito::NoEmulation;
    quint32 biosBlock = 0;
    // The size of the tree file at the load block when there is one, else the plan's saved byte
    // count.
    qint64 biosBytes = 0;
    QString biosFile; // the entry's file in the tree, when it is one
    bool efi = false;
    quint32 efiBlock = 0;
    qint64 efiBytes = 0;
};

bool ReadImageBoot(const QString& image, ImageBoot* boot, QString* error)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("the image %1 cannot be read.").arg(image));
    Iso9660Reader::Volume volume;
    QString why;
    // ForImage() also fills volume, the tree that AtExtent() searches below.
    const auto plan = BootPlan::ForImage(file, &volume, &why);
    if (!plan)
        return Fail(error, QStringLiteral("%1 is no ISO 9660 image (%2).").arg(image, why));
    for (const BootPlan::Step& step : plan->steps) {
        if (step.entry.platform == ElTorito::X86) {
            // Later x86 entries are skipped, as later UEFI entries are below.
            if (boot->bios)
                continue;
            boot->bios = true;
            boot->biosMedia = step.entry.mediaType;
            boot->biosBlock = step.entry.loadRba;
            const Iso9660Reader::Entry* inTree =
                step.inTree ? Iso9660Reader::AtExtent(volume, step.entry.loadRba) : nullptr;
            boot->biosBytes = inTree ? qint64(inTree->size) : step.saveBytes;
            boot->biosFile = inTree ? inTree->path : QString();
        } else if (step.entry.platform == ElTorito::Efi && !boot->efi) {
            boot->efi = true;
            boot->efiBlock = step.entry.loadRba;
            const Iso9660Reader::Entry* inTree =
                step.inTree ? Iso9660Reader::AtExtent(volume, step.entry.loadRba) : nullptr;
            boot->efiBytes = inTree ? qint64(inTree->size) : step.saveBytes;
        }
    }
    return true;
}

bool SaveEfiImage(const QString& image, const ImageBoot& boot, const QString& target,
                  QString* error)
{
    // Zero, negative and over-limit sizes are refused before anything is read.
    if (boot.efiBytes <= 0 || boot.efiBytes > kMaxEfiImageBytes)
        return Fail(error, QStringLiteral("the image's UEFI boot image has no usable size (%1 "
                                          "bytes).")
                               .arg(boot.efiBytes));
    QFile in(image);
    // The load block counts image sectors, so block 30 starts at byte 30 × ElTorito::SectorSize.
    if (!in.open(QIODevice::ReadOnly) || !in.seek(qint64(boot.efiBlock) * ElTorito::SectorSize))
        return Fail(error, QStringLiteral("the image %1 cannot be read.").arg(image));
    const QByteArray bytes = in.read(boot.efiBytes);
    // Fewer bytes than asked means the image ends first.
    if (bytes.size() != boot.efiBytes)
        return Fail(error, QStringLiteral("the image's UEFI boot image runs past the end of the "
                                          "image."));
    return WriteTemp(target, bytes, error);
}

// Copies the files of the image's UEFI FAT image onto the stick; files the
// tree already has stay as they are.
bool CopyEfiImageFiles(const QString& stick, const QString& image, const ImageBoot& boot,
                       QString* error, const StopFlag* stop)
{
    // The work folder and everything unpacked into it go away when this function returns.
    QTemporaryDir work;
    if (!work.isValid())
        return Fail(error,
                    QStringLiteral("no work folder can be made (%1).").arg(work.errorString()));
    const QString efiImage = work.filePath(QStringLiteral("efi.img"));
    const QString files = work.filePath(QStringLiteral("files"));
    if (!SaveEfiImage(image, boot, efiImage, error))
        return false;
    QString why;
    // 7-Zip's x keeps folder paths, -tfat reads the file as a FAT file system, and -y answers its
    // questions with yes.
    if (!UsbFormatter::Run(ToolPaths::Resolve(ToolPaths::SevenZip),
                           {QStringLiteral("x"), QStringLiteral("-tfat"), QStringLiteral("-y"),
                            QStringLiteral("-o") + files + QLatin1Char('/'), efiImage},
                           &why, stop))
        return Fail(error,
                    QStringLiteral("the image's UEFI boot image cannot be unpacked: %1").arg(why));

    QDirIterator it(files, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext())
        found << it.next();
    // A folder's path is a prefix of its contents' paths, so it sorts first: "EFI" before
    // "EFI/BOOT" before "EFI/BOOT/BOOTX64.EFI".
    std::sort(found.begin(), found.end()); // folders before their contents
    for (const QString& path : std::as_const(found)) {
        const QFileInfo info(path);
        const QString relative = QDir(files).relativeFilePath(path);
        // One unsuitable name or link stops the copy; nothing after it is written.
        if (!StickBootFiles::IsSafeRelativePath(relative) || info.isSymLink())
            return Fail(error, QStringLiteral("the image's UEFI boot image holds \"%1\", which "
                                              "cannot go onto the stick.")
                                   .arg(relative));
        QString onStick;
        if (info.isDir()) {
            if (!EnsureFolder(stick, relative, &onStick, error))
                return false;
            continue;
        }
        if (!info.isFile())
            return Fail(error, QStringLiteral("the image's UEFI boot image holds \"%1\", which is "
                                              "no plain file.")
                                   .arg(relative));
        // A file the stick already has, in any letter case, wins over the UEFI image's copy.
        if (!StickBootFiles::FindPath(stick, relative).isEmpty())
            continue;
        QByteArray bytes;
        if (!ReadWhole(path, &bytes, error) ||
            !WriteInto(stick, relative.section(QLatin1Char('/'), 0, -2), info.fileName(), bytes,
                       error))
            return false;
    }
    return true;
}

QString PlatformFolder(const QString& platform)
{
    return kGrubLib + QLatin1Char('/') + platform;
}

bool HasPlatform(const QString& platform, const QString& package, QString* error)
{
    // The platform's kernel.img is taken as the sign that its GRUB files are installed.
    if (QFileInfo(PlatformFolder(platform) + QStringLiteral("/kernel.img")).isFile())
        return true;
    return Fail(
        error, QStringLiteral("GRUB for %1 is not installed (package %2).").arg(platform, package));
}

// The mark file by which GRUB finds this very stick among the machine's
// disks; its name is new for every stick, so no other disk has it.
bool PlaceMark(const QString& stick, QString* grubFolder, QString* mark, QString* error)
{
    if (!EnsureFolder(stick, StickBootFiles::GrubFolder(), grubFolder, error))
        return false;
    // Id128 writes the UUID as 32 hex digits without braces or dashes.
    const QString name = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".id");
    if (!WriteInto(stick, *grubFolder, name, "Lets GRUB find this stick.\n", error))
        return false;
    *mark = QLatin1Char('/') + Join(*grubFolder, name);
    return true;
}

// A standalone image carries all of the system's modules in its memory disk,
// so the image's own GRUB modules (of another version) are never loaded; its
// prefix stays there while root becomes the stick.
bool PlaceGrubEfi(const QString& stick, const QString& mark, const QString& grubConfig,
                  QString* error, const StopFlag* stop)
{
    if (!HasPlatform(QStringLiteral("x86_64-efi"), QStringLiteral("grub-efi-amd64-bin"), error))
        return false;
    QTemporaryDir work;
    if (!work.isValid())
        return Fail(error,
                    QStringLiteral("no work folder can be made (%1).").arg(work.errorString()));
    const QString config = work.filePath(QStringLiteral("grub.cfg"));
    const QString loader = work.filePath(QStringLiteral("loader.efi"));
    // The embedded configuration loads the partition and file system modules, sets root to
    // whichever disk holds the mark, and hands over to the image's own GRUB configuration there,
    // or says the stick was not found.
    const QByteArray text = QStringLiteral("insmod part_msdos\ninsmod part_gpt\ninsmod fat\n"
                                           "insmod exfat\ninsmod ntfs\n"
                                           "if search --no-floppy --set=root --file %1; then\n"
                                           "  configfile /%2\n"
                                           "else\n"
                                           "  echo \"The stick with %1 was not found.\"\n"
                                           "fi\n")
                                .arg(mark, grubConfig)
                                .toUtf8();
    if (!WriteTemp(config, text, error))
        return false;
    QStringList arguments{QStringLiteral("-O"),
                          QStringLiteral("x86_64-efi"),
                          QStringLiteral("--compress=xz"),
                          QStringLiteral("--locales="),
                          QStringLiteral("--themes="),
                          QStringLiteral("-o"),
                          loader};
    // The Unicode font goes in only when the system has it; an empty list embeds none.
    arguments << (QFileInfo(kGrubFont).isFile() ? QStringLiteral("--fonts=unicode")
                                                : QStringLiteral("--fonts="));
    // The configuration is placed in the memory disk at boot/grub/grub.cfg, where the standalone
    // image reads it on start.
    arguments << QStringLiteral("boot/grub/grub.cfg=") + config;
    QString why;
    if (!UsbFormatter::Run(QStringLiteral("grub-mkstandalone"), arguments, &why, stop))
        return Fail(error, QStringLiteral("the UEFI loader cannot be made: %1").arg(why));
    QByteArray bytes;
    // The loader lands at EFI/BOOT/BOOTX64.EFI, reusing either folder already present in another
    // letter case.
    return ReadWhole(loader, &bytes, error) &&
           WriteInto(stick, QFileInfo(kEfiLoader).path(), QFileInfo(kEfiLoader).fileName(), bytes,
                     error);
}

// A BIOS core image must stay below 480 KiB, too small for a memory disk with
// every module, so the core holds what finds the stick and the system's
// modules go beside it into the GRUB folder, its prefix. syslinux starts the
// core as a Linux kernel through GRUB's lnxboot header.
bool PlaceGrubBios(const QString& stick, const QString& grubFolder, const QString& mark,
                   const QString& grubConfig, QByteArray* syslinuxConfig, QString* error,
                   const StopFlag* stop)
{
    if (!HasPlatform(QStringLiteral("i386-pc"), QStringLiteral("grub-pc-bin"), error))
        return false;
    const QString modules = PlatformFolder(QStringLiteral("i386-pc"));
    QTemporaryDir work;
    if (!work.isValid())
        return Fail(error,
                    QStringLiteral("no work folder can be made (%1).").arg(work.errorString()));
    const QString embedded = work.filePath(QStringLiteral("embedded.cfg"));
    const QString core = work.filePath(QStringLiteral("core.img"));
    // GrubFolder() in the stick's spelling, with a leading slash, as GRUB expects a prefix.
    const QString prefix = QLatin1Char('/') + grubFolder;
    const QByteArray text = QStringLiteral("search --no-floppy --set=root --file %1\n"
                                           "set prefix=($root)%2\n")
                                .arg(mark, prefix)
                                .toUtf8();
    if (!WriteTemp(embedded, text, error))
        return false;
    QString why;
    // Only the modules needed to read the stick and find the mark go into the core; everything
    // else loads from the prefix.
    if (!UsbFormatter::Run(QStringLiteral("grub-mkimage"),
                           {QStringLiteral("-O"), QStringLiteral("i386-pc"), QStringLiteral("-o"),
                            core, QStringLiteral("-c"), embedded, QStringLiteral("-p"), prefix,
                            QStringLiteral("biosdisk"), QStringLiteral("part_msdos"),
                            QStringLiteral("part_gpt"), QStringLiteral("fat"),
                            QStringLiteral("search")},
                           &why, stop))
        return Fail(error, QStringLiteral("the BIOS loader cannot be made: %1").arg(why));
    QByteArray header;
    QByteArray image;
    if (!ReadWhole(modules + QStringLiteral("/lnxboot.img"), &header, error) ||
        !ReadWhole(core, &image, error) ||
        !WriteInto(stick, grubFolder, QStringLiteral("grub.lnx"), header + image, error))
        return false;

    // The modules and their .lst indexes go into the platform-named folder under the prefix, where
    // GRUB loads modules from.
    const QString platformFolder = Join(grubFolder, QStringLiteral("i386-pc"));
    const QStringList names =
        QDir(modules).entryList({QStringLiteral("*.mod"), QStringLiteral("*.lst")}, QDir::Files);
    for (const QString& name : names) {
        QByteArray bytes;
        if (!ReadWhole(Join(modules, name), &bytes, error) ||
            !WriteInto(stick, platformFolder, name, bytes, error))
            return false;
    }
    if (QFileInfo(kGrubFont).isFile()) {
        QByteArray font;
        if (!ReadWhole(kGrubFont, &font, error) ||
            !WriteInto(stick, Join(grubFolder, QStringLiteral("fonts")),
                       QFileInfo(kGrubFont).fileName(), font, error))
            return false;
    }
    // The GRUB folder's own grub.cfg only hands over to the image's configuration; syslinux is
    // then told to start grub.lnx from the prefix.
    if (!WriteInto(stick, grubFolder, QStringLiteral("grub.cfg"),
                   QStringLiteral("configfile /%1\n").arg(grubConfig).toUtf8(), error))
        return false;
    *syslinuxConfig =
        QStringLiteral("DEFAULT grub\nLABEL grub\n  LINUX %1/grub.lnx\n").arg(prefix).toUtf8();
    return true;
}

// memdisk emulates the BIOS entry's diskette or hard disk from a copy saved
// on the stick, as the disc's El Torito emulation did.
bool PlaceMemdisk(const QString& stick, const QString& image, const ImageBoot& boot,
                  QByteArray* syslinuxConfig, QString* error)
{
    // Zero, negative or over-limit sizes are refused before memdisk or the image is read.
    if (boot.biosBytes <= 0 || boot.biosBytes > kMaxBiosImageBytes)
        return Fail(error, QStringLiteral("the image's BIOS boot image has no usable size (%1 "
                                          "bytes).")
                               .arg(boot.biosBytes));
    QByteArray memdisk;
    // The read's own message is replaced by one that names the package.
    if (!ReadWhole(StickBootFiles::MemdiskFile(), &memdisk, error))
        return Fail(error, QStringLiteral("%1 cannot be read (package syslinux-common).")
                               .arg(StickBootFiles::MemdiskFile()));
    QFile in(image);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(qint64(boot.biosBlock) * ElTorito::SectorSize))
        return Fail(error, QStringLiteral("the image %1 cannot be read.").arg(image));
    // Fewer bytes than asked means the image ends first.
    const QByteArray disk = in.read(boot.biosBytes);
    if (disk.size() != boot.biosBytes)
        return Fail(error, QStringLiteral("the image's BIOS boot image runs past the end of the "
                                          "image."));
    QString folder;
    if (!EnsureFolder(stick, StickBootFiles::GrubFolder(), &folder, error) ||
        !WriteInto(stick, folder, QStringLiteral("memdisk"), memdisk, error) ||
        !WriteInto(stick, folder, kBiosImage, disk, error))
        return false;
    // Any emulation other than a hard disk is passed to memdisk as a diskette.
    const bool hardDisk = boot.biosMedia == ElTorito::HardDisk;
    *syslinuxConfig = QStringLiteral("DEFAULT image\nLABEL image\n  LINUX /%1/memdisk\n"
                                     "  INITRD /%1/%2\n  APPEND %3\n")
                          .arg(folder, kBiosImage,
                               hardDisk ? QStringLiteral("harddisk") : QStringLiteral("floppy"))
                          .toUtf8();
    return true;
}

} // namespace

QString StickBootFiles::GrubFolder()
{
    return QStringLiteral("boot/orvane");
}

QString StickBootFiles::MemdiskFile()
{
    return kMemdisk;
}

// Decides from the image's relative file paths alone, writing nothing, which way Complete() will
// start the image from a BIOS. Precedence: an isolinux configuration, then boot/grub/grub.cfg,
// then an emulated image of usable size; otherwise NotCarried with a reason. Example: paths
// holding both an isolinux configuration and boot/grub/grub.cfg give Isolinux.
bool StickBootFiles::PlanBios(const QStringList& paths, const QString& image,
                              const QString& fileSystem, BiosStart* start, QString* error)
{
    QString ignored;
    // A null error pointer is allowed; messages then go to a local.
    if (!error)
        error = &ignored;
    ImageBoot boot;
    if (!ReadImageBoot(image, &boot, error))
        return false;
    *start = BiosStart();
    // Without an x86 catalog entry, the default BiosStart is returned, since there is nothing to
    // carry.
    if (!boot.bios)
        return true;
    start->kind = BiosStart::NotCarried;
    // Any file system but FAT32 and FAT leaves kind NotCarried with this reason.
    if (fileSystem != QLatin1String("FAT32") && fileSystem != QLatin1String("FAT")) {
        start->reason = QStringLiteral("syslinux, which starts it there, needs FAT32 or FAT");
        return true;
    }
    bool grub = false;
    for (const QString& path : paths)
        grub = grub || SameName(path, kGrubConfig);
    if (!BootSector::IsolinuxConfig(paths).isEmpty())
        start->kind = BiosStart::Isolinux;
    else if (grub)
        start->kind = BiosStart::Grub;
    else if (boot.biosMedia != ElTorito::NoEmulation && boot.biosBytes > 0 &&
             boot.biosBytes <= kMaxBiosImageBytes)
        start->kind = BiosStart::Memdisk;
    else if (boot.biosMedia != ElTorito::NoEmulation)
        start->reason = QStringLiteral("its BIOS boot image has no usable size");
    else
        start->reason = boot.biosFile.isEmpty()
                            ? QStringLiteral("it starts through a boot program that needs the disc")
                            : QStringLiteral("it starts through the disc's boot program \"%1\", "
                                             "which needs the disc")
                                  .arg(boot.biosFile);
    return true;
}

// Follows relative below folder one part at a time, matching without ASCII case. Returns the path
// in the stick's spelling, or empty when a part is missing or a folder on the way is a link or a
// file; an empty relative also gives empty. The last part may be a file or a folder. Example:
// "efi/boot/bootx64.efi" on a stick holding EFI/BOOT/BOOTX64.EFI gives "EFI/BOOT/BOOTX64.EFI".
QString StickBootFiles::FindPath(const QString& folder, const QString& relative)
{
    QString dir = folder;
    QStringList names;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QString name = Child(dir, parts[i]);
        if (name.isEmpty())
            return {};
        dir = Join(dir, name);
        if (i + 1 < parts.size()) {
            const QFileInfo info(dir);
            if (info.isSymLink() || !info.isDir())
                return {};
        }
        names << name;
    }
    return names.join(QLatin1Char('/'));
}

// Splitting on every slash keeps empty parts, so "a//b" and a trailing slash fail. Control
// characters, DEL and characters FAT names cannot hold fail too, and 255 characters is the longest
// FAT long name.
bool StickBootFiles::IsSafeRelativePath(const QString& relative)
{
    static const QString kNotOnFat = QStringLiteral("\"*:<>?\\|");
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.size() > 255)
            return false;
        for (const QChar c : part) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || kNotOnFat.contains(c))
                return false;
        }
    }
    return true;
}

// Writes the boot files into the mounted stick folder. With biosBoot, a syslinux.cfg is left in
// BootSector::SyslinuxFolder() whenever a configuration was made; without it, only UEFI files are
// added.
bool StickBootFiles::Complete(const QString& stickFolder, const QString& image, bool biosBoot,
                              QString* error, const StopFlag* stop)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const QFileInfo root(stickFolder);
    if (!root.isDir())
        return Fail(error, QStringLiteral("the stick folder %1 does not exist.").arg(stickFolder));
    // Later lookups and writes all start from this absolute, cleaned path.
    const QString stick = QDir::cleanPath(root.absoluteFilePath());

    ImageBoot boot;
    if (!ReadImageBoot(image, &boot, error))
        return false;

    QStringList isolinuxFound;
    // Each candidate is looked up in the stick's spelling, then IsolinuxConfig() picks among those
    // present.
    const QStringList isolinuxNames = BootSector::IsolinuxConfigNames();
    for (const QString& name : isolinuxNames) {
        const QString found = FindPath(stick, name);
        if (!found.isEmpty())
            isolinuxFound << found;
    }
    const QString isolinux = BootSector::IsolinuxConfig(isolinuxFound);
    const QString grubConfig = FindPath(stick, kGrubConfig);
    // UEFI work is done only when the image has a UEFI entry and the stick lacks the
    // removable-media loader.
    const bool needEfi = boot.efi && FindPath(stick, kEfiLoader).isEmpty();
    const bool grubEfi = needEfi && !grubConfig.isEmpty();
    // The BIOS way follows PlanBios()'s order: isolinux first, then GRUB, then memdisk for an
    // emulated entry. Example: a stick with boot/grub/grub.cfg, no isolinux configuration and no
    // UEFI loader, from an image with both entries, gets grubEfi and grubBios.
    const bool grubBios = biosBoot && isolinux.isEmpty() && !grubConfig.isEmpty() && boot.bios;
    const bool memdisk = biosBoot && isolinux.isEmpty() && grubConfig.isEmpty() && boot.bios &&
                         boot.biosMedia != ElTorito::NoEmulation;

    // Without a GRUB configuration, the UEFI files come from the image's own UEFI image.
    if (needEfi && !grubEfi && !CopyEfiImageFiles(stick, image, boot, error, stop))
        return false;

    // Starts as the chain to the image's isolinux; the GRUB and memdisk steps overwrite it.
    QByteArray syslinuxConfig = biosBoot ? BootSector::ChainConfig(isolinux) : QByteArray();
    if (grubEfi || grubBios) {
        QString grubFolder;
        QString mark;
        // One mark file serves both GRUB loaders.
        if (!PlaceMark(stick, &grubFolder, &mark, error))
            return false;
        if (grubEfi && !PlaceGrubEfi(stick, mark, grubConfig, error, stop))
            return false;
        if (grubBios &&
            !PlaceGrubBios(stick, grubFolder, mark, grubConfig, &syslinuxConfig, error, stop))
            return false;
    }
    if (memdisk && !PlaceMemdisk(stick, image, boot, &syslinuxConfig, error))
        return false;
    if (!biosBoot)
        return true;
    // syslinux is installed into its own folder after the unmount; the folder
    // must be there, and its configuration replaces none of the image's.
    QString syslinuxFolder;
    // The folder is made even when no configuration is written, since syslinux is installed into
    // it.
    if (!EnsureFolder(stick, BootSector::SyslinuxFolder(), &syslinuxFolder, error))
        return false;
    // An empty configuration writes nothing.
    if (!syslinuxConfig.isEmpty())
        return WriteInto(stick, syslinuxFolder, kSyslinuxConfig, syslinuxConfig, error);
    return true;
}
