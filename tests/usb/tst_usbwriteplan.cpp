#include "pages/burn/UsbImageScan.h"
#include "pages/burn/UsbWritePlan.h"
#include "runtime/tools/ToolPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const quint64 kMiB = 1024ULL * 1024ULL;
const quint64 kGiB = 1024ULL * kMiB;

bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A small image built with genisoimage; with a boot file it carries El Torito.
bool MakeImage(const QString& tree, const QString& image, const QString& bootFile = {})
{
    QStringList args{QStringLiteral("-quiet"), QStringLiteral("-J"), QStringLiteral("-R")};
    if (!bootFile.isEmpty())
        args << QStringLiteral("-b") << bootFile << QStringLiteral("-no-emul-boot");
    args << QStringLiteral("-o") << image << tree;
    QProcess process;
    process.start(ToolPaths::Resolve(ToolPaths::Mkisofs), args);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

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
    void realListingFindsFile();
    void realListingOfDamagedImageFails();
    void realUnpackLeavesBootEntriesOut();
};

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
    QDir(dir.path()).mkdir(QStringLiteral("d.iso"));
    const QString trimmed = name.trimmed();
    if (create)
        QVERIFY(WriteFile(dir.filePath(trimmed), "x"));
    const QString path = trimmed.isEmpty() ? name : name.replace(trimmed, dir.filePath(trimmed));
    QCOMPARE(UsbWritePlan::ImageIsValid(path), valid);
}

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
    QTest::newRow("huge image no wrap") << ~quint64(0) << ~quint64(0) - 10 << false;
}

void TstUsbWritePlan::headroom()
{
    QFETCH(quint64, capacity);
    QFETCH(quint64, image);
    QFETCH(bool, fits);
    QCOMPARE(UsbWritePlan::HasHeadroom(capacity, image), fits);
}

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

void TstUsbWritePlan::unpackArguments()
{
    const QStringList expected{"x", "-bsp2", "-o/media/stick/", "-x![BOOT]", "/images/a b.iso"};
    QCOMPARE(UsbWritePlan::UnpackArguments("/media/stick", "/images/a b.iso"), expected);
    QCOMPARE(UsbWritePlan::UnpackArguments("/media/stick/", "/images/a b.iso"), expected);
}

void TstUsbWritePlan::largeFileInListing_data()
{
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QString>("found");
    const QStringList head{"Path = img.iso", "Type = Iso", "Size = 99999999999", "", "----------"};
    QTest::newRow("none") << head + QStringList{"Path = a", "Folder = -", "Size = 10"} << "";
    QTest::newRow("exactly 4 GiB")
        << head +
               QStringList{"Path = a",   "Folder = -",       "Size = 10", "", "Path = big/disk.img",
                           "Folder = -", "Size = 4294967296"}
        << "big/disk.img";
    QTest::newRow("one byte under")
        << head + QStringList{"Path = b.img", "Folder = -", "Size = 4294967295"} << "";
    QTest::newRow("first of two") << head + QStringList{"Path = x", "Size = 5000000000", "",
                                                        "Path = y", "Size = 6000000000"}
                                  << "x";
    QTest::newRow("boot pseudo entry left out")
        << head + QStringList{"Path = [BOOT]/Bootable_NoEmulation.img", "Size = 5000000000"} << "";
    QTest::newRow("folder left out")
        << head + QStringList{"Path = d", "Folder = +", "Size = 5000000000"} << "";
    QTest::newRow("archive block ignored") << head << "";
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
    const QString text = UsbWritePlan::LargeFileRefusal("sources/install.wim", "FAT32");
    for (const char* part : {"sources/install.wim", "FAT32", "NTFS", "exFAT"})
        QVERIFY2(text.contains(QLatin1String(part)), part);
}

// The real 7-Zip listing is read; a small limit stands for 4 GiB.
void TstUsbWritePlan::realListingFindsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteFile(dir.filePath("tree/small.txt"), "hi"));
    QVERIFY(WriteFile(dir.filePath("tree/deep/big.bin"), QByteArray(70000, 'b')));
    const QString image = dir.filePath("t.iso");
    QVERIFY(MakeImage(dir.filePath("tree"), image));

    const UsbImageScan::Result hit = UsbImageScan::FindFileAtLeast(image, 70000);
    QVERIFY2(hit.ok, qPrintable(hit.error));
    QCOMPARE(hit.largeFile, QStringLiteral("deep/big.bin"));
    const UsbImageScan::Result miss = UsbImageScan::FindFileAtLeast(image, 70001);
    QVERIFY2(miss.ok, qPrintable(miss.error));
    QCOMPARE(miss.largeFile, QString());
}

void TstUsbWritePlan::realListingOfDamagedImageFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("bad.iso");
    QVERIFY(WriteFile(image, QByteArray(40000, 'z')));
    const UsbImageScan::Result result = UsbImageScan::FindFileAtLeast(image, 1);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
}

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

QTEST_GUILESS_MAIN(TstUsbWritePlan)
#include "tst_usbwriteplan.moc"
