/*
 * Unit tests for the ISO 9660 reader and the boot planner, run against images built byte by byte
 * in memory. The helpers in the anonymous namespace lay out a primary volume descriptor, a
 * terminator and directory blocks with optional Rock Ridge entries. Iso9660Reader::Read turns
 * these into a Volume whose paths, sizes and warnings are checked. BootPlan::Make is given
 * hand-made El Torito catalogs, boot-image heads and file lists, and is checked for the tool
 * arguments it builds and the first step it must save outside the tree. BootPlan::Stage is then
 * run against a temporary folder.
 */
#include "runtime/image/BootPlan.h"
#include "runtime/image/Iso9660Reader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Volume = Iso9660Reader::Volume;

namespace {

// Logical block size used for every built image and for the block offsets of directory extents.
constexpr int Block = 2048;

// Writes v little-endian at byte offset at; the array must already be long enough.
void Put32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// ISO 9660 both-byte-order field: the little-endian copy at at, then the big-endian copy at at+4,
// eight bytes in all.
void PutBoth32(QByteArray& b, int at, quint32 v)
{
    Put32(b, at, v);
    for (int i = 0; i < 4; ++i)
        b[at + 4 + i] = char((v >> (8 * (3 - i))) & 0xFF);
}

// One directory record; su is the system use area (Rock Ridge entries).
QByteArray Record(const QByteArray& name, quint32 extent, quint32 size, bool dir,
                  const QByteArray& su = {})
{
    // 33 bytes is the fixed record header; byte 25 holds the flags (0x02 marks a folder) and byte
    // 32 the name length.
    QByteArray r(33, '\0');
    PutBoth32(r, 2, extent);
    PutBoth32(r, 10, size);
    r[25] = dir ? 0x02 : 0x00;
    r[32] = char(name.size());
    r += name;
    // The header is odd, so an even-length name needs one pad byte to keep the system use area at
    // an even offset; for example "DOCS" gives 33+4=37, padded to 38.
    if (name.size() % 2 == 0)
        r += '\0';
    r += su;
    // The whole record is padded to even length before byte 0 receives its final size.
    if (r.size() % 2)
        r += '\0';
    r[0] = char(r.size());
    return r;
}

// A Rock Ridge NM entry: its length is 5 plus the name, then version 1 and flags. Flag 1 asks the
// reader to join the next NM, as in the split-name row.
QByteArray Nm(const QByteArray& name, quint8 flags = 0)
{
    QByteArray e("NM");
    e += char(5 + name.size());
    e += char(1);
    e += char(flags);
    return e + name;
}

// Rock Ridge marker placed in the "." record of the root; rows that pass it expect rockRidge to be
// true.
const QByteArray Sp = QByteArray("SP\x07\x01\xBE\xEF\x00", 7);

// A directory block: ".", "..", then the records.
QByteArray Directory(quint32 self, quint32 parent, const QList<QByteArray>& records,
                     const QByteArray& dotSu = {})
{
    // "." and ".." are the one-byte names 0 and 1. Each of these records is 34 bytes, so the first
    // real record starts at byte 68.
    QByteArray d = Record(QByteArray(1, '\0'), self, Block, true, dotSu) +
                   Record(QByteArray(1, '\1'), parent, Block, true);
    for (const QByteArray& r : records)
        d += r;
    // Pads to exactly one block, which also truncates records that overflow.
    d.resize(Block, '\0');
    return d;
}

// An image whose root folder is at block 18 and further blocks follow from 19.
QByteArray Image(const QByteArray& root, const QList<QByteArray>& more = {},
                 const QByteArray& volumeId = "TESTVOL")
{
    // Blocks 0 to 15 stay zero; the descriptor goes at block 16, the terminator at 17, the root at
    // 18.
    QByteArray img(16 * Block, '\0');
    QByteArray pvd(Block, '\0');
    pvd[0] = 1;
    pvd.replace(1, 5, "CD001");
    pvd[6] = 1;
    pvd.replace(40, 32, volumeId.leftJustified(32, ' '));
    // Volume size in blocks is the descriptor area plus the root plus each extra block.
    PutBoth32(pvd, 80, 19 + more.size());
    // Only the little-endian half of the block size is written; the odd-block-size row overwrites
    // these two bytes.
    pvd[128] = char(Block & 0xFF);
    pvd[129] = char(Block >> 8);
    const QByteArray rootRecord = Record(QByteArray(1, '\0'), 18, Block, true);
    // The root directory record sits at byte 156 of the descriptor and points at block 18.
    pvd.replace(156, rootRecord.size(), rootRecord);
    QByteArray end(Block, '\0');
    end[0] = char(0xFF);
    end.replace(1, 5, "CD001");
    img += pvd + end + root;
    for (const QByteArray& b : more)
        img += b.leftJustified(Block, '\0');
    return img;
}

// Wraps the bytes in a read-only QBuffer so the reader sees a device.
std::optional<Volume> ReadBytes(const QByteArray& bytes, QString* error = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Iso9660Reader::Read(buffer, error);
}

// Flattens entries to "path[/]@extent:size", so a single string comparison checks order, the
// folder flag, the location and the size.
QStringList Paths(const Volume& v)
{
    QStringList paths;
    for (const auto& e : v.entries)
        paths << e.path + (e.isDir ? "/" : "") + QLatin1Char('@') + QString::number(e.extent) +
                     QLatin1Char(':') + QString::number(e.size);
    return paths;
}

Iso9660Reader::Entry File(const QString& path, quint32 extent, quint64 size)
{
    Iso9660Reader::Entry file;
    file.path = path;
    file.extent = extent;
    file.size = size;
    return file;
}

// Builds a catalog entry; loadRba is in 2048-byte blocks, and sectorCount is compared by the rows
// as 512-byte units.
ElTorito::BootEntry Entry(bool isDefault, quint8 media, quint16 count, quint32 rba,
                          quint8 platform = ElTorito::X86, bool bootable = true)
{
    ElTorito::BootEntry e;
    e.isDefault = isDefault;
    e.bootable = bootable;
    e.mediaType = media;
    e.sectorCount = count;
    e.loadRba = rba;
    e.platform = platform;
    return e;
}

// A 512-byte boot head whose info table holds the descriptor block at 8, the file block at 12 and
// the length at 16.
QByteArray InfoTable(quint32 pvd, quint32 file, quint32 length)
{
    QByteArray head(512, '\0');
    Put32(head, 8, pvd);
    Put32(head, 12, file);
    Put32(head, 16, length);
    return head;
}

// A master boot record with one partition entry at 446: its start and count are at +8 and +12, and
// the 55 AA signature closes the record.
QByteArray Mbr(quint32 start, quint32 count)
{
    QByteArray mbr(512, '\0');
    mbr[446 + 4] = 0x0C;
    Put32(mbr, 446 + 8, start);
    Put32(mbr, 446 + 12, count);
    mbr[510] = 0x55;
    mbr[511] = char(0xAA);
    return mbr;
}

} // namespace

// Needed so addColumn and QFETCH can carry these list types.
Q_DECLARE_METATYPE(QList<ElTorito::BootEntry>)
Q_DECLARE_METATYPE(QList<Iso9660Reader::Entry>)

class TestBootPlanUnit : public QObject
{
    Q_OBJECT

private slots:
    void readsTree_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("rockRidge");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("warnings");

        // Root entries come before DOCS contents. ";1" and a trailing "." are stripped, so
        // NOEXT.;1 becomes NOEXT.
        QTest::newRow("iso names lose version and empty extension")
            << Image(
                   Directory(18, 18,
                             {Record("DOCS", 19, Block, true), Record("README.TXT;1", 30, 5, false),
                              Record("NOEXT.;1", 31, 0, false)}),
                   {Directory(19, 18, {Record("A.BIN;1", 32, 4096, false)})})
            << false
            << QStringList{"DOCS/@19:2048", "README.TXT@30:5", "NOEXT@31:0", "DOCS/A.BIN@32:4096"}
            << 0;
        // The CE entry is 0x1c = 28 bytes, 4 of header plus 24 of payload. It points to block 19,
        // offset 100, length 16, which is exactly the 5+11 bytes of the NM after 100 zero bytes.
        QTest::newRow("rock ridge names, split NM and continuation")
            << Image(Directory(
                         18, 18,
                         {Record("LONGNA00.TXT;1", 30, 7, false, Nm("a long ", 1) + Nm("name.txt")),
                          Record(
                              "CE.;1", 31, 1, false,
                              QByteArray("CE\x1c\x01", 4) +
                                  [] {
                                      QByteArray c(24, '\0');
                                      PutBoth32(c, 0, 19);
                                      PutBoth32(c, 8, 100);
                                      PutBoth32(c, 16, 16);
                                      return c;
                                  }())},
                         Sp),
                     {QByteArray(100, '\0') + Nm("from ce.txt")})
            << true << QStringList{"a long name.txt@30:7", "from ce.txt@31:1"} << 0;
        // Flag 0x80 marks a record continued by the next one of the same name. The reader keeps
        // the first extent 30 and sums the sizes, 4096+100=4196.
        QTest::newRow("a file of two extents")
            << Image(Directory(18, 18,
                               {[] {
                                    QByteArray r = Record("BIG;1", 30, 4096, false);
                                    r[25] = char(0x80);
                                    return r;
                                }(),
                                Record("BIG;1", 32, 100, false), Record("BIG2;1", 33, 1, false)}))
            << false << QStringList{"BIG@30:4196", "BIG2@33:1"} << 0;
        // "../evil" and ".." are dropped with one warning each; only "ok" remains.
        QTest::newRow("unsafe names are skipped")
            << Image(Directory(18, 18,
                               {Record("A;1", 30, 1, false, Nm("../evil")),
                                Record("B;1", 31, 1, false, Nm("..")),
                                Record("C;1", 32, 1, false, Nm("ok"))},
                               Sp))
            << true << QStringList{"ok@32:1"} << 2;
        // LOOP points back at block 18. It is listed but not entered again, which costs one
        // warning.
        QTest::newRow("a folder that is its own parent")
            << Image(Directory(18, 18, {Record("LOOP", 18, Block, true)})) << false
            << QStringList{"LOOP/@18:2048"} << 1;
        QTest::newRow("record shorter than its header") << Image([] {
            QByteArray d = Directory(18, 18, {Record("OK;1", 30, 1, false)});
            // Byte 68+38 is where a record after the 38-byte OK;1 would begin; a length of 20 is
            // below the 33-byte header. OK stays and one warning is raised.
            d[68 + 38] = char(20);
            return d;
        }()) << false << QStringList{"OK@30:1"} << 1;
        QTest::newRow("name length past the record") << Image([] {
            QByteArray d = Directory(18, 18, {Record("X;1", 30, 1, false)});
            // Sets the name-length byte of X;1 to 100, past its 36-byte record, so nothing is
            // listed and one warning is given.
            d[68 + 32] = char(100);
            return d;
        }()) << false << QStringList{} << 1;
        // Extent 9000 lies past the 19-block volume. The folder is listed but not read.
        QTest::newRow("folder extent past the end")
            << Image(Directory(18, 18, {Record("FAR", 9000, Block, true)})) << false
            << QStringList{"FAR/@9000:2048"} << 1;
    }

    void readsTree()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, rockRidge);
        QFETCH(QStringList, paths);
        QFETCH(int, warnings);
        // Every image here uses the default volume ID, and each must parse; failures show up only
        // as warnings.
        const auto volume = ReadBytes(image);
        QVERIFY(volume);
        QCOMPARE(volume->volumeId, QStringLiteral("TESTVOL"));
        QCOMPARE(volume->rockRidge, rockRidge);
        QCOMPARE(Paths(*volume), paths);
        // Prints the warnings on failure so a wrong count can be diagnosed.
        QVERIFY2(volume->warnings.size() == warnings, qPrintable(volume->warnings.join('\n')));
    }

    void refusesWhatIsNoImage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // No CD001 descriptor at block 16.
        QTest::newRow("zeros") << QByteArray(40 * Block, '\0');
        QTest::newRow("odd block size") << [] {
            QByteArray img = Image(Directory(18, 18, {}));
            // Block size 7 replaces 2048 in the descriptor at block 16.
            img[16 * Block + 128] = 7;
            img[16 * Block + 129] = 0;
            return img;
        }();
    }

    void refusesWhatIsNoImage()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(!ReadBytes(bytes, &error));
        // A refusal must always explain itself through the error string.
        QVERIFY(!error.isEmpty());
    }

    void capsDepthAndEntries()
    {
        // Each folder holds the next one: 40 levels deep.
        QList<QByteArray> blocks;
        for (quint32 i = 0; i < 40; ++i)
            blocks << Directory(19 + i, 18 + i, {Record("D", 20 + i, Block, true)});
        const QByteArray img = Image(Directory(18, 18, {Record("D", 19, Block, true)}), blocks);
        QBuffer buffer;
        buffer.setData(img);
        buffer.open(QIODevice::ReadOnly);
        Iso9660Reader::Limits limits;
        limits.maxDepth = 5;
        auto v = Iso9660Reader::Read(buffer, limits);
        QVERIFY(v);
        // With maxDepth 5 the reader keeps 6 entries (depth 0 to 5) and warns once.
        QCOMPARE(v->entries.size(), 6);
        QCOMPARE(v->warnings.size(), 1);
        // Resets every limit before testing maxEntries alone; the same buffer is read again.
        limits = {};
        limits.maxEntries = 3;
        v = Iso9660Reader::Read(buffer, limits);
        QVERIFY(v);
        QCOMPARE(v->entries.size(), 3);
        QVERIFY(!v->warnings.isEmpty());
    }

    void plansEachBootEntry_data()
    {
        QTest::addColumn<QList<ElTorito::BootEntry>>("entries");
        QTest::addColumn<QList<QByteArray>>("heads");
        QTest::addColumn<QList<Iso9660Reader::Entry>>("files");
        QTest::addColumn<QStringList>("arguments");
        // Only the first step with inTree false is compared.
        QTest::addColumn<qint64>("savedBytes"); // of the first saved step, -1 when none

        // 38912 bytes at block 40 is 19 blocks, ending at block 58.
        const auto boot = File("boot/loader.bin", 40, 38912);
        const auto cat = File("boot/boot.cat", 30, 2048);
        // The loader file sits at the entry's load block. Its table names block 40 and the length
        // 38912, matching the file, so -boot-info-table is added, and the catalog at block 30 is
        // named by its path.
        QTest::newRow("no emulation with boot-info table")
            << QList{Entry(true, ElTorito::NoEmulation, 4, 40)} << QList{InfoTable(16, 40, 38912)}
            << QList{cat, boot} << QStringList{"-b",
                                               "boot/loader.bin",
                                               "-no-emul-boot",
                                               "-boot-load-size",
                                               "4",
                                               "-boot-info-table",
                                               "-c",
                                               "boot/boot.cat"}
            << qint64(-1);
        // A table length of 2048 differs from the file size, so the head is not taken as an info
        // table.
        QTest::newRow("table of another length is no table")
            << QList{Entry(true, ElTorito::NoEmulation, 4, 40)} << QList{InfoTable(16, 40, 2048)}
            << QList{cat, boot}
            << QStringList{"-b", "boot/loader.bin", "-no-emul-boot", "-boot-load-size", "4",
                           "-c", "boot/boot.cat"}
            << qint64(-1);
        QTest::newRow("diskette in the tree")
            << QList{Entry(true, ElTorito::Diskette144, 1, 40)} << QList<QByteArray>{}
            << QList{cat, File("floppy.img", 40, 1474560)}
            << QStringList{"-b", "floppy.img", "-c", "boot/boot.cat"} << qint64(-1);
        // 4096 bytes is not the 1474560 bytes a 1.44 MB diskette needs. The image is saved in full
        // under a generated name and hidden from both name trees.
        QTest::newRow("diskette of the wrong size is saved whole")
            << QList{Entry(true, ElTorito::Diskette144, 1, 40)} << QList<QByteArray>{}
            << QList{cat, File("floppy.img", 40, 4096)}
            << QStringList{"-b",    "orvane-boot-1.img", "-c",           "boot/boot.cat",
                           "-hide", "orvane-boot-1.img", "-hide-joliet", "orvane-boot-1.img"}
            << qint64(1474560);
        // The planner sizes the disk as partition start plus count, (63+2000)*512 = 1056256 bytes.
        QTest::newRow("hidden hard disk sized by its partitions")
            << QList{Entry(true, ElTorito::HardDisk, 1, 40)} << QList{Mbr(63, 2000)} << QList{cat}
            << QStringList{"-b",
                           "orvane-boot-1.img",
                           "-hard-disk-boot",
                           "-c",
                           "boot/boot.cat",
                           "-hide",
                           "orvane-boot-1.img",
                           "-hide-joliet",
                           "orvane-boot-1.img"}
            << qint64(2063 * 512);
        // EFI at block 60 has no sector count, so it is saved up to the next known extent, block
        // 100: 40 blocks, 81920 bytes. The non-bootable third entry adds no arguments. No file
        // lies at block 30, so the catalog is hidden too.
        QTest::newRow("bios in tree, hidden efi up to the next extent, hidden catalog")
            << QList{Entry(true, ElTorito::NoEmulation, 4, 40),
                     Entry(false, ElTorito::NoEmulation, 0, 60, ElTorito::Efi),
                     Entry(false, ElTorito::NoEmulation, 4, 70, ElTorito::X86, false)}
            << QList<QByteArray>{} << QList{boot, File("orvane-boot-1.img", 100, 10)}
            << QStringList{"-b",
                           "boot/loader.bin",
                           "-no-emul-boot",
                           "-boot-load-size",
                           "4",
                           "-eltorito-alt-boot",
                           "-e",
                           "orvane-boot-1-2.img",
                           "-no-emul-boot",
                           "-c",
                           "orvane-boot.catalog",
                           "-hide",
                           "orvane-boot-1-2.img",
                           "-hide-joliet",
                           "orvane-boot-1-2.img",
                           "-hide",
                           "orvane-boot.catalog",
                           "-hide-joliet",
                           "orvane-boot.catalog"}
            << qint64(40 * 2048);
        // Block 400 lies past the 200-block volume and no extent follows it. The saved size is 4
        // loaded sectors of 512 bytes, 2048.
        QTest::newRow("hidden loader without anything after it: loaded sectors")
            << QList{Entry(true, ElTorito::NoEmulation, 4, 400)} << QList<QByteArray>{}
            << QList{cat} << QStringList{"-b",
                                         "orvane-boot-1.img",
                                         "-no-emul-boot",
                                         "-boot-load-size",
                                         "4",
                                         "-c",
                                         "boot/boot.cat",
                                         "-hide",
                                         "orvane-boot-1.img",
                                         "-hide-joliet",
                                         "orvane-boot-1.img"}
            << qint64(2048);
    }

    void plansEachBootEntry()
    {
        QFETCH(QList<ElTorito::BootEntry>, entries);
        QFETCH(QList<QByteArray>, heads);
        QFETCH(QList<Iso9660Reader::Entry>, files);
        QFETCH(QStringList, arguments);
        QFETCH(qint64, savedBytes);
        ElTorito::BootCatalog catalog;
        // Sector 30 matches the extent of the cat file in the rows that include it.
        catalog.sector = 30;
        catalog.entries = entries;
        Volume volume;
        volume.volumeId = QStringLiteral("VOL");
        volume.volumeBlocks = 200;
        volume.entries = files;
        const BootPlan plan = BootPlan::Make(catalog, volume, heads);
        // Without Rock Ridge no -R follows the volume ID.
        QCOMPARE(plan.arguments, QStringList({"-V", "VOL", "-J", "-joliet-long"}) + arguments);
        qint64 saved = -1;
        for (const auto& step : plan.steps) {
            if (!step.inTree && saved < 0)
                saved = step.saveBytes;
        }
        QCOMPARE(saved, savedBytes);
    }

    void imageWithoutCatalogKeepsItsVolume()
    {
        QByteArray img = Image(Directory(18, 18, {Record("A;1", 30, 1, false, Nm("a"))}, Sp));
        QBuffer buffer(&img);
        buffer.open(QIODevice::ReadOnly);
        Volume volume;
        // The Rock Ridge image has no boot catalog. The plan has no steps but keeps the volume ID
        // and -R, and fills the volume out-parameter.
        const auto plan = BootPlan::ForImage(buffer, &volume);
        QVERIFY(plan);
        QVERIFY(plan->steps.isEmpty());
        QCOMPARE(plan->arguments, QStringList({"-V", "TESTVOL", "-R", "-J", "-joliet-long"}));
        QCOMPARE(volume.entries.size(), 1);

        QByteArray zeros(40 * Block, '\0');
        QBuffer none(&zeros);
        none.open(QIODevice::ReadOnly);
        QString error;
        // A null volume pointer is allowed; the error is still set.
        QVERIFY(!BootPlan::ForImage(none, nullptr, &error));
        QVERIFY(!error.isEmpty());
    }

    void stagesSavedImagesAndDropsTheOldCatalog()
    {
        QByteArray img(50 * Block, '\0');
        // A marker at block 40 proves the saved bytes come from the right offset.
        img.replace(40 * Block, 4, "BOOT");
        QBuffer buffer(&img);
        buffer.open(QIODevice::ReadOnly);
        BootPlan plan;
        BootPlan::Step step;
        step.file = QStringLiteral("orvane-boot-1.img");
        step.saveBlock = 40;
        step.saveBytes = 3 * Block;
        plan.steps << step;
        plan.oldCatalog = QStringLiteral("boot/boot.cat");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("boot")));
        // The old catalog must exist beforehand so the test can see Stage delete it.
        QFile old(dir.filePath(plan.oldCatalog));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QString error;
        QVERIFY2(plan.Stage(buffer, dir.path(), &error), qPrintable(error));
        QVERIFY(!QFile::exists(dir.filePath(plan.oldCatalog)));
        QFile saved(dir.filePath(step.file));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // 3 blocks from block 40 are copied byte for byte.
        QCOMPARE(saved.readAll(), img.mid(40 * Block, 3 * Block));

        // Past the end of the image: refused, and no partial file stays.
        plan.steps[0].saveBlock = 49;
        // Blocks 49 to 51 end past the 50-block image. The file written by the previous call must
        // be gone afterwards.
        QVERIFY(!plan.Stage(buffer, dir.path(), &error));
        QVERIFY(!QFile::exists(dir.filePath(step.file)));
        // A name that leaves the staging folder is refused.
        plan.steps[0].saveBlock = 40;
        plan.oldCatalog = QStringLiteral("../outside.cat");
        QVERIFY(!plan.Stage(buffer, dir.path(), &error));
        // The error text names the cause as leaving the folder.
        QVERIFY(error.contains(QLatin1String("leaves")));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestBootPlanUnit)
#include "tst_bootplanunit.moc"
