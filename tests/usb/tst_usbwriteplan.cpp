/*
 * Tests the plan for writing an image to a USB disk. Table-driven rows check the pure rules in
 * UsbWritePlan: image names, headroom, file system choice, 7-Zip arguments, large files, name
 * clashes, names the stick cannot hold and refusal texts. Other tests build real images with
 * genisoimage, list them with UsbImageScan::List and feed those entries into the same checks and
 * into ListingCheck, which compares a listing with the image's own tree. Each test works in its
 * own QTemporaryDir, so no state is shared between rows. The real tests need the tools that
 * ToolPaths resolves.
 */
#include "runtime/stick/ListingCheck.h"
#include "runtime/stick/UsbImageScan.h"
#include "runtime/stick/UsbWritePlan.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/BootFixtures.h"
#include "tests/usb/UsbImages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sizes are 64-bit so that rows beyond 4 GiB, such as 16 GiB, cannot overflow.
const quint64 kMiB = 1024ULL * 1024ULL;
const quint64 kGiB = 1024ULL * kMiB;

// Creates any missing parent folders first, so callers can pass nested paths such as
// "tree/deep/big.bin". Returns true only when the file opened and every byte was written.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A small image built with genisoimage; with a boot file it carries El Torito.
bool MakeImage(const QString& tree, const QString& image, const QString& bootFile = {})
{
    // -J and -R add Joliet and Rock Ridge names. A boot file, given relative to the tree, adds a
    // no-emulation El Torito entry, which 7-Zip later shows as a [BOOT] pseudo entry.
    QStringList args{QStringLiteral("-quiet"), QStringLiteral("-J"), QStringLiteral("-R")};
    if (!bootFile.isEmpty())
        args << QStringLiteral("-b") << bootFile << QStringLiteral("-no-emul-boot");
    args << QStringLiteral("-o") << image << tree;
    QProcess process;
    process.start(ToolPaths::Resolve(ToolPaths::Mkisofs), args);
    // Waits with no timeout. A crash or a nonzero exit code both count as failure.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

using ListedEntries = QList<UsbWritePlan::ListedEntry>;
// QTest columns and QFETCH need the list type registered as a metatype.
Q_DECLARE_METATYPE(ListedEntries)

class TstUsbWritePlan final : public QObject
{
    Q_OBJECT

private slots:
    void imageValidity_data();
    void imageValidity();
    void headroom_data();
    void headroom();
    void fileSystem_data();
    void fileSystem();
    void unpackArguments();
    void largeFileInListing_data();
    void largeFileInListing();
    void largeFileRefusalNamesFileAndWay();
    void largeFileRefusalUnderGpt();
    void nameClashes_data();
    void nameClashes();
    void nameClashRefusal();
    void unholdableNames_data();
    void unholdableNames();
    void realListingFindsFile();
    void realListingOfDamagedImageFails();
    void realListingNamesClashes_data();
    void realListingNamesClashes();
    void realUnpackLeavesBootEntriesOut();
    void differences_data();
    void differences();
    void ownTreeMatchesTheListing_data();
    void ownTreeMatchesTheListing();
    void imagesWithoutATreeToWrite_data();
    void imagesWithoutATreeToWrite();
};

// Each row names a file. "create" writes it first, and "valid" is the expected ImageIsValid
// answer. The rows show that the .iso ending is matched regardless of letter case, and that a
// folder or a missing path is refused.
void TstUsbWritePlan::imageValidity_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("valid");
    QTest::newRow("iso") << "a.iso" << true << true;
    QTest::newRow("upper case") << "A.ISO" << true << true;
    QTest::newRow("blanks around") << "  b.iso  " << true << true;
    QTest::newRow("missing") << "gone.iso" << false << false;
    QTest::newRow("other ending") << "c.img" << true << false;
    QTest::newRow("folder named iso") << "d.iso" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TstUsbWritePlan::imageValidity()
{
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every row gets a folder named d.iso, so the "folder named iso" row checks that a folder with
    // the right ending is still refused.
    QDir(dir.path()).mkdir(QStringLiteral("d.iso"));
    const QString trimmed = name.trimmed();
    if (create)
        QVERIFY(WriteFile(dir.filePath(trimmed), "x"));
    // replace() edits name in place, swapping only the trimmed part for the full path. For "
    // b.iso  " the path becomes "  <dir>/b.iso  ", which checks that ImageIsValid accepts blanks
    // around a real file. An empty name is passed unchanged.
    const QString path = trimmed.isEmpty() ? name : name.replace(trimmed, dir.filePath(trimmed));
    QCOMPARE(UsbWritePlan::ImageIsValid(path), valid);
}

// The stick must hold the image plus 50 MiB. A capacity of 150 MiB for a 100 MiB image fits, and
// one byte less does not. A capacity of zero, meaning an unreadable stick, never fits.
void TstUsbWritePlan::headroom_data()
{
    QTest::addColumn<quint64>("capacity");
    QTest::addColumn<quint64>("image");
    QTest::addColumn<bool>("fits");
    QTest::newRow("exactly 50 MiB") << 100 * kMiB + 50 * kMiB << 100 * kMiB << true;
    QTest::newRow("one byte less") << 100 * kMiB + 50 * kMiB - 1 << 100 * kMiB << false;
    QTest::newRow("unreadable") << quint64(0) << quint64(0) << false;
    QTest::newRow("beyond 32 bits") << 16 * kGiB << 5 * kGiB << true;
    QTest::newRow("image fills stick") << 8 * kGiB << 8 * kGiB << false;
    // Image plus 50 MiB would wrap past the top of quint64 to a small number. The expected false
    // shows that the check must not wrap into a pass.
    QTest::newRow("huge image no wrap") << ~quint64(0) << ~quint64(0) - 10 << false;
}

void TstUsbWritePlan::headroom()
{
    QFETCH(quint64, capacity);
    QFETCH(quint64, image);
    QFETCH(bool, fits);
    QCOMPARE(UsbWritePlan::HasHeadroom(capacity, image), fits);
}

// FAT is widened to FAT32 from exactly 4 GiB of capacity, and 4 GiB minus one byte keeps FAT. NTFS
// and exFAT stay as chosen under MBR. The GPT scheme gives FAT32 whatever was chosen or however
// small the stick.
void TstUsbWritePlan::fileSystem_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<quint64>("capacity");
    QTest::addColumn<QString>("used");
    const QString mbr = QStringLiteral("MBR");
    QTest::newRow("FAT at 8 GB") << mbr << "FAT" << 8000000000ULL << "FAT32";
    QTest::newRow("FAT at 2 GB") << mbr << "FAT" << 2000000000ULL << "FAT";
    QTest::newRow("FAT at exactly 4 GiB") << mbr << "FAT" << 4 * kGiB << "FAT32";
    QTest::newRow("FAT one byte under 4 GiB") << mbr << "FAT" << 4 * kGiB - 1 << "FAT";
    QTest::newRow("NTFS stays") << mbr << "NTFS" << 8 * kGiB << "NTFS";
    QTest::newRow("exFAT stays") << mbr << "exFAT" << 8 * kGiB << "exFAT";
    QTest::newRow("GPT forces FAT32") << UsbWritePlan::kGptScheme << "NTFS" << 8 * kGiB << "FAT32";
    QTest::newRow("GPT small FAT") << UsbWritePlan::kGptScheme << "FAT" << 2 * kGiB << "FAT32";
}

void TstUsbWritePlan::fileSystem()
{
    QFETCH(QString, scheme);
    QFETCH(QString, chosen);
    QFETCH(quint64, capacity);
    QFETCH(QString, used);
    QCOMPARE(UsbWritePlan::EffectiveFileSystem(scheme, chosen, capacity), used);
}

// Both mount paths give the same arguments, so a trailing slash is added to -o exactly once.
// -x![BOOT] leaves out 7-Zip's boot pseudo folder. The image path with a blank stays a single
// argument, because QProcess passes arguments without a shell.
void TstUsbWritePlan::unpackArguments()
{
    const QStringList expected{"x", "-bsp2", "-o/media/stick/", "-x![BOOT]", "/images/a b.iso"};
    QCOMPARE(UsbWritePlan::UnpackArguments("/media/stick", "/images/a b.iso"), expected);
    QCOMPARE(UsbWritePlan::UnpackArguments("/media/stick/", "/images/a b.iso"), expected);
}

// Rows mimic 7-Zip's technical listing. The block before "----------" describes the archive
// itself, and its Size of 99999999999 must never be reported. After that line, blank lines
// separate the entries.
void TstUsbWritePlan::largeFileInListing_data()
{
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QString>("found");
    const QStringList head{"Path = img.iso", "Type = Iso", "Size = 99999999999", "", "----------"};
    QTest::newRow("none") << head + QStringList{"Path = a", "Folder = -", "Size = 10"} << "";
    // The limit is inclusive: 4294967296 bytes (4 GiB) is reported, 4294967295 is not.
    QTest::newRow("exactly 4 GiB")
        << head +
               QStringList{"Path = a",   "Folder = -",       "Size = 10", "", "Path = big/disk.img",
                           "Folder = -", "Size = 4294967296"}
        << "big/disk.img";
    QTest::newRow("one byte under")
        << head + QStringList{"Path = b.img", "Folder = -", "Size = 4294967295"} << "";
    // An entry with no Folder line counts as a file. With two large files, only the first in
    // listing order is named.
    QTest::newRow("first of two") << head + QStringList{"Path = x", "Size = 5000000000", "",
                                                        "Path = y", "Size = 6000000000"}
                                  << "x";
    // Entries under [BOOT] are never reported. Folders are skipped even when they carry a large
    // Size.
    QTest::newRow("boot pseudo entry left out")
        << head + QStringList{"Path = [BOOT]/Bootable_NoEmulation.img", "Size = 5000000000"} << "";
    QTest::newRow("folder left out")
        << head + QStringList{"Path = d", "Folder = +", "Size = 5000000000"} << "";
    QTest::newRow("archive block ignored") << head << "";
    // A trailing carriage return is dropped, but blanks inside the name, such as the one before
    // ".img", are kept.
    QTest::newRow("name keeps blanks")
        << head + QStringList{"Path = odd name .img\r", "Size = 4294967296"} << "odd name .img";
}

void TstUsbWritePlan::largeFileInListing()
{
    QFETCH(QStringList, listing);
    QFETCH(QString, found);
    QCOMPARE(UsbWritePlan::FirstFileAtLeast(listing, UsbWritePlan::kFatFileLimit), found);
}

void TstUsbWritePlan::largeFileRefusalNamesFileAndWay()
{
    // The refusal text must name the file, the file system that cannot store it, and both ways
    // out, NTFS and exFAT.
    const QString text = UsbWritePlan::LargeFileRefusal("sources/install.wim", "FAT32");
    for (const char* part : {"sources/install.wim", "FAT32", "NTFS", "exFAT"})
        QVERIFY2(text.contains(QLatin1String(part)), part);
}

// GPT always formats FAT32: the way out is the MBR scheme, not another file
// system on the GPT scheme.
void TstUsbWritePlan::largeFileRefusalUnderGpt()
{
    const QString text = UsbWritePlan::LargeFileRefusal("sources/install.wim", "FAT32", true);
    QCOMPARE(text, QStringLiteral("The image holds \"sources/install.wim\", a file of 4 GiB or "
                                  "more, which FAT32 cannot store, and a USB disk with the GPT "
                                  "scheme is always formatted with FAT32. Nothing was formatted. "
                                  "To write this image, choose the MBR scheme with NTFS or "
                                  "exFAT."));
    // Under GPT, the text must not advise only switching the file system, since GPT always formats
    // FAT32.
    QVERIFY(!text.contains(QLatin1String("Choose NTFS")));
}

// Entries are {path, size, folder, link}. An identical path is a clash "(twice)" whatever the case
// rule. Names differing only in letter case clash only when ignoreCase is set. Two folders that
// differ in case merge into one without a clash, but a folder and a file do clash.
void TstUsbWritePlan::nameClashes_data()
{
    using Entry = UsbWritePlan::ListedEntry;
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QStringList>("clashes");
    const Entry file{"a/x.txt", 1, false, false};
    QTest::newRow("none") << QList<Entry>{file, {"a/y.txt", 2, false, false}} << true
                          << QStringList{};
    QTest::newRow("same name twice") << QList<Entry>{file, {"a/x.txt", 9, false, false}} << false
                                     << QStringList{"\"a/x.txt\" (twice)"};
    // A link counts as an entry of its own, so a link and a file with one path clash.
    QTest::newRow("a link and a file") << QList<Entry>{{"a/x.txt", 0, false, true}, file} << false
                                       << QStringList{"\"a/x.txt\" (twice)"};
    QTest::newRow("letter case on FAT")
        << QList<Entry>{{"d/File.txt", 1, false, false}, {"d/file.TXT", 2, false, false}} << true
        << QStringList{"\"d/File.txt\" and \"d/file.TXT\""};
    QTest::newRow("letter case on NTFS")
        << QList<Entry>{{"d/File.txt", 1, false, false}, {"d/file.TXT", 2, false, false}} << false
        << QStringList{};
    QTest::newRow("folders merge")
        << QList<Entry>{{"Docs", 0, true, false}, {"docs", 0, true, false}} << true
        << QStringList{};
    QTest::newRow("a folder and a file")
        << QList<Entry>{{"Docs", 0, true, false}, {"docs", 3, false, false}} << true
        << QStringList{"\"Docs\" and \"docs\""};
    // Only "Grüße.txt" and "grüße.TXT" are reported. "GRÜSSE.txt" is not matched, so ß and SS are
    // not treated as the same letter. A clash names the earlier entry first.
    QTest::newRow("non-ASCII letter case")
        << QList<Entry>{{"Grüße.txt", 1, false, false},
                        {"GRÜSSE.txt", 1, false, false},
                        {"grüße.TXT", 1, false, false}}
        << true << QStringList{"\"Grüße.txt\" and \"grüße.TXT\""};
}

void TstUsbWritePlan::nameClashes()
{
    using Entry = UsbWritePlan::ListedEntry;
    QFETCH(QList<Entry>, entries);
    QFETCH(bool, ignoreCase);
    QTEST(UsbWritePlan::NameClashes(entries, ignoreCase), "clashes");
}

// An empty "why" means the stick can hold the name. Otherwise the single reported line must end in
// " (why)".
void TstUsbWritePlan::unholdableNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("why"); // empty: the stick holds it
    QTest::newRow("plain") << "boot/grub/grub.cfg"
                           << "";
    // 255 ü characters pass, though UTF-8 would take 510 bytes for them, so the limit of 255
    // counts characters. 256 characters are refused.
    QTest::newRow("255 Unicode characters") << QString(255, QChar(0x00fc)) << "";
    QTest::newRow("256 characters") << "d/" + QString(256, QLatin1Char('x')) << "256 characters";
    // Only the last part of the path is checked. The 300-character folder above is reported
    // through its own entry, not through the file's entry.
    QTest::newRow("a long folder above is its own entry")
        << QString(300, QLatin1Char('x')) + "/ok.txt"
        << "";
    QTest::newRow("colon") << "a:b"
                           << "holds \":\"";
    QTest::newRow("backslash") << "a\\b"
                               << "holds \"\\\"";
    QTest::newRow("control character") << "a\tb"
                                       << "holds a control character";
    // Names ending in a dot or a space are refused, while a leading dot is allowed.
    QTest::newRow("trailing dot") << "notes."
                                  << "ends in a dot";
    QTest::newRow("trailing space") << "notes "
                                    << "ends in a space";
    QTest::newRow("leading dot") << ".hidden"
                                 << "";
}

void TstUsbWritePlan::unholdableNames()
{
    QFETCH(QString, path);
    QFETCH(QString, why);
    UsbWritePlan::ListedEntry entry;
    entry.path = path;
    const QStringList found = UsbWritePlan::UnholdableNames({entry});
    if (why.isEmpty()) {
        QCOMPARE(found, QStringList());
    } else {
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first().endsWith(" (" + why + ")"), qPrintable(found.first()));
    }
}

// The first row shows the plain text. The second, with false as the third argument, adds the
// letter-case hint about NTFS.
void TstUsbWritePlan::nameClashRefusal()
{
    QCOMPARE(UsbWritePlan::NameClashRefusal({"\"a\" (twice)"}, "NTFS", true),
             QStringLiteral("The image holds entries whose names the USB disk cannot keep apart: "
                            "\"a\" (twice). Nothing was formatted."));
    QCOMPARE(UsbWritePlan::NameClashRefusal({"\"A\" and \"a\""}, "FAT32", false),
             QStringLiteral("The image holds entries whose names the USB disk cannot keep apart: "
                            "\"A\" and \"a\". Nothing was formatted. FAT32 does not tell letter "
                            "case apart; NTFS does, with the MBR scheme."));
    // With seven clashes, the text lists five and ends with "and 2 more.", so the refusal text
    // stays short for long lists.
    const QStringList many{"\"1\" (twice)", "\"2\" (twice)", "\"3\" (twice)", "\"4\" (twice)",
                           "\"5\" (twice)", "\"6\" (twice)", "\"7\" (twice)"};
    QVERIFY(UsbWritePlan::NameClashRefusal(many, "exFAT", true)
                .contains(QLatin1String("\"5\" (twice) and 2 more.")));
}

// The real 7-Zip listing is read with every entry and its size.
void TstUsbWritePlan::realListingFindsFile()
{
    // The tree holds a 2-byte file and a 70000-byte file in a subfolder, so sizes, folders and
    // nesting can all be checked in the real listing.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteFile(dir.filePath("tree/small.txt"), "hi"));
    QVERIFY(WriteFile(dir.filePath("tree/deep/big.bin"), QByteArray(70000, 'b')));
    const QString image = dir.filePath("t.iso");
    QVERIFY(MakeImage(dir.filePath("tree"), image));

    const UsbImageScan::Result scan = UsbImageScan::List(image);
    QVERIFY2(scan.ok, qPrintable(scan.error));
    QStringList seen;
    for (const UsbWritePlan::ListedEntry& entry : scan.entries)
        seen << QStringLiteral("%1 %2 %3").arg(entry.path).arg(entry.size).arg(entry.folder);
    // Sorted before comparing, since the listing order is not fixed. Each line is "path size
    // folder", and the folder "deep" shows as size 0 with the flag 1.
    seen.sort();
    QCOMPARE(seen, (QStringList{"deep 0 1", "deep/big.bin 70000 0", "small.txt 2 0"}));
    // The entries overload of FirstFileAtLeast is inclusive too: 70000 finds big.bin, and 70001
    // finds nothing.
    QCOMPARE(UsbWritePlan::FirstFileAtLeast(scan.entries, 70000), QStringLiteral("deep/big.bin"));
    QCOMPARE(UsbWritePlan::FirstFileAtLeast(scan.entries, 70001), QString());
}

void TstUsbWritePlan::realListingOfDamagedImageFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("bad.iso");
    // 40000 bytes of 'z' give 7-Zip nothing it can open. The result must be a failure that was not
    // stopped, with 7-Zip's exit code 2 in the error.
    QVERIFY(WriteFile(image, QByteArray(40000, 'z')));
    const UsbImageScan::Result result = UsbImageScan::List(image);
    QVERIFY(!result.ok);
    QVERIFY(!result.stopped);
    QCOMPARE(result.error, QStringLiteral("7-Zip could not list the image (exit code 2)."));
}

void TstUsbWritePlan::realListingNamesClashes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QStringList>("clashes");
    QTest::newRow("the same name twice")
        << "duplicate" << false << QStringList{"\"AAAA.TXT\" (twice)"};
    QTest::newRow("letter case on FAT")
        << "case" << true << QStringList{"\"docs/File.txt\" and \"docs/file.TXT\""};
    QTest::newRow("letter case on NTFS") << "case" << false << QStringList{};
}

void TstUsbWritePlan::realListingNamesClashes()
{
    QFETCH(QString, kind);
    QFETCH(bool, ignoreCase);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    // The UsbImages fixtures build images with duplicate or case-clashing names and report why on
    // failure, through an empty path and the error text.
    const QString image = kind == "duplicate" ? UsbImages::DuplicateNames(dir.path(), &error)
                                              : UsbImages::CaseClash(dir.path(), &error);
    QVERIFY2(!image.isEmpty(), qPrintable(error));
    const UsbImageScan::Result scan = UsbImageScan::List(image);
    QVERIFY2(scan.ok, qPrintable(scan.error));
    QTEST(UsbWritePlan::NameClashes(scan.entries, ignoreCase), "clashes");
}

// The image carries El Torito with boot/loader.bin. Unpacking with the plan's arguments must copy
// the real files, the loader included, but create no [BOOT] folder on the stick.
void TstUsbWritePlan::realUnpackLeavesBootEntriesOut()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteFile(dir.filePath("tree/boot/loader.bin"), QByteArray(2048, 'L')));
    QVERIFY(WriteFile(dir.filePath("tree/readme.txt"), "stick"));
    const QString image = dir.filePath("boot.iso");
    QVERIFY(MakeImage(dir.filePath("tree"), image, QStringLiteral("boot/loader.bin")));
    const QString stick = dir.filePath("stick");
    QVERIFY(QDir().mkpath(stick));

    QProcess unpack;
    unpack.start(ToolPaths::Resolve(ToolPaths::SevenZip),
                 UsbWritePlan::UnpackArguments(stick, image));
    QVERIFY(unpack.waitForFinished(-1));
    QCOMPARE(unpack.exitCode(), 0);
    QVERIFY(QFile::exists(stick + "/readme.txt"));
    QVERIFY(QFile::exists(stick + "/boot/loader.bin"));
    QVERIFY(!QFile::exists(stick + "/[BOOT]"));
}

// Differences compares a listing with the image's tree regardless of order. Tree entries missing
// from the listing are "(not listed)", listed entries missing from the tree are "(listed, not in
// the image)", and file sizes that differ are named with both numbers.
void TstUsbWritePlan::differences_data()
{
    QTest::addColumn<ListedEntries>("listed");
    QTest::addColumn<ListedEntries>("tree");
    QTest::addColumn<QStringList>("expected");
    const UsbWritePlan::ListedEntry folder{"docs", 0, true, false};
    const UsbWritePlan::ListedEntry file{"docs/a.txt", 300, false, false};
    QTest::newRow("the same, in another order")
        << ListedEntries{file, folder} << ListedEntries{folder, file} << QStringList();
    QTest::newRow("nothing listed")
        << ListedEntries{} << ListedEntries{folder, file}
        << QStringList{"\"docs\" (not listed)", "\"docs/a.txt\" (not listed)"};
    QTest::newRow("another size") << ListedEntries{folder, {"docs/a.txt", 12, false, false}}
                                  << ListedEntries{folder, file}
                                  << QStringList{
                                         "\"docs/a.txt\" (12 bytes listed, 300 in the image)"};
    // A file and a folder with the same path count as different entries, so "docs" is reported
    // both ways.
    QTest::newRow("a file where the image has a folder")
        << ListedEntries{{"docs", 0, false, false}, file} << ListedEntries{folder, file}
        << QStringList{"\"docs\" (listed, not in the image)", "\"docs\" (not listed)"};
    // The tree holds docs/a.txt once, so the second listed copy is left over.
    QTest::newRow("the same name twice, once in the image")
        << ListedEntries{folder, file, file} << ListedEntries{folder, file}
        << QStringList{"\"docs/a.txt\" (listed, not in the image)"};
    // Link sizes are never compared, so 0 against 9 is no difference.
    QTest::newRow("a link's size is not compared")
        << ListedEntries{{"l", 0, false, true}} << ListedEntries{{"l", 9, false, true}}
        << QStringList();
    // Paths are compared with letter case, so "Docs" and "docs" do not match.
    QTest::newRow("letter case differs")
        << ListedEntries{{"Docs", 0, true, false}} << ListedEntries{folder}
        << QStringList{"\"Docs\" (listed, not in the image)", "\"docs\" (not listed)"};
}

void TstUsbWritePlan::differences()
{
    QFETCH(ListedEntries, listed);
    QFETCH(ListedEntries, tree);
    QTEST(ListingCheck::Differences(listed, tree), "expected");
}

// A kind starting with "-" holds genisoimage options for a generated tree. Other kinds name
// fixture images. "type" is the archive type UsbImageScan must report.
void TstUsbWritePlan::ownTreeMatchesTheListing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type"); // the tree 7-Zip reads
    QTest::newRow("Joliet, Rock Ridge, El Torito") << "-J -R -b boot.img -no-emul-boot"
                                                   << "Iso";
    QTest::newRow("Rock Ridge, relocated folders") << "-R"
                                                   << "Iso";
    QTest::newRow("ISO 9660 names") << "-D"
                                    << "Iso";
    QTest::newRow("UDF, Joliet, Rock Ridge") << "-udf -J -R"
                                             << "Udf";
    QTest::newRow("UDF") << "-udf"
                         << "Udf";
    QTest::newRow("the same name twice") << "duplicate"
                                         << "Iso";
    QTest::newRow("names apart by letter case") << "case"
                                                << "Iso";
    QTest::newRow("isolinux") << "isolinux"
                              << "Iso";
    QTest::newRow("isolinux hybrid") << "isolinux hybrid"
                                     << "Iso";
    QTest::newRow("GRUB hybrid") << "grub hybrid"
                                 << "Iso";
    QTest::newRow("GRUB, EFI partition appended") << "grub appended"
                                                  << "Iso";
    QTest::newRow("diskette emulation") << "floppy"
                                        << "Iso";
}

// Real images of every kind the page writes: the listing is the image's own
// tree, so nothing is refused that 7-Zip reads right.
void TstUsbWritePlan::ownTreeMatchesTheListing()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QTemporaryDir dir;
    QString image;
    QString error;
    // The generated tree mixes edge cases: a Unicode name with blanks, an empty file, a
    // 124-character name, a file of 2 MiB plus 5 bytes, ten nested levels, an empty folder, a link
    // and 300 small files. boot.img must exist for the "-b boot.img" row.
    if (kind.startsWith(QLatin1Char('-'))) {
        const QString tree = dir.path() + "/tree";
        QVERIFY(WriteFile(tree + "/boot.img", QByteArray(2048, 'b')));
        QVERIFY(WriteFile(tree + "/Ünïcödé name with spaces.txt", "u"));
        QVERIFY(WriteFile(tree + "/empty.dat", QByteArray()));
        QVERIFY(WriteFile(tree + "/" + QString(120, QLatin1Char('n')) + ".txt", "long"));
        QVERIFY(WriteFile(tree + "/big/two.bin", QByteArray(2 * 1024 * 1024 + 5, 't')));
        QVERIFY(WriteFile(tree + "/a/b/c/d/e/f/g/h/i/deep.txt", "deep"));
        QVERIFY(QDir().mkpath(tree + "/empty folder"));
        QVERIFY(QFile::link("empty.dat", tree + "/link"));
        for (int i = 0; i < 300; ++i)
            QVERIFY(
                WriteFile(tree + QStringLiteral("/many/file %1.txt").arg(i), QByteArray(i, 'm')));
        image = dir.path() + "/image.iso";
        QProcess process;
        // The options are split on blanks and put between -quiet and the output arguments.
        process.start(ToolPaths::Resolve(ToolPaths::Mkisofs), QStringList{"-quiet"} +
                                                                  kind.split(QLatin1Char(' ')) +
                                                                  QStringList{"-o", image, tree});
        QVERIFY(process.waitForFinished(-1) && process.exitCode() == 0);
    } else if (kind == "duplicate") {
        image = UsbImages::DuplicateNames(dir.path(), &error);
    } else if (kind == "case") {
        image = UsbImages::CaseClash(dir.path(), &error);
    } else if (kind == "isolinux") {
        image = BootFixtures::Isolinux(dir.path()).iso;
    } else if (kind == "isolinux hybrid") {
        image = BootFixtures::IsolinuxHybrid(dir.path()).iso;
    } else if (kind == "grub hybrid") {
        image = BootFixtures::GrubHybrid(dir.path()).iso;
    } else if (kind == "grub appended") {
        image = BootFixtures::GrubAppended(dir.path()).iso;
    } else if (kind == "floppy") {
        image = BootFixtures::Floppy(dir.path()).iso;
    }
    QVERIFY2(!image.isEmpty(), qPrintable(error));
    const UsbImageScan::Result scan = UsbImageScan::List(image);
    QVERIFY2(scan.ok, qPrintable(scan.error));
    QCOMPARE(scan.type, type);
    QVERIFY(!scan.entries.isEmpty());
    // An empty string from Problem means the listing matches the image's own tree, so nothing
    // 7-Zip reads right would be refused.
    QCOMPARE(ListingCheck::Problem(image, scan.type, scan.entries), QString());
}

// Each row gives a kind of image, the type passed as if 7-Zip had reported it, and the exact
// refusal Problem must return.
void TstUsbWritePlan::imagesWithoutATreeToWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type"); // as 7-Zip said
    QTest::addColumn<QString>("message");
    QTest::newRow("no files")
        << "empty"
        << "Iso"
        << "The image holds no files, so there is nothing to write to the USB disk. The USB disk "
           "was not touched.";
    QTest::newRow("no ISO 9660 tree")
        << "zeros"
        << "Iso"
        << "The image's own tree of files could not be read (No ISO 9660 primary volume "
           "descriptor), so what 7-Zip would copy cannot be checked. The USB disk was not "
           "touched.";
    // The plain image holds a.txt but is claimed to be Udf, so reading the image's own tree fails
    // with no UDF anchor, and the refusal carries that reason.
    QTest::newRow("UDF said, none there")
        << "plain"
        << "Udf"
        << "The image's own tree of files could not be read (No UDF anchor volume descriptor), "
           "so what 7-Zip would copy cannot be checked. The USB disk was not touched.";
}

// What cannot be checked, or holds nothing, is not written.
void TstUsbWritePlan::imagesWithoutATreeToWrite()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QTemporaryDir dir;
    const QString image = dir.path() + "/image.iso";
    // 64 KiB of zero bytes hold no ISO 9660 primary volume descriptor. Other kinds build a real
    // image whose tree has only a folder, plus a.txt for "plain".
    if (kind == "zeros") {
        QVERIFY(WriteFile(image, QByteArray(64 * 1024, '\0')));
    } else {
        const QString tree = dir.path() + "/tree";
        QVERIFY(QDir().mkpath(tree + "/only a folder"));
        if (kind == "plain")
            QVERIFY(WriteFile(tree + "/a.txt", "a"));
        QVERIFY(MakeImage(tree, image));
    }
    const QList<UsbWritePlan::ListedEntry> listed{{"a.txt", 1, false, false}};
    // The "empty" row passes an empty listing, and the other rows list a.txt. Every message ends
    // by stating that the USB disk was not touched.
    QTEST(ListingCheck::Problem(image, type, kind == "empty" ? ListedEntries{} : listed),
          "message");
}

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// lives in this .cpp file.
QTEST_GUILESS_MAIN(TstUsbWritePlan)
#include "tst_usbwriteplan.moc"
