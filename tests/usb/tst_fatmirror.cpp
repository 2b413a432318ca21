/*
 * Tests FatMirror, which copies a FAT volume from a descriptor into a mirror file that path-only
 * tools can change, and carries their changes back. Fixtures are made with mkfs.fat and filled
 * with mcopy. Contents lists every file with its SHA-1, so the state before and after can be
 * compared as sorted lines. The cases cover mcopy writes through the mirror over several FAT
 * widths and cluster sizes, syslinux installed through BootSector::InstallSyslinux, refusal of
 * volumes with no FAT, and reading single entries from 12-, 16- and 32-bit tables.
 */
#include "platform/BootSector.h"
#include "platform/FatMirror.h"
#include "tests/support/BootFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are created first, so tests can name nested paths directly.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Bytes that differ from cluster to cluster, so a misplaced cluster shows.
QByteArray Pattern(int bytes, int seed)
{
    QByteArray data(bytes, Qt::Uninitialized);
    // i / 512 * 31 shifts the values for each 512-byte sector and i * 7 varies them inside it; mod
    // 251 keeps each value in a byte. For seed 0: byte 0 is 0, byte 512 is (31 + 3584) % 251 =
    // 101.
    for (int i = 0; i < bytes; ++i)
        data[i] = char((i / 512 * 31 + i * 7 + seed) % 251);
    return data;
}

// mtools reads a file system that is not on a disk of known geometry.
QString Tool(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // MTOOLS_SKIP_CHECK=1 makes mtools skip its geometry checks, which image files and loop
    // devices would otherwise fail.
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    // Stdout comes first and stderr after it, not interleaved.
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

// Every file of a FAT image with its digest, read back with mtools.
QStringList Contents(const QString& image, const QString& work)
{
    const QString out = work + QStringLiteral("/contents");
    // The old listing is removed first, so a second call on the same work folder shows only this
    // image's files.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    bool ok = false;
    const QString output = Tool(QStringLiteral("mcopy"),
                                {QStringLiteral("-s"), QStringLiteral("-n"), QStringLiteral("-i"),
                                 image, QStringLiteral("::/*"), out + QLatin1Char('/')},
                                &ok);
    if (!ok)
        return {QStringLiteral("mcopy failed: ") + output};
    QStringList lines;
    QDir dir(out);
    // A breadth-first walk from the root, whose relative path is empty: folders are queued, files
    // hashed.
    QList<QString> pending{QString()};
    while (!pending.isEmpty()) {
        const QString relative = pending.takeFirst();
        const QFileInfoList entries = QDir(dir.filePath(relative))
                                          .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                         QDir::Hidden | QDir::System);
        for (const QFileInfo& info : entries) {
            const QString name = relative.isEmpty() ? info.fileName()
                                                    : relative + QLatin1Char('/') + info.fileName();
            if (info.isDir()) {
                pending << name;
                continue;
            }
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            // Names are lower-cased so the comparison does not depend on the case mtools gives
            // names; folders appear only through the files in them.
            lines << name.toLower() + QLatin1Char(' ') +
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
    }
    // Sorting removes any dependence on the order of directory entries.
    lines.sort();
    return lines;
}

} // namespace

// A FAT file system read through a descriptor into a mirror file, changed
// there by mtools or syslinux, and carried back: the volume must end up as if
// the tool had worked on it, every file that was there untouched.
class TstFatMirror final : public QObject
{
    Q_OBJECT

private slots:
    void carriesBackWhatToolsWrote_data();
    void carriesBackWhatToolsWrote();
    void syslinuxThroughTheMirror();
    void refusesWhatIsNoFat_data();
    void refusesWhatIsNoFat();
    void fatEntries_data();
    void fatEntries();
};

void TstFatMirror::carriesBackWhatToolsWrote_data()
{
    // The columns become mkfs.fat's -F (bits) and -s (sectors per cluster), and the size in KiB
    // for -C.
    QTest::addColumn<QString>("fat"); // mkfs.fat -F
    QTest::addColumn<QString>("sectorsPerCluster");
    QTest::addColumn<int>("kilobytes");
    // Clusters smaller than a memory page: a cluster the tool took may share
    // a page with a file that was there.
    QTest::newRow("FAT12, 512-byte clusters") << "12"
                                              << "1" << 1440;
    QTest::newRow("FAT16, 1 KiB clusters") << "16"
                                           << "2" << 40960;
    QTest::newRow("FAT32, 512-byte clusters") << "32"
                                              << "1" << 70000;
    QTest::newRow("FAT32, 4 KiB clusters") << "32"
                                           << "8" << 300000;
}

void TstFatMirror::carriesBackWhatToolsWrote()
{
    QFETCH(QString, fat);
    QFETCH(QString, sectorsPerCluster);
    QFETCH(int, kilobytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("volume.img");
    QString error;
    QVERIFY2(BootFixtures::Run(
                 "mkfs.fat",
                 {"-F", fat, "-s", sectorsPerCluster, "-C", image, QString::number(kilobytes)},
                 &error),
             qPrintable(error));
    // Files and folders that are there, some freed again so that the free
    // clusters lie between used ones.
    for (int i = 0; i < 12; ++i)
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("old/dir%1/file%2.bin").arg(i % 3).arg(i)),
                          Pattern(700 + i * 911, i)));
    bool ok = false;
    // dir0 goes in first and dir1 with dir2 after it, and then the deletion leaves gaps.
    QString output = Tool("mcopy", {"-s", "-i", image, dir.filePath("old") + "/dir0", "::/"}, &ok);
    QVERIFY2(ok, qPrintable(output));
    output = Tool(
        "mcopy",
        {"-s", "-i", image, dir.filePath("old") + "/dir1", dir.filePath("old") + "/dir2", "::/"},
        &ok);
    QVERIFY2(ok, qPrintable(output));
    output = Tool("mdel", {"-i", image, "::/dir1/file1.bin", "::/dir1/file4.bin"}, &ok);
    QVERIFY2(ok, qPrintable(output));
    const QStringList before = Contents(image, dir.path());

    // The tool's work: a tree into a folder that is there and a new one.
    QVERIFY(WriteFile(dir.filePath("new/deep/deeper/a.bin"), Pattern(5000, 77)));
    QVERIFY(WriteFile(dir.filePath("new/b.txt"), "b\n"));
    // Read-write, because the mirror reads the volume and then writes the changes back through the
    // same descriptor.
    const int fd = ::open(QFile::encodeName(image).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    {
        FatMirror mirror;
        QVERIFY2(mirror.Open(fd, &error), qPrintable(error));
        // The layout must report the width mkfs.fat was asked for, for example "32" gives 32.
        QCOMPARE(mirror.Layout().bits, fat.toInt());
        // The first copy writes into dir2, a folder already there; the second creates the new
        // folder at the root. Both touch only the mirror file.
        output = Tool("mcopy",
                      {"-s", "-i", mirror.Path(), dir.filePath("new/deep"),
                       dir.filePath("new/b.txt"), "::/dir2/"},
                      &ok);
        QVERIFY2(ok, qPrintable(output));
        output = Tool("mcopy", {"-s", "-i", mirror.Path(), dir.filePath("new"), "::/"}, &ok);
        QVERIFY2(ok, qPrintable(output));
        // Only CarryBack puts the tools' changes onto the volume behind fd.
        QVERIFY2(mirror.CarryBack(&error), qPrintable(error));
    }
    ::close(fd);

    // fsck and the listing read the image file itself, so they see only what was carried back.
    output = Tool("fsck.vfat", {"-n", image}, &ok);
    QVERIFY2(ok, qPrintable(output));
    QStringList after = Contents(image, dir.path());
    QStringList expected = before;
    const QByteArray a =
        QCryptographicHash::hash(Pattern(5000, 77), QCryptographicHash::Sha1).toHex();
    const QByteArray b = QCryptographicHash::hash("b\n", QCryptographicHash::Sha1).toHex();
    // Expected is the old listing plus four new files: mcopy -s puts deep and b.txt inside dir2,
    // and the folder new at the root.
    expected << "dir2/deep/deeper/a.bin " + a << "dir2/b.txt " + b << "new/deep/deeper/a.bin " + a
             << "new/b.txt " + b;
    expected.sort();
    QCOMPARE(after, expected);
}

// syslinux takes only a path: it installs into the mirror, and the volume
// gets its loader, its boot sector and the files that were there.
void TstFatMirror::syslinuxThroughTheMirror()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("volume.img");
    QString error;
    // FAT32 with one sector per cluster on 70000 KiB, as in one of the mirror rows above.
    QVERIFY2(BootFixtures::Run("mkfs.fat", {"-F", "32", "-s", "1", "-C", image, "70000"}, &error),
             qPrintable(error));
    QVERIFY(WriteFile(dir.filePath("tree/isolinux/isolinux.cfg"), "DEFAULT x\n"));
    QVERIFY(WriteFile(dir.filePath("tree/data.bin"), Pattern(300000, 5)));
    // The folder syslinux installs into is created beforehand and copied in with the rest.
    QVERIFY(QDir().mkpath(dir.filePath("tree/") + BootSector::SyslinuxFolder()));
    bool ok = false;
    QString output = Tool("mcopy",
                          {"-s", "-i", image, dir.filePath("tree/isolinux"),
                           dir.filePath("tree/data.bin"), dir.filePath("tree/boot"), "::/"},
                          &ok);
    QVERIFY2(ok, qPrintable(output));
    const QStringList before = Contents(image, dir.path());

    const int fd = ::open(QFile::encodeName(image).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    // InstallSyslinux gets only the descriptor, as a caller that has only a descriptor would pass
    // it.
    const bool installed = BootSector::InstallSyslinux(fd, &error);
    ::close(fd);
    QVERIFY2(installed, qPrintable(error));

    output = Tool("fsck.vfat", {"-n", image}, &ok);
    QVERIFY2(ok, qPrintable(output));
    QStringList after = Contents(image, dir.path());
    // Exactly two ldlinux files, both in SyslinuxFolder; once they are removed, the listing must
    // equal the old one, so no file that was there changed.
    QStringList loader = after.filter(QStringLiteral("ldlinux"));
    QCOMPARE(loader.size(), 2);
    for (const QString& line : loader) {
        QVERIFY2(line.startsWith(BootSector::SyslinuxFolder() + "/ldlinux."), qPrintable(line));
        after.removeAll(line);
    }
    QCOMPARE(after, before);
    // syslinux's boot sector, with the volume's own geometry kept.
    QFile volume(image);
    QVERIFY(volume.open(QIODevice::ReadOnly));
    const QByteArray boot = volume.read(512);
    // The boot sector now carries syslinux's text, yet ReadGeometry must still read it as FAT32
    // with the one sector per cluster mkfs.fat gave.
    QVERIFY(boot.contains("SYSLINUX"));
    FatMirror::Geometry geometry;
    QVERIFY2(FatMirror::ReadGeometry(boot, &geometry, &error), qPrintable(error));
    QCOMPARE(geometry.bits, 32);
    QCOMPARE(geometry.sectorsPerCluster, 1);
}

void TstFatMirror::refusesWhatIsNoFat_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("error");
    // All zeros lack the 0x55 0xAA signature; the signature alone passes that check but not the
    // FAT check, so each row gets its own message.
    QTest::newRow("zeros") << QByteArray(4096, '\0') << "the volume has no boot sector.";
    QByteArray odd(4096, '\0');
    odd[510] = char(0x55);
    odd[511] = char(0xAA);
    QTest::newRow("signature only") << odd << "the volume holds no FAT file system.";
}

void TstFatMirror::refusesWhatIsNoFat()
{
    QFETCH(QByteArray, head);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteFile(dir.filePath("volume.img"), head));
    const int fd = ::open(QFile::encodeName(dir.filePath("volume.img")).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    FatMirror mirror;
    QString error;
    // Open must fail, and the message it leaves is compared with the column.
    QVERIFY(!mirror.Open(fd, &error));
    ::close(fd);
    QTEST(error, "error");
}

void TstFatMirror::fatEntries_data()
{
    QTest::addColumn<QByteArray>("fat");
    QTest::addColumn<int>("bits");
    QTest::addColumn<uint>("cluster");
    QTest::addColumn<uint>("entry");
    // FAT12 packs two entries into three bytes: 0x123 and 0x456 as 23 61 45.
    const QByteArray fat12("\xF8\xFF\xFF\x23\x61\x45", 6);
    QTest::newRow("FAT12 even") << fat12 << 12 << 2u << 0x123u;
    QTest::newRow("FAT12 odd") << fat12 << 12 << 3u << 0x456u;
    QTest::newRow("FAT16") << QByteArray("\xF8\xFF\xFF\xFF\x34\x12", 6) << 16 << 2u << 0x1234u;
    QTest::newRow("FAT32 keeps 28 bits")
        << QByteArray("\xF8\xFF\xFF\x0F\xFF\xFF\xFF\x0F\x78\x56\x34\xF2", 12) << 32 << 2u
        << 0x02345678u;
    // A FAT16 table of 4 bytes holds only two entries, so cluster 9 is past its end and the
    // expected value is 0xFFFFFFFF.
    QTest::newRow("past the table") << QByteArray("\xF8\xFF\xFF\xFF", 4) << 16 << 9u << 0xFFFFFFFFu;
}

void TstFatMirror::fatEntries()
{
    QFETCH(QByteArray, fat);
    QFETCH(int, bits);
    QFETCH(uint, cluster);
    // The entry is cast to uint to match the column's type in the comparison.
    QTEST(uint(FatMirror::Entry(fat, bits, cluster)), "entry");
}

QTEST_GUILESS_MAIN(TstFatMirror)
#include "tst_fatmirror.moc"
