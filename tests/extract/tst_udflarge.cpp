/*
 * Builds a source tree holding a small setup file and a file of 4 GiB plus 8 KiB, packs it into a
 * UDF image through IsoFixture::MakeImage, then runs the built orvane tool twice as a separate
 * process. The list run must report the big file with its full size. The extract run must write it
 * back with its first and last bytes intact, so a size or offset cut to 32 bits would show.
 */
#include "tests/extract/IsoFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A Windows installer image's shape at full size: a UDF tree holding a file
// past 4 GiB, which ISO 9660 cannot record whole. Listed and extracted under
// the UDF tree with every byte, the ones past 4 GiB included.
namespace {

// Ten minutes per tool run; past it RunOrvane reports -1.
constexpr int kWaitMs = 600000;
// 4 GiB is 4294967296 bytes; adding 8192 puts the file's end 8 KiB past the 32-bit limit.
constexpr qint64 kBig = (qint64(4) << 30) + 8192;
const QByteArray kTail("the bytes past 4 GiB\n");

// Returns the tool's standard output followed by its standard error; status gets the exit code, or
// -1 when the tool did not end normally within kWaitMs.
QString RunOrvane(const QStringList& arguments, int* status)
{
    QProcess process;
    process.start(QStringLiteral(ORVANE_BUILD_DIR "/orvane"), arguments);
    *status = process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit
                  ? process.exitCode()
                  : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

} // namespace

class TestUdfLarge final : public QObject
{
    Q_OBJECT

private slots:
    void fileOfMoreThanFourGiB()
    {
        QTemporaryDir dir(QStringLiteral("/var/tmp/tst_udflarge-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("source"));
        QVERIFY(IsoFixture::WriteFile(source + QStringLiteral("/setup.exe"), "setup\n"));
        QFile big(source + QStringLiteral("/sources/install.wim"));
        QVERIFY(IsoFixture::WriteFile(big.fileName(), "head\n"));
        // Seeking to kBig minus the tail's length and writing the tail makes the file exactly kBig
        // bytes long, with the gap between head and tail reading as zeros without ever being
        // written out.
        QVERIFY(big.open(QIODevice::ReadWrite) && big.seek(kBig - kTail.size()) &&
                big.write(kTail) == kTail.size());
        big.close();
        const QString image = dir.filePath(QStringLiteral("windows.iso"));
        QString error;
        QVERIFY2(IsoFixture::MakeImage(
                     source, image, {QStringLiteral("-udf"), QStringLiteral("-allow-limited-size")},
                     &error),
                 qPrintable(error));
        // With the source file gone, the extracted copy can only have come from the image.
        QFile::remove(big.fileName());

        int status = -1;
        const QString listing = RunOrvane({QStringLiteral("list"), image}, &status);
        QCOMPARE(status, 0);
        // A listing row for the file holds "f", a tab and the size as a decimal number followed by
        // another tab.
        QVERIFY2(listing.contains(QStringLiteral("f\t%1\t").arg(kBig)) &&
                     listing.contains(QStringLiteral("sources/install.wim")),
                 qPrintable(listing));

        const QString dest = dir.filePath(QStringLiteral("out"));
        const QString said = RunOrvane({QStringLiteral("extract"), image, dest}, &status);
        QVERIFY2(status == 0, qPrintable(said));
        QFile out(dest + QStringLiteral("/sources/install.wim"));
        QCOMPARE(out.size(), kBig);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.read(5), QByteArray("head\n"));
        // The last kTail.size() bytes lie past 4 GiB, so reading them back checks offsets above 32
        // bits.
        QVERIFY(out.seek(kBig - kTail.size()));
        QCOMPARE(out.readAll(), kTail);
        QVERIFY(QFile::exists(dest + QStringLiteral("/setup.exe")));
    }
};

QTEST_GUILESS_MAIN(TestUdfLarge)
#include "tst_udflarge.moc"
