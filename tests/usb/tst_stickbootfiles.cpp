/*
 * Tests how StickBootFiles completes a folder unpacked from an ISO image with boot files, and how
 * it plans the BIOS start. initTestCase builds fixture images: isolinux, GRUB hybrid, diskette
 * emulation, syslinux-named files at the root, a disc with its own boot program, a disc with no
 * boot catalog, and two UEFI-image discs from EfiImage. Each test unpacks a fresh numbered stick
 * folder through Unpack, runs Complete or PlanBios, and checks which paths exist, what they hold,
 * and that nothing outside the stick changes. cleanup clears the tool overrides that refuses sets
 * after every test function. IsSafeRelativePath and FindPath are checked on small tables of paths.
 */
#include "platform/BootSector.h"
#include "platform/StickBootFiles.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/runtime/TmpfsMount.h"
#include "tests/support/BootFixtures.h"
#include "tests/usb/UsbImages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

// Creates the parent folders first. It returns false if the file cannot be opened or fewer bytes
// than given are written.
bool WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A missing or unreadable file reads as an empty array, the same as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are included so a listing compares exactly, stray files included.
QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// An image that boots on UEFI through a FAT image of its own and has no GRUB:
// the FAT image holds a loader and a note, the tree a note of its own. With
// treeLoader the tree also has the loader (in lower case) and a GRUB config.
QString EfiImage(const QString& folder, bool treeLoader, QString* error)
{
    // Each variant gets its own root, so both images can be built in the same fixtures folder.
    const QString root = folder + (treeLoader ? "/tree-loader-root" : "/efi-root");
    const QString fat = root + "/efi.img";
    QDir().mkpath(root);
    // loader.efi and notes.txt go beside the root, not into it. They reach the disc only inside
    // efi.img, while the tree gets its own notes.txt with other text.
    if (!WriteText(folder + "/loader.efi", "MZ loader from the UEFI boot image") ||
        !WriteText(folder + "/notes.txt", "notes from the UEFI boot image") ||
        !WriteText(root + "/efi/boot/notes.txt", "notes from the tree") ||
        !WriteText(root + "/docs/readme.txt", "an image with a UEFI boot image\n")) {
        *error = "cannot write the image's files";
        return {};
    }
    if (treeLoader && (!WriteText(root + "/efi/boot/bootx64.efi", "MZ loader of the tree") ||
                       !WriteText(root + "/boot/grub/grub.cfg", "echo tree\n"))) {
        *error = "cannot write the tree's loader";
        return {};
    }
    // efi.img lies inside the root, so genisoimage takes it into the disc and -e can name it
    // relative to the root.
    const QString iso = folder + (treeLoader ? "/tree-loader.iso" : "/efi.iso");
    // The FAT image is 1440 blocks of 1 KiB. Its files get upper-case names under EFI/BOOT.
    // genisoimage makes efi.img the disc's no-emulation boot entry, with boot.cat as the catalog.
    // Any failure leaves its message in error and returns an empty path.
    if (!BootFixtures::Run("mkfs.fat", {"-C", fat, "1440"}, error) ||
        !BootFixtures::Run("mmd", {"-i", fat, "::/EFI", "::/EFI/BOOT"}, error) ||
        !BootFixtures::Run("mcopy", {"-i", fat, folder + "/loader.efi", "::/EFI/BOOT/BOOTX64.EFI"},
                           error) ||
        !BootFixtures::Run("mcopy", {"-i", fat, folder + "/notes.txt", "::/EFI/BOOT/NOTES.TXT"},
                           error) ||
        !BootFixtures::Run("genisoimage",
                           {"-quiet", "-V", "ORVANE_EFI", "-R", "-J", "-c", "boot.cat", "-e",
                            "efi.img", "-no-emul-boot", "-o", iso, root},
                           error))
        return {};
    return iso;
}

} // namespace

class TstStickBootFiles final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void complete_data();
    void complete();
    void keepsTheTreesLoader();
    void keepsTheImagesLoaderFiles();
    void planBios_data();
    void planBios();
    void copiesTheUefiImageFiles();
    void refuses_data();
    void refuses();
    void safeRelativePath_data();
    void safeRelativePath();
    void findPath_data();
    void findPath();

private:
    // The image unpacked by 7-Zip into a new stick folder, as the write does.
    QString Unpack(const QString& iso);

    QTemporaryDir m_dir;
    // Maps the row names used by the data tables, such as "grub" or "tree loader", to the fixture
    // ISO paths.
    QHash<QString, QString> m_images;
    // Counts unpacked sticks so each Unpack gets a new folder: the first is stick1.
    int m_sticks = 0;
};

void TstStickBootFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const BootFixtures::Fixture isolinux = BootFixtures::Isolinux(m_dir.filePath("fixtures"));
    QVERIFY2(!isolinux.iso.isEmpty(), qPrintable(isolinux.error));
    const BootFixtures::Fixture grub = BootFixtures::GrubHybrid(m_dir.filePath("fixtures"));
    QVERIFY2(!grub.iso.isEmpty(), qPrintable(grub.error));
    const BootFixtures::Fixture floppy = BootFixtures::Floppy(m_dir.filePath("fixtures"));
    QVERIFY2(!floppy.iso.isEmpty(), qPrintable(floppy.error));
    QString error;
    const QString loaderFiles = UsbImages::LoaderFilesAtRoot(m_dir.filePath("fixtures"), &error);
    QVERIFY2(!loaderFiles.isEmpty(), qPrintable(error));
    // A disc that starts through a boot program of its own, no isolinux, no GRUB.
    const QString program = m_dir.filePath("fixtures/program-root");
    // The boot program is 2048 bytes of 'E', and -boot-load-size 4 loads four 512-byte sectors,
    // which is all of it.
    QVERIFY(WriteText(program + "/boot/etfsboot.com", QByteArray(2048, 'E')));
    QVERIFY(WriteText(program + "/setup.exe", "MZ"));
    QVERIFY(BootFixtures::Run("genisoimage",
                              {"-quiet", "-J", "-b", "boot/etfsboot.com", "-no-emul-boot",
                               "-boot-load-size", "4", "-o", m_dir.filePath("fixtures/program.iso"),
                               program},
                              &error));
    const QString plain = m_dir.filePath("fixtures/plain-root");
    QVERIFY(WriteText(plain + "/readme.txt", "no boot"));
    // Without -b this disc has no boot catalog, which PlanBios reports as no BIOS start at all.
    QVERIFY(BootFixtures::Run("genisoimage",
                              {"-quiet", "-J", "-o", m_dir.filePath("fixtures/plain.iso"), plain},
                              &error));
    const QString efi = EfiImage(m_dir.filePath("fixtures"), false, &error);
    QVERIFY2(!efi.isEmpty(), qPrintable(error));
    const QString treeLoader = EfiImage(m_dir.filePath("fixtures"), true, &error);
    QVERIFY2(!treeLoader.isEmpty(), qPrintable(error));
    m_images = {{"isolinux", isolinux.iso},
                {"grub", grub.iso},
                {"efi", efi},
                {"tree loader", treeLoader},
                {"floppy", floppy.iso},
                {"loader files", loaderFiles},
                {"boot program", m_dir.filePath("fixtures/program.iso")},
                {"plain", m_dir.filePath("fixtures/plain.iso")}};
}

void TstStickBootFiles::cleanup()
{
    // Overrides are global, so a broken 7-Zip set by one refuses row would otherwise break every
    // later unpack.
    ToolPaths::ClearOverrides();
}

QString TstStickBootFiles::Unpack(const QString& iso)
{
    const QString stick = m_dir.filePath(QStringLiteral("stick%1").arg(++m_sticks));
    QString error;
    // On failure the error is only logged and an empty path returned; every caller verifies it is
    // not empty.
    if (!BootFixtures::Run(ToolPaths::Resolve(ToolPaths::SevenZip),
                           {"x", "-y", "-x![BOOT]", "-o" + stick + "/", iso}, &error)) {
        qWarning() << error;
        return {};
    }
    return stick;
}

void TstStickBootFiles::complete_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("mbr");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QByteArray>("syslinux"); // part of syslinux.cfg; empty: none is written

    const QString grub = StickBootFiles::GrubFolder();
    const QString syslinux = BootSector::SyslinuxFolder();
    // isolinux with MBR gets only the syslinux folder, whose config chains to the image's own
    // isolinux.cfg; no EFI folder and no GRUB or memdisk files are added.
    QTest::newRow("isolinux, MBR: chained to its menu")
        << "isolinux" << true << QStringList{syslinux}
        << QStringList{"EFI", grub + "/grub.lnx", grub + "/memdisk"}
        << BootSector::ChainConfig(QStringLiteral("/isolinux/isolinux.cfg"));
    // With GPT there is no BIOS start, and the image has no UEFI loader, so nothing at all is
    // added.
    QTest::newRow("isolinux, GPT: nothing")
        << "isolinux" << false << QStringList{} << QStringList{"EFI", grub} << QByteArray();
    // GRUB with MBR gets the UEFI loader, a BIOS GRUB image with its i386-pc modules and a config,
    // and a syslinux config that loads grub.lnx with LINUX.
    QTest::newRow("GRUB, MBR: GRUB loaders for UEFI and BIOS")
        << "grub" << true
        << QStringList{"EFI/BOOT/BOOTX64.EFI", grub + "/grub.lnx", grub + "/i386-pc/normal.mod",
                       grub + "/grub.cfg", syslinux}
        << QStringList{} << ("LINUX /" + grub + "/grub.lnx").toUtf8();
    // On GPT the BIOS side is dropped entirely: no syslinux folder, no grub.lnx, no modules.
    QTest::newRow("GRUB, GPT: the UEFI loader only")
        << "grub" << false << QStringList{"EFI/BOOT/BOOTX64.EFI"}
        << QStringList{syslinux, grub + "/grub.lnx", grub + "/i386-pc"} << QByteArray();
    // The syslinux folder is made, but the empty syslinux column means no syslinux.cfg may be
    // written, as nothing can be started from BIOS.
    QTest::newRow("UEFI boot image, MBR: its files, no BIOS menu")
        << "efi" << true << QStringList{"EFI/BOOT/BOOTX64.EFI", syslinux}
        << QStringList{grub + "/grub.lnx"} << QByteArray();
    // The diskette is started by memdisk: syslinux loads memdisk with the diskette as initrd and
    // the floppy option.
    QTest::newRow("diskette emulation, MBR: memdisk with the diskette")
        << "floppy" << true << QStringList{grub + "/memdisk", grub + "/bios.img", syslinux}
        << QStringList{"EFI", grub + "/grub.lnx"}
        << ("LINUX /" + grub + "/memdisk\n  INITRD /" + grub + "/bios.img\n  APPEND floppy")
               .toUtf8();
    QTest::newRow("diskette emulation, GPT: nothing")
        << "floppy" << false << QStringList{} << QStringList{grub, "EFI"} << QByteArray();
}

void TstStickBootFiles::complete()
{
    QFETCH(QString, image);
    QFETCH(bool, mbr);
    QFETCH(QStringList, added);
    QFETCH(QStringList, absent);
    QFETCH(QByteArray, syslinux);
    // An unknown image key gives an empty path here, which Unpack fails on.
    const QString stick = Unpack(m_images.value(image));
    QVERIFY(!stick.isEmpty());
    QString error;
    QVERIFY2(StickBootFiles::Complete(stick, m_images.value(image), mbr, &error),
             qPrintable(error));
    // FindPath gives the path as spelled on the stick, or empty when it is absent, ignoring ASCII
    // letter case.
    for (const QString& path : std::as_const(added))
        QVERIFY2(!StickBootFiles::FindPath(stick, path).isEmpty(), qPrintable(path));
    for (const QString& path : std::as_const(absent))
        QVERIFY2(StickBootFiles::FindPath(stick, path).isEmpty(), qPrintable(path));
    const QString configFile = stick + "/" + BootSector::SyslinuxFolder() + "/syslinux.cfg";
    const QByteArray config = ReadAll(configFile);
    // Without an expected fragment the config must not exist; either way the config text is the
    // failure message.
    if (syslinux.isEmpty())
        QVERIFY2(!QFileInfo::exists(configFile), config.constData());
    else
        QVERIFY2(config.contains(syslinux), config.constData());
    // Complete must never write a syslinux.cfg at the stick root, where an image's own file of
    // that name would be.
    QVERIFY(!QFileInfo::exists(stick + "/syslinux.cfg"));
    // Whatever UEFI loader the stick ends up with, in any case, must begin with the "MZ" of an
    // executable, as the fixtures' loaders do.
    if (!StickBootFiles::FindPath(stick, "EFI/BOOT/BOOTX64.EFI").isEmpty())
        QVERIFY(ReadAll(stick + "/" + StickBootFiles::FindPath(stick, "EFI/BOOT/BOOTX64.EFI"))
                    .startsWith("MZ"));
    // GRUB finds the stick by a mark of its own.
    if (image == QLatin1String("grub"))
        QCOMPARE(QDir(stick + "/" + StickBootFiles::GrubFolder())
                     .entryList({"*.id"}, QDir::Files)
                     .size(),
                 1);
    // memdisk gets the diskette as the disc carried it.
    if (image == QLatin1String("floppy") && mbr) {
        // bios.img must equal the floppy.img that unpacking left at the stick root.
        QCOMPARE(ReadAll(stick + "/" + StickBootFiles::GrubFolder() + "/bios.img"),
                 ReadAll(stick + "/floppy.img"));
        // memdisk is copied byte for byte from the file MemdiskFile names.
        QCOMPARE(ReadAll(stick + "/" + StickBootFiles::GrubFolder() + "/memdisk"),
                 ReadAll(StickBootFiles::MemdiskFile()));
    }
}

// A tree with its own loader (in lower case, as some images name it) keeps it,
// and gets no second one beside it.
void TstStickBootFiles::keepsTheTreesLoader()
{
    const QString stick = Unpack(m_images.value("tree loader"));
    QVERIFY(!stick.isEmpty());
    // The listing taken before Complete shows at the end that nothing in efi/boot was added,
    // removed or renamed.
    const QStringList before = Listing(stick + "/efi/boot");
    QString error;
    QVERIFY2(StickBootFiles::Complete(stick, m_images.value("tree loader"), true, &error),
             qPrintable(error));
    QCOMPARE(Listing(stick + "/efi/boot"), before);
    QCOMPARE(ReadAll(stick + "/efi/boot/bootx64.efi"), QByteArray("MZ loader of the tree"));
    // On a case-sensitive host an upper-case EFI beside efi would be a second folder, which FAT
    // could not hold.
    QVERIFY(!QFileInfo::exists(stick + "/EFI"));
    // Even with mbr true, no BIOS GRUB image is built for this image.
    QVERIFY(StickBootFiles::FindPath(stick, StickBootFiles::GrubFolder() + "/grub.lnx").isEmpty());
}

// The image's files named as syslinux's own stay the image's: syslinux goes
// into a folder of its own.
void TstStickBootFiles::keepsTheImagesLoaderFiles()
{
    const QString stick = Unpack(m_images.value("loader files"));
    QVERIFY(!stick.isEmpty());
    QString error;
    QVERIFY2(StickBootFiles::Complete(stick, m_images.value("loader files"), true, &error),
             qPrintable(error));
    // The image's ldlinux.sys, ldlinux.c32 and syslinux.cfg at the root keep their own contents.
    QCOMPARE(ReadAll(stick + "/ldlinux.sys"), QByteArray("the image's own ldlinux.sys\n"));
    QCOMPARE(ReadAll(stick + "/ldlinux.c32"), QByteArray("the image's own ldlinux.c32\n"));
    QCOMPARE(ReadAll(stick + "/syslinux.cfg"), QByteArray("DEFAULT image\n"));
    QVERIFY(QFileInfo(stick + "/" + BootSector::SyslinuxFolder()).isDir());
}

void TstStickBootFiles::planBios_data()
{
    using Start = StickBootFiles::BiosStart;
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    // The reason column stays empty whenever the BIOS start can be carried or there is none.
    QTest::newRow("isolinux") << "isolinux"
                              << "FAT32" << int(Start::Isolinux) << "";
    // GRUB's BIOS start works on plain FAT as well as FAT32.
    QTest::newRow("GRUB") << "grub"
                          << "FAT" << int(Start::Grub) << "";
    QTest::newRow("diskette emulation") << "floppy"
                                        << "FAT32" << int(Start::Memdisk) << "";
    // On NTFS or exFAT a syslinux-based start is not carried, with the file-system rule as the
    // reason.
    QTest::newRow("isolinux on NTFS") << "isolinux"
                                      << "NTFS" << int(Start::NotCarried)
                                      << "syslinux, which starts it there, needs FAT32 or FAT";
    QTest::newRow("diskette emulation on exFAT") << "floppy"
                                                 << "exFAT" << int(Start::NotCarried)
                                                 << "syslinux, which starts it there, needs "
                                                    "FAT32 or FAT";
    // A disc that starts through its own boot program cannot be carried on any file system, and
    // the reason names that program's path.
    QTest::newRow("a boot program of the disc")
        << "boot program"
        << "FAT32" << int(Start::NotCarried)
        << "it starts through the disc's boot program \"boot/etfsboot.com\", which needs the "
           "disc";
    QTest::newRow("UEFI only") << "efi"
                               << "FAT32" << int(Start::None) << "";
    // A disc with no boot catalog has no BIOS start, whatever the file system.
    QTest::newRow("no boot catalog") << "plain"
                                     << "NTFS" << int(Start::None) << "";
}

void TstStickBootFiles::planBios()
{
    QFETCH(QString, image);
    QFETCH(QString, fileSystem);
    // The paths as 7-Zip lists them: the unpacked tree.
    const QString stick = Unpack(m_images.value(image));
    QVERIFY(!stick.isEmpty());
    QStringList paths;
    // Folders and hidden entries are listed too, each relative to the stick with / separators.
    QDirIterator it(stick, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(stick).relativeFilePath(it.next());
    StickBootFiles::BiosStart start;
    QString error;
    // PlanBios is given the list of paths rather than the folder; it must succeed for every row,
    // and the kind or reason carries the verdict.
    QVERIFY2(StickBootFiles::PlanBios(paths, m_images.value(image), fileSystem, &start, &error),
             qPrintable(error));
    // The kind is compared as an int, as the data column stores it.
    QTEST(int(start.kind), "kind");
    QTEST(start.reason, "reason");
}

// The UEFI image's files go into the tree's folders of any letter case; a
// file the tree has already stays the tree's.
void TstStickBootFiles::copiesTheUefiImageFiles()
{
    const QString stick = Unpack(m_images.value("efi"));
    QVERIFY(!stick.isEmpty());
    QString error;
    QVERIFY2(StickBootFiles::Complete(stick, m_images.value("efi"), false, &error),
             qPrintable(error));
    // Among the root's names containing "efi" there are only the tree's efi folder and efi.img, so
    // no upper-case EFI folder was made beside efi.
    QCOMPARE(Listing(stick).filter("efi", Qt::CaseInsensitive), QStringList({"efi", "efi.img"}));
    // The loader comes from the UEFI image, as the tree had none.
    QCOMPARE(ReadAll(stick + "/" + StickBootFiles::FindPath(stick, "efi/boot/bootx64.efi")),
             QByteArray("MZ loader from the UEFI boot image"));
    // efi/boot holds the tree's notes and the copied loader, nothing more.
    QCOMPARE(Listing(stick + "/efi/boot").size(), 2);
    // The image's NOTES.TXT does not replace the tree's notes.txt of the same name in another
    // case.
    QCOMPARE(ReadAll(stick + "/efi/boot/notes.txt"), QByteArray("notes from the tree"));
}

void TstStickBootFiles::refuses_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no stick folder") << "isolinux"
                                     << "no folder"
                                     << "does not exist";
    QTest::newRow("no image") << "isolinux"
                              << "no image"
                              << "is no ISO 9660 image";
    // A file named efi in lower case blocks the EFI folder, and the reason names it as spelled.
    QTest::newRow("a file where EFI must be a folder")
        << "grub"
        << "file efi"
        << "/efi on the stick is a file where a folder is needed";
    QTest::newRow("EFI is a link out of the stick") << "grub"
                                                    << "link EFI"
                                                    << "/EFI on the stick is a link";
    QTest::newRow("syslinux.cfg is a link out of the stick")
        << "isolinux"
        << "link syslinux.cfg"
        << "/" + BootSector::SyslinuxFolder() + "/syslinux.cfg on the stick is no plain file";
    QTest::newRow("7-Zip cannot read the UEFI image") << "efi"
                                                      << "broken 7-Zip"
                                                      << "UEFI boot image cannot be unpacked";
    QTest::newRow("GRUB's UEFI image tool fails") << "grub"
                                                  << "broken grub-mkstandalone"
                                                  << "grub-mkstandalone failed";
    QTest::newRow("GRUB's BIOS image tool missing") << "grub"
                                                    << "no grub-mkimage"
                                                    << "grub-mkimage is not installed";
    // A stick with no room left must fail with a write error, not a partial success.
    QTest::newRow("stick full") << "grub"
                                << "full"
                                << "cannot be written on the stick";
}

void TstStickBootFiles::refuses()
{
    QFETCH(QString, image);
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    QString iso = m_images.value(image);
    QString stick;
    // The outside folder and kept.txt are what the link rows point at; at the end they must be
    // unchanged.
    const QTemporaryDir outsideDir(m_dir.filePath("outside-XXXXXX"));
    const QString outside = outsideDir.path();
    QVERIFY(WriteText(outside + "/kept.txt", "kept"));
    // Kept in scope until the end so the small mount stays in place while Complete runs.
    std::unique_ptr<TmpfsMount> tmpfs;

    if (setup == QLatin1String("no folder")) {
        stick = m_dir.filePath("no such stick");
    } else if (setup == QLatin1String("full")) {
        if (geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        // The small file system is 40 MiB, that is 41943040 bytes.
        tmpfs = std::make_unique<TmpfsMount>(m_dir.filePath("small"), 40LL * 1024 * 1024);
        if (!tmpfs->Mounted())
            QSKIP(qPrintable(tmpfs->Reason()));
        stick = tmpfs->Path();
        QString error;
        // The image is unpacked straight into the mount point, as Unpack would put the stick under
        // m_dir instead.
        QVERIFY2(BootFixtures::Run(ToolPaths::Resolve(ToolPaths::SevenZip),
                                   {"x", "-y", "-x![BOOT]", "-o" + stick + "/", iso}, &error),
                 qPrintable(error));
        QFile filler(stick + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'f');
        // Writes 64 KiB blocks until a write or a flush fails, so the file system is full before
        // Complete starts.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    } else {
        stick = Unpack(iso);
        QVERIFY(!stick.isEmpty());
    }
    if (setup == QLatin1String("no image")) {
        // 64 KiB of 'x' has no ISO 9660 volume descriptor.
        iso = m_dir.filePath("not an image.iso");
        QVERIFY(WriteText(iso, QByteArray(64 * 1024, 'x')));
    } else if (setup == QLatin1String("file efi")) {
        QVERIFY(WriteText(stick + "/efi", "a file"));
    } else if (setup == QLatin1String("link EFI")) {
        QVERIFY(QFile::link(outside, stick + "/EFI"));
    } else if (setup == QLatin1String("link syslinux.cfg")) {
        QVERIFY(QDir().mkpath(stick + "/" + BootSector::SyslinuxFolder()));
        QVERIFY(QFile::link(outside + "/kept.txt",
                            stick + "/" + BootSector::SyslinuxFolder() + "/syslinux.cfg"));
    } else if (setup == QLatin1String("broken 7-Zip")) {
        // 7-Zip is replaced with the script fail7z.sh; the row expects unpacking the UEFI image to
        // fail.
        ToolPaths::SetOverride(ToolPaths::SevenZip, ORVANE_TEST_DIR "/usb/fail7z.sh");
    } else if (setup == QLatin1String("broken grub-mkstandalone")) {
        // The same script stands in for grub-mkstandalone; the row expects the tool to be reported
        // as failed.
        ToolPaths::SetSystemOverride("grub-mkstandalone", ORVANE_TEST_DIR "/usb/fail7z.sh");
    } else if (setup == QLatin1String("no grub-mkimage")) {
        // The path points to no file, so grub-mkimage must be reported as not installed.
        ToolPaths::SetSystemOverride("grub-mkimage", m_dir.filePath("no/grub-mkimage"));
    }

    QString error;
    // Every row runs with mbr true, so the BIOS steps are reached too.
    QVERIFY(!StickBootFiles::Complete(stick, iso, true, &error));
    // Every refusal carries the common prefix and the row's reason.
    QVERIFY2(error.startsWith("Boot files failed: ") && error.contains(reason), qPrintable(error));
    // Nothing may be written, removed or changed through the links outside the stick.
    QCOMPARE(Listing(outside), QStringList{"kept.txt"});
    QCOMPARE(ReadAll(outside + "/kept.txt"), QByteArray("kept"));
}

void TstStickBootFiles::safeRelativePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "EFI/BOOT/BOOTX64.EFI" << true;
    QTest::newRow("blanks and dots") << "EFI/my boot/a.b.c" << true;
    // Parent steps are refused even if they would stay inside the stick.
    QTest::newRow("parent") << "EFI/../../etc/passwd" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("empty part") << "EFI//BOOT" << false;
    QTest::newRow("dot") << "./EFI" << false;
    QTest::newRow("control character") << "EFI/a\nb" << false;
    // A colon cannot be part of a FAT name.
    QTest::newRow("not on FAT") << "EFI/a:b" << false;
    // Backslash is refused although Linux treats it as an ordinary character.
    QTest::newRow("backslash") << "EFI\\..\\x" << false;
    QTest::newRow("empty") << "" << false;
}

void TstStickBootFiles::safeRelativePath()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(StickBootFiles::IsSafeRelativePath(path), safe);
}

// Letter case is ignored as FAT ignores it, for ASCII letters only.
void TstStickBootFiles::findPath_data()
{
    QTest::addColumn<QString>("onStick");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found");
    QTest::newRow("same") << "isolinux/isolinux.cfg"
                          << "isolinux/isolinux.cfg"
                          << "isolinux/isolinux.cfg";
    QTest::newRow("other case") << "ISOLINUX/IsoLinux.CFG"
                                << "isolinux/isolinux.cfg"
                                << "ISOLINUX/IsoLinux.CFG";
    // The long s changes to S under Unicode case mapping, but FindPath must not match it to s.
    QTest::newRow("long s is no s")
        << QString::fromUtf8("iſolinux/isolinux.cfg") << "isolinux/isolinux.cfg"
        << "";
    QTest::newRow("missing") << "isolinux/other.cfg"
                             << "isolinux/isolinux.cfg"
                             << "";
    // A link to a folder is not followed, so the file behind it stays unfound.
    QTest::newRow("folder link not entered") << "link"
                                             << "link/kept.txt"
                                             << "";
}

void TstStickBootFiles::findPath()
{
    QFETCH(QString, onStick);
    QFETCH(QString, asked);
    QFETCH(QString, found);
    // Each row gets fresh folders for the stick and for the link target.
    const QTemporaryDir stick(m_dir.filePath("find-XXXXXX"));
    const QTemporaryDir outside(m_dir.filePath("outside-XXXXXX"));
    QVERIFY(WriteText(outside.filePath("kept.txt"), "kept"));
    if (onStick == QLatin1String("link"))
        QVERIFY(QFile::link(outside.path(), stick.filePath("link")));
    else
        QVERIFY(WriteText(stick.filePath(onStick), "x"));
    QCOMPARE(StickBootFiles::FindPath(stick.path(), asked), found);
}

QTEST_GUILESS_MAIN(TstStickBootFiles)
#include "tst_stickbootfiles.moc"
