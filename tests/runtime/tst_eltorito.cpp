/*
 * Builds El Torito images byte by byte in memory and checks that Util::BootExtract saves the
 * default entry's boot image or nothing, that ElTorito::ParseCatalog and ReadCatalog return the
 * right entries and warnings, and that Util::Read reports short and failed reads. Each test gets a
 * fresh TestEnv from init and drops it in cleanup; its scratch directory holds every file the
 * tests write. The last tests build real images with genisoimage and skip when it is not
 * installed.
 */
#include "runtime/image/BootExtract.h"
#include "runtime/image/ElTorito.h"
#include "tests/support/TestEnv.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// Every offset in these tests is a count of 2048-byte sectors.
constexpr int Sector = 2048;
// The boot record written by bootRecord points here by default; image() places the catalog at this
// sector.
constexpr int CatalogSector = 19;
// Load address of the default entry; image() appends the boot bytes from this sector on.
constexpr int BootSector = 20;

// Little-endian: put16(d, 0, 0x1234) stores 0x34 then 0x12.
void put16(QByteArray& data, int offset, quint16 value)
{
    data[offset] = char(value & 0xFF);
    data[offset + 1] = char(value >> 8);
}

// Two little-endian halves, low half first: 0x12345678 becomes 78 56 34 12.
void put32(QByteArray& data, int offset, quint32 value)
{
    put16(data, offset, quint16(value & 0xFFFF));
    put16(data, offset + 2, quint16(value >> 16));
}

// Test content that shows reading from the wrong place: seed makes images from different seeds
// differ.
QByteArray pattern(int size, int seed = 1)
{
    QByteArray data(size, '\0');
    // Without the i / 512 term bytes repeat every 256, since 31 * 256 is a multiple of 256; the
    // term moves each 512-byte block by one (i = 0 gives 17, i = 512 gives 18), so an off-by-one
    // 512-byte sector is caught.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31 + seed * 17 + i / 512) & 0xFF);
    return data;
}

// Byte 0 stays 0 (boot record type), bytes 1-5 are the standard identifier, byte 6 the version,
// then the system identifier and, at 71, the catalog sector.
QByteArray bootRecord(quint32 catalogSector = CatalogSector)
{
    QByteArray sector(Sector, '\0');
    sector.replace(1, 5, "CD001");
    sector[6] = 1;
    sector.replace(7, 23, ElTorito::BootRecord::ElToritoSystemId);
    // The catalog pointer can be moved past the image end to build invalid images, as
    // bootRecord(5000) does.
    put32(sector, 71, catalogSector);
    return sector;
}

// Header ID 1, platform, an ID string, the checksum at 28 and the key bytes 0x55 0xAA at 30 and
// 31.
QByteArray validationEntry(quint8 platform = 0)
{
    QByteArray entry(32, '\0');
    entry[0] = 1;
    entry[1] = char(platform);
    entry.replace(4, 6, "ORVANE");
    entry[30] = char(0x55);
    entry[31] = char(0xAA);
    quint16 sum = 0;
    // Adds the sixteen little-endian words while the checksum field at 28 is still zero.
    for (int i = 0; i < 32; i += 2)
        sum = quint16(sum + (quint8(entry[i]) | (quint8(entry[i + 1]) << 8)));
    // Storing the negated sum makes all sixteen words add to 0 mod 0x10000: a sum of 0x1234 stores
    // 0xEDCC, and 0x1234 + 0xEDCC = 0x10000.
    put16(entry, 28, quint16(-sum));
    return entry;
}

// Indicator (0x88 bootable, 0 not), media byte, load segment, system type, sector count and load
// sector, at their El Torito offsets.
QByteArray bootEntry(quint8 indicator, quint8 media, quint16 count, quint32 rba,
                     quint16 segment = 0, quint8 system = 0)
{
    QByteArray entry(32, '\0');
    entry[0] = char(indicator);
    entry[1] = char(media);
    put16(entry, 2, segment);
    entry[4] = char(system);
    put16(entry, 6, count);
    put32(entry, 8, rba);
    return entry;
}

// Indicator 0x90 means more headers follow and 0x91 marks the last one; count is the number of
// entries in the section.
QByteArray sectionHeader(quint8 indicator, quint8 platform, quint16 count)
{
    QByteArray header(32, '\0');
    header[0] = char(indicator);
    header[1] = char(platform);
    put16(header, 2, count);
    return header;
}

// Pads to a full sector, so an empty array yields an all-zero sector.
QByteArray sectorOf(const QByteArray& start)
{
    QByteArray sector = start;
    sector.resize(Sector, '\0');
    return sector;
}

// Sectors 0-16 empty, the boot record at 17, the catalog at 19, the boot image from 20.
QByteArray image(const QByteArray& record, const QByteArray& catalog, const QByteArray& boot)
{
    QByteArray bytes(17 * Sector, '\0');
    bytes += sectorOf(record);
    // Sector 18 stays zero, so nothing but the pointer at 71 leads to the catalog.
    bytes += QByteArray(Sector, '\0');
    bytes += sectorOf(catalog);
    bytes += boot;
    return bytes;
}

// A catalog holding only the default entry, right after a correct validation entry.
QByteArray catalogWith(const QByteArray& defaultEntry)
{
    return validationEntry() + defaultEntry;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file reads as empty, which differs from any expected content but an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY and QCOMPARE return from this helper only, so a failed write makes the test fail but
    // does not stop its caller.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestElTorito final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void extractFromBytes_data();
    void extractFromBytes();
    void extractReplacesAnOlderBootImage();
    void loadAddressBeyond2GiB_data();
    void loadAddressBeyond2GiB();
    void read_data();
    void read();

    void parseCatalog_data();
    void parseCatalog();
    void readCatalogRefusesInvalidImages();

    void genisoimageImages_data();
    void genisoimageImages();
    void genisoimageEfiCatalog();

private:
    // Valid only between init and cleanup, while m_env exists.
    QString path(const QString& relative) const { return m_env->Scratch() + "/" + relative; }
    QString genisoimage();
    std::unique_ptr<TestEnv> m_env;
};

// Qt Test calls this before each test function, so no file from one test can satisfy the next.
void TestElTorito::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestElTorito::cleanup()
{
    m_env.reset();
}

void TestElTorito::extractFromBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    // -1: no file is written.
    QTest::addColumn<int>("savedBytes");

    // Three sectors of boot data, 6144 bytes, at sectors 20-22.
    const QByteArray boot = pattern(3 * Sector);
    // Four 512-byte virtual sectors, so the saved image should be 4 * 512 = 2048 bytes.
    const QByteArray noEmulation4 = catalogWith(bootEntry(0x88, 0, 4, BootSector));
    const QByteArray good = image(bootRecord(), noEmulation4, boot);

    QTest::newRow("no emulation, 4 sectors") << good << true << 2048;

    QByteArray terminator = bootRecord();
    // Type 0xFF is the set terminator, so sector 17 holds no boot record.
    terminator[0] = char(0xFF);
    QTest::newRow("no boot record (terminator at 17)")
        << image(terminator, noEmulation4, boot) << false << -1;
    // sectorOf(QByteArray()) gives a zero sector with no standard identifier.
    QTest::newRow("nothing at 17") << image(QByteArray(), noEmulation4, boot) << false << -1;
    QByteArray version2 = bootRecord();
    version2[6] = 2;
    QTest::newRow("version 2") << image(version2, noEmulation4, boot) << false << -1;
    QByteArray wrongStandard = bootRecord();
    wrongStandard.replace(1, 5, "CD002");
    QTest::newRow("bad standard identifier")
        << image(wrongStandard, noEmulation4, boot) << false << -1;
    QByteArray wrongSystem = bootRecord();
    wrongSystem.replace(7, 23, "EL TORITO SPECIFICATIOM");
    QTest::newRow("bad system identifier") << image(wrongSystem, noEmulation4, boot) << false << -1;
    QByteArray tail = bootRecord();
    // Bytes past the 23 written at 7 are expected to be ignored, so the image stays valid.
    tail.replace(30, 9, "ANYTHING!");
    QTest::newRow("anything in system id bytes 30-38")
        << image(tail, noEmulation4, boot) << true << 2048;
    // The catalog pointer 5000 lies at byte 10240000, far past the image end.
    QTest::newRow("catalog past the end")
        << image(bootRecord(5000), noEmulation4, boot) << false << -1;
    // Ten sectors end before sector 17.
    QTest::newRow("image shorter than the boot record")
        << QByteArray(10 * Sector, '\0') << false << -1;

    // A catalog check is expected to reject the image when either key byte is wrong.
    QByteArray key55 = noEmulation4;
    key55[30] = char(0x54);
    QTest::newRow("key byte 0x55 wrong") << image(bootRecord(), key55, boot) << false << -1;
    QByteArray keyAA = noEmulation4;
    keyAA[31] = char(0xAB);
    QTest::newRow("key byte 0xAA wrong") << image(bootRecord(), keyAA, boot) << false << -1;
    QByteArray header = noEmulation4;
    header[0] = 0;
    QTest::newRow("header ID wrong") << image(bootRecord(), header, boot) << false << -1;
    QByteArray checksum = noEmulation4;
    // Only the checksum is off; BootExtract is expected to accept the image since the header ID
    // and key bytes are right.
    checksum[28] = char(checksum[28] + 1);
    QTest::newRow("wrong checksum, keys right")
        << image(bootRecord(), checksum, boot) << true << 2048;

    // A well-formed image whose default entry is not bootable: BootExtract returns true yet writes
    // no file.
    QTest::newRow("not bootable") << image(bootRecord(),
                                           catalogWith(bootEntry(0x00, 0, 4, BootSector)), boot)
                                  << true << -1;
    QTest::newRow("indicator neither 0x88 nor 0")
        << image(bootRecord(), catalogWith(bootEntry(0x80, 0, 4, BootSector)), boot) << true << -1;
    // A count of 0 saves zero bytes but still creates the file.
    QTest::newRow("sector count 0 writes an empty file")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 0, 0, BootSector)), boot) << true << 0;
    // 13 * 512 = 6656 bytes from sector 20 run past the 6144 boot bytes in the image.
    QTest::newRow("boot image past the end of the file")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 0, 13, BootSector)), boot) << true << -1;
    // Sector 900 starts at byte 1843200, past the image end.
    QTest::newRow("load RBA past the end of the file")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 0, 4, 900)), boot) << true << -1;

    // 2949120 bytes, large enough for the biggest diskette size below.
    const QByteArray bigBoot = pattern(2949120);
    // For diskette media the saved size comes from the media type, 1228800 for type 1, and the
    // count of 1 is ignored.
    QTest::newRow("1.2 MB diskette, count 1")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 1, 1, BootSector)), bigBoot) << true
        << 1228800;
    QTest::newRow("1.44 MB diskette, count 1")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 2, 1, BootSector)), bigBoot) << true
        << 1474560;
    // Type 0xF2 still saves 1474560 bytes: the high bits of the media byte are ignored, and the
    // count 2880 does not change the diskette size.
    QTest::newRow("1.44 MB diskette, high bits of the media byte set")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 0xF2, 2880, BootSector)), bigBoot)
        << true << 1474560;
    QTest::newRow("2.88 MB diskette, count 1")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 3, 1, BootSector)), bigBoot) << true
        << 2949120;
    // 2949120 bytes from sector 20 exceed the 6144 boot bytes present, so no file is written.
    QTest::newRow("2.88 MB diskette longer than the file")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 3, 1, BootSector)), boot) << true << -1;
    // Hard disk emulation counts 512-byte sectors: 8 * 512 = 4096.
    QTest::newRow("hard disk, 8 sectors")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 4, 8, BootSector)), boot) << true
        << 4096;
    // An unknown media type is also sized by count: 3 * 512 = 1536.
    QTest::newRow("unknown media type 7, 3 sectors")
        << image(bootRecord(), catalogWith(bootEntry(0x88, 7, 3, BootSector)), boot) << true
        << 1536;
}

void TestElTorito::extractFromBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, savedBytes);

    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const QString output = path("boot.bin");
    // This overload reads through any QIODevice; the second pass below uses the path overload.
    QCOMPARE(Util::BootExtract(buffer, output), valid);
    // Rows that save nothing end here, so the file route runs only for rows that write a file.
    if (savedBytes < 0) {
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    // The saved image must be exactly savedBytes long, starting at sector 20.
    QCOMPARE(readFile(output), bytes.mid(BootSector * Sector, savedBytes));

    // The same through a file on disk.
    const QString imagePath = path("image.iso");
    writeFile(imagePath, bytes);
    // Removing the first run's output makes the path route prove it writes the file itself.
    QFile::remove(output);
    QCOMPARE(Util::BootExtract(imagePath, output), valid);
    QCOMPARE(readFile(output), bytes.mid(BootSector * Sector, savedBytes));
}

void TestElTorito::extractReplacesAnOlderBootImage()
{
    QByteArray bytes =
        image(bootRecord(), catalogWith(bootEntry(0x88, 0, 4, BootSector)), pattern(Sector));
    const QString output = path("boot.bin");
    // An older 5000-byte file longer than the new image: equal content afterwards proves the file
    // is replaced, not overwritten in place.
    writeFile(output, QByteArray(5000, 'o'));
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(Util::BootExtract(buffer, output));
    QCOMPARE(readFile(output), pattern(Sector));
    // A missing source image makes extraction fail.
    QVERIFY(!Util::BootExtract(path("missing.iso"), output));
}

void TestElTorito::loadAddressBeyond2GiB_data()
{
    QTest::addColumn<quint32>("rba");
    QTest::newRow("past 2 GiB") << quint32(0x100001);
    QTest::newRow("past 4 GiB") << quint32(0x200003);
}

void TestElTorito::loadAddressBeyond2GiB()
{
    QFETCH(quint32, rba);
    // 0x100001 * 2048 = 0x80000800, just past 2 GiB, and 0x200003 * 2048 = 0x100001800, past 4
    // GiB; the qint64 cast keeps the second from wrapping in 32 bits.
    const qint64 offset = qint64(rba) * Sector;
    const QByteArray boot = pattern(Sector, 7);
    const QString imagePath = path("sparse.iso");
    {
        QFile file(imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A sparse file: only the written sectors take space.
        QVERIFY(file.resize(offset + Sector));
        // Only the boot record, the catalog and the boot sector are written; the rest of the file
        // stays unwritten.
        QVERIFY(file.seek(17 * Sector));
        file.write(bootRecord());
        QVERIFY(file.seek(CatalogSector * Sector));
        file.write(sectorOf(catalogWith(bootEntry(0x88, 0, 4, rba))));
        QVERIFY(file.seek(offset));
        QCOMPARE(file.write(boot), qint64(Sector));
    }
    QVERIFY(Util::BootExtract(imagePath, path("boot.bin")));
    QCOMPARE(readFile(path("boot.bin")), boot);

    QFile file(imagePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto catalog = ElTorito::ReadCatalog(file);
    QVERIFY(catalog);
    // The full 32-bit load sector must survive parsing; value(0) yields a default entry rather
    // than crashing when there are no entries.
    QCOMPARE(catalog->entries.value(0).loadRba, rba);
}

// Reads from a 1000-byte buffer; the expected results are Util's read codes.
void TestElTorito::read_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("result");
    QTest::newRow("inside") << qint64(100) << qint64(50) << Util::ReadOk;
    QTest::newRow("up to the end") << qint64(900) << qint64(100) << Util::ReadOk;
    QTest::newRow("nothing at the end") << qint64(1000) << qint64(0) << Util::ReadOk;
    // 990 + 20 = 1010 runs 10 bytes past the 1000 available, so the read is short.
    QTest::newRow("across the end") << qint64(990) << qint64(20) << Util::ReadShort;
    // A negative offset cannot be sought to and is reported as a seek error.
    QTest::newRow("negative offset") << qint64(-1) << qint64(10) << Util::ReadSeekError;
}

void TestElTorito::read()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, size);
    QFETCH(int, result);

    QByteArray bytes = pattern(1000);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QDataStream stream(&buffer);
    QByteArray out(size, '\0');
    QCOMPARE(Util::Read(stream, offset, size, out.data()), result);
    if (result == Util::ReadOk)
        QCOMPARE(out, bytes.mid(offset, size));

    // A stream with no device at all must also report a seek error.
    QDataStream detached;
    QCOMPARE(Util::Read(detached, 0, 1, out.data()), Util::ReadSeekError);
}

void TestElTorito::parseCatalog_data()
{
    QTest::addColumn<QByteArray>("catalog");
    QTest::addColumn<int>("entryCount");
    QTest::addColumn<bool>("warned");

    // Every row starts with this default entry: 4 sectors at sector 30, which parseCatalog checks
    // for each row.
    const QByteArray start = validationEntry() + bootEntry(0x88, 0, 4, 30);
    // Media 0x20 | 4 is a hard disk entry flagged as followed by an extension record; the flag
    // must not show in the parsed media type.
    QByteArray extended = bootEntry(0x88, 0x20 | 4, 8, 50);
    QByteArray extension(32, '\0');
    // 0x44 marks an extension record, which adds no entry of its own.
    extension[0] = char(0x44);

    QTest::newRow("default only") << sectorOf(start) << 1 << false;
    // Default plus one EFI entry in a non-final section, then a final section of two entries with
    // an extension record between them: four entries and no warnings.
    QTest::newRow("sections with an extension record")
        << sectorOf(start + sectionHeader(0x90, 0xEF, 1) + bootEntry(0x88, 0, 1, 40) +
                    sectionHeader(0x91, 0x00, 2) + extended + extension + bootEntry(0x00, 2, 1, 60))
        << 4 << false;
    // Sections end without a 0x91 header: both entries are kept but a warning is raised.
    QTest::newRow("no final header")
        << sectorOf(start + sectionHeader(0x90, 0xEF, 1) + bootEntry(0x88, 0, 1, 40)) << 2 << true;
    // 0x55 is neither a section header nor the end, so parsing stops after the default entry with
    // a warning.
    QTest::newRow("unknown record") << sectorOf(start + sectionHeader(0x55, 0, 1)) << 1 << true;
    QTest::newRow("unexpected record in a section")
        << sectorOf(start + sectionHeader(0x91, 0xEF, 2) + bootEntry(0x88, 0, 1, 40) +
                    sectionHeader(0x17, 0, 0))
        << 2 << true;
    // Not padded to a sector: a count of 60000 runs off the end, so only the one entry present is
    // kept, with a warning.
    QTest::newRow("section count past the end")
        << (start + sectionHeader(0x91, 0xEF, 60000) + bootEntry(0x88, 0, 1, 40)) << 2 << true;
    QByteArray badChecksum = sectorOf(start);
    // Flipping a bit of the checksum keeps the entries but must produce a warning.
    badChecksum[28] = char(badChecksum[28] ^ 1);
    QTest::newRow("bad checksum") << badChecksum << 1 << true;
}

void TestElTorito::parseCatalog()
{
    QFETCH(QByteArray, catalog);
    QFETCH(int, entryCount);
    QFETCH(bool, warned);

    const ElTorito::BootCatalog parsed = ElTorito::ParseCatalog(catalog, 19);
    QCOMPARE(parsed.entries.size(), entryCount);
    QCOMPARE(!parsed.warnings.isEmpty(), warned);
    // Every row has at least the default entry, so first() is always present here.
    const ElTorito::BootEntry& first = parsed.entries.first();
    QVERIFY(first.isDefault);
    QVERIFY(first.bootable);
    QCOMPARE(first.mediaType, quint8(0));
    QCOMPARE(first.sectorCount, quint16(4));
    QCOMPARE(first.loadRba, quint32(30));
    QCOMPARE(first.platform, quint8(ElTorito::X86));

    // Only this row has later entries to check; the others end after the default entry.
    if (QByteArray(QTest::currentDataTag()) != "sections with an extension record")
        return;
    const ElTorito::BootEntry& efi = parsed.entries.at(1);
    QVERIFY(!efi.isDefault);
    QCOMPARE(efi.platform, quint8(ElTorito::Efi));
    QCOMPARE(efi.loadRba, quint32(40));
    const ElTorito::BootEntry& hardDisk = parsed.entries.at(2);
    QCOMPARE(hardDisk.platform, quint8(ElTorito::X86));
    QCOMPARE(hardDisk.mediaType, quint8(ElTorito::HardDisk));
    QCOMPARE(hardDisk.sectorCount, quint16(8));
    const ElTorito::BootEntry& diskette = parsed.entries.at(3);
    QVERIFY(!diskette.bootable);
    QCOMPARE(diskette.mediaType, quint8(ElTorito::Diskette144));
    QCOMPARE(diskette.loadRba, quint32(60));
    // Media type 2 sets 1474560 bytes no matter the sector count of 1.
    QCOMPARE(ElTorito::ImageBytes(diskette.mediaType, diskette.sectorCount), qint64(1474560));
}

void TestElTorito::readCatalogRefusesInvalidImages()
{
    // Segment 0x7C0 must come back as the default entry's load segment.
    const QByteArray catalog = catalogWith(bootEntry(0x88, 0, 4, BootSector, 0x7C0, 0));
    QByteArray key = catalog;
    key[31] = 0;
    QByteArray terminator = bootRecord();
    terminator[0] = char(0xFF);
    // A terminator in place of the boot record, a wrong key byte, a catalog pointer at sector 7000
    // past the end, and a one-sector image; each must fail with an error text.
    const QList<QByteArray> invalid = {
        image(terminator, catalog, pattern(Sector)), image(bootRecord(), key, pattern(Sector)),
        image(bootRecord(7000), catalog, pattern(Sector)), QByteArray(Sector, '\0')};
    // Taken by value because QBuffer needs a non-const array to wrap.
    for (QByteArray bytes : invalid) {
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QString error;
        QVERIFY(!ElTorito::ReadCatalog(buffer, &error));
        QVERIFY(!error.isEmpty());
    }

    QByteArray good = image(bootRecord(), catalog, pattern(Sector));
    QBuffer buffer(&good);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const auto parsed = ElTorito::ReadCatalog(buffer);
    QVERIFY(parsed);
    // The returned catalog records the sector it was read from.
    QCOMPARE(parsed->sector, quint32(CatalogSector));
    QCOMPARE(parsed->entries.size(), 1);
    QCOMPARE(parsed->entries.first().loadSegment, quint16(0x7C0));
    QVERIFY(parsed->warnings.isEmpty());
}

// Searched on PATH on every call; an empty result means the tool is not installed.
QString TestElTorito::genisoimage()
{
    return QStandardPaths::findExecutable(QStringLiteral("genisoimage"));
}

void TestElTorito::genisoimageImages_data()
{
    QTest::addColumn<int>("bootSize");
    QTest::addColumn<QStringList>("bootOptions");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("savedBytes");

    // genisoimage -quiet -o image.iso [boot options] root
    QTest::newRow("no boot record") << 4000 << QStringList{} << false << -1;
    // With no emulation and a load size of 4, 4 * 512 = 2048 of the 6000 boot bytes are saved.
    QTest::newRow("no emulation, 4 sectors") << 6000 << QStringList{"-b",
                                                                    "boot/boot.img",
                                                                    "-c",
                                                                    "boot/boot.cat",
                                                                    "-no-emul-boot",
                                                                    "-boot-load-size",
                                                                    "4"}
                                             << true << 2048;
    // Without -no-emul-boot genisoimage emulates a diskette, so the boot file must be one of the
    // three diskette sizes and is saved whole.
    QTest::newRow("1.2 MB diskette")
        << 1228800 << QStringList{"-b", "boot/boot.img", "-c", "boot/boot.cat"} << true << 1228800;
    QTest::newRow("1.44 MB diskette")
        << 1474560 << QStringList{"-b", "boot/boot.img", "-c", "boot/boot.cat"} << true << 1474560;
    QTest::newRow("2.88 MB diskette")
        << 2949120 << QStringList{"-b", "boot/boot.img", "-c", "boot/boot.cat"} << true << 2949120;
}

void TestElTorito::genisoimageImages()
{
    QFETCH(int, bootSize);
    QFETCH(QStringList, bootOptions);
    QFETCH(bool, valid);
    QFETCH(int, savedBytes);
    // QSKIP ends the row as skipped, so no data row fails when the tool is absent.
    if (genisoimage().isEmpty())
        QSKIP("genisoimage is not installed");

    // Seed 3 makes these bytes differ from the rest of the image.
    const QByteArray boot = pattern(bootSize, 3);
    writeFile(path("root/boot/boot.img"), boot);
    writeFile(path("root/docs/readme.txt"), "readme");
    const QString iso = path("image.iso");
    // The option list lands between the output path and the root directory; exit code 0 is
    // required before extraction is checked.
    QCOMPARE(QProcess::execute(genisoimage(), QStringList{"-quiet", "-o", iso} + bootOptions +
                                                  QStringList{path("root")}),
             0);

    QCOMPARE(Util::BootExtract(iso, path("boot.bin")), valid);
    if (savedBytes < 0)
        QVERIFY(!QFileInfo::exists(path("boot.bin")));
    else
        QCOMPARE(readFile(path("boot.bin")), boot.left(savedBytes));
}

void TestElTorito::genisoimageEfiCatalog()
{
    if (genisoimage().isEmpty())
        QSKIP("genisoimage is not installed");
    // Different seeds keep the BIOS and EFI images from matching each other.
    const QByteArray bios = pattern(2048, 5);
    const QByteArray efi = pattern(8192, 9);
    writeFile(path("root/boot/bios.img"), bios);
    writeFile(path("root/efi/efi.img"), efi);
    const QString iso = path("image.iso");
    // genisoimage -quiet -o image.iso -b boot/bios.img -c boot/boot.cat -no-emul-boot
    //   -boot-load-size 4 -eltorito-alt-boot -e efi/efi.img -no-emul-boot root
    QCOMPARE(QProcess::execute(genisoimage(),
                               {"-quiet", "-o", iso, "-b", "boot/bios.img", "-c", "boot/boot.cat",
                                "-no-emul-boot", "-boot-load-size", "4", "-eltorito-alt-boot", "-e",
                                "efi/efi.img", "-no-emul-boot", path("root")}),
             0);

    QFile file(iso);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto catalog = ElTorito::ReadCatalog(file);
    QVERIFY(catalog);
    // A catalog from genisoimage is expected to parse with no warnings; any warnings are joined
    // into the failure message.
    QVERIFY2(catalog->warnings.isEmpty(), qPrintable(catalog->warnings.join("; ")));
    QCOMPARE(catalog->entries.size(), 2);

    const ElTorito::BootEntry& first = catalog->entries.at(0);
    QVERIFY(first.isDefault && first.bootable);
    QCOMPARE(first.platform, quint8(ElTorito::X86));
    QCOMPARE(first.mediaType, quint8(ElTorito::NoEmulation));
    QCOMPARE(first.sectorCount, quint16(4));
    // Reads the bytes at each entry's load sector to prove the entry points at the right file; the
    // qint64 cast keeps the offset from wrapping for large sectors.
    QVERIFY(file.seek(qint64(first.loadRba) * Sector));
    QCOMPARE(file.read(bios.size()), bios);

    const ElTorito::BootEntry& second = catalog->entries.at(1);
    QVERIFY(!second.isDefault && second.bootable);
    QCOMPARE(second.platform, quint8(ElTorito::Efi));
    QCOMPARE(second.mediaType, quint8(ElTorito::NoEmulation));
    QVERIFY(file.seek(qint64(second.loadRba) * Sector));
    QCOMPARE(file.read(efi.size()), efi);

    // Saving still takes the default entry only.
    QVERIFY(Util::BootExtract(iso, path("boot.bin")));
    QCOMPARE(readFile(path("boot.bin")), bios);
}

QTEST_GUILESS_MAIN(TestElTorito)
#include "tst_eltorito.moc"
