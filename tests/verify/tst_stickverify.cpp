/*
 * Tests StickVerify::Compare, which reads one stream of an image's file bytes in the listed order
 * and compares each file with the same relative path under a stick directory. Data-driven rows
 * change one file on the stick and check the difference text, the error text and Ok. A progress
 * callback checks that done never goes backwards or past total. Another test stops the comparison
 * through a StopFlag set from the callback. The last builds a real ISO with genisoimage, unpacks
 * it with 7zz and compares through the overload that takes the image path.
 */
#include "runtime/verify/StickVerify.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Time allowed for each external tool to finish.
constexpr int kWaitMs = 60000;

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Bytes cycle through 251 values, and 4096 is not a multiple of 251, so neighbouring 4 KiB blocks
// never hold the same bytes.
QByteArray Pattern(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 251);
    return bytes;
}

// The image's side as one stream of the files' bytes, the way 7-Zip streams them.
StickVerify::Source FromBytes(const QByteArray& bytes)
{
    // The read position lives in a shared pointer so every copy of the lambda advances the same
    // position; once it reaches the end, each call returns 0.
    auto at = std::make_shared<qint64>(0);
    return [bytes, at](char* buffer, qint64 max) -> qint64 {
        const qint64 n = qMin(max, bytes.size() - *at);
        std::memcpy(buffer, bytes.constData() + *at, size_t(n));
        *at += n;
        return n;
    };
}

} // namespace

class TestStickVerify final : public QObject
{
    Q_OBJECT
private slots:
    void compares_data();
    void compares();
    void stops();
    void realSevenZip();
};

// Files are a.txt, d/b.bin and z/c.txt; only d/b.bin is altered, so c.txt after it shows
// comparison goes on past a difference.
void TestStickVerify::compares_data()
{
    QTest::addColumn<QString>("change"); // what happens to b.bin on the stick
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");
    QTest::newRow("same") << ""
                          << ""
                          << "";
    // Byte 1,048,583 lies in block 256 (1,048,576-1,052,671) and byte 1,100,000 in block 268; the
    // runs are not adjacent, so only the first is named.
    QTest::newRow("two runs differ: the first is named")
        << "two runs"
        << "d/b.bin differs at bytes 1,048,576-1,052,671"
        << "";
    // Truncated at 1,200,128, which is 293 × 4096, so the missing tail from 1,200,128 to 1,200,999
    // is reported as one differing run.
    QTest::newRow("shorter on the stick") << "shorter"
                                          << "d/b.bin differs at bytes 1,200,128-1,200,999"
                                          << "";
    // Four extra bytes on the stick give a length message quoting the image's size of 1,201,000.
    QTest::newRow("longer on the stick")
        << "longer"
        << "d/b.bin is longer on the USB disk than in the image (1,201,000 bytes)"
        << "";
    QTest::newRow("missing") << "missing"
                             << "d/b.bin cannot be read on the USB disk (No such file or directory)"
                             << "";
    // d/b.bin is a symbolic link to a file with the right bytes, yet it must be reported
    // unreadable.
    QTest::newRow("a link in its place is not followed")
        << "link"
        << "d/b.bin cannot be read on the USB disk (Too many levels of symbolic links)"
        << "";
    // The stream is cut 100 bytes into d/b.bin (5,000 + 100), so the result is an error, not a
    // difference.
    QTest::newRow("the image's stream ends early")
        << "cut"
        << ""
        << "The image's files could not be read back whole (at d/b.bin).";
}

// Every file compared; a difference named by its first run of differing
// 4 KiB blocks; the files after it still compared.
void TestStickVerify::compares()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QFETCH(QString, error);
    QTemporaryDir stick;
    const QByteArray a = Pattern(5000, 'a');
    const QByteArray b = Pattern(1201000, 'b');
    const QByteArray c = Pattern(10, 'c');
    QByteArray onStick = b;
    if (change == QLatin1String("two runs")) {
        onStick[1048576 + 7] = 'X';
        onStick[1100000] = 'Y';
    } else if (change == QLatin1String("shorter")) {
        onStick.truncate(1200128);
    } else if (change == QLatin1String("longer")) {
        onStick += "tail";
    }
    QVERIFY(WriteFile(stick.filePath(QStringLiteral("a.txt")), a));
    QVERIFY(WriteFile(stick.filePath(QStringLiteral("z/c.txt")), c));
    if (change == QLatin1String("link")) {
        QVERIFY(WriteFile(stick.filePath(QStringLiteral("elsewhere")), b));
        QDir().mkpath(stick.filePath(QStringLiteral("d")));
        QVERIFY(QFile::link(stick.filePath(QStringLiteral("elsewhere")),
                            stick.filePath(QStringLiteral("d/b.bin"))));
    } else if (change != QLatin1String("missing")) {
        QVERIFY(WriteFile(stick.filePath(QStringLiteral("d/b.bin")), onStick));
    }
    // Sizes come from the image side; the stream is split into files by these sizes alone.
    const QList<StickVerify::File> files{
        {"a.txt", a.size()}, {"d/b.bin", b.size()}, {"z/c.txt", c.size()}};
    QByteArray image = a + b + c;
    if (change == QLatin1String("cut"))
        image.truncate(a.size() + 100);
    // Checked in every callback: done may not fall below its last value or exceed total.
    qint64 lastDone = 0;
    const StickVerify::Result result = StickVerify::Compare(
        FromBytes(image), files, stick.path(), nullptr, [&lastDone](qint64 done, qint64 total) {
            QVERIFY(done >= lastDone && done <= total);
            lastDone = done;
        });
    QCOMPARE(result.error, error);
    QCOMPARE(result.differences, expected.isEmpty() ? QStringList{} : QStringList{expected});
    QCOMPARE(result.Ok(), expected.isEmpty() && error.isEmpty());
    // Without an error, the last progress report must cover every byte of the stream.
    if (error.isEmpty())
        QCOMPARE(lastDone, image.size());
}

void TestStickVerify::stops()
{
    QTemporaryDir stick;
    const QByteArray a = Pattern(3 << 20, 'a');
    QVERIFY(WriteFile(stick.filePath(QStringLiteral("a.bin")), a));
    StopFlag stop{false};
    // The callback sets the flag once 1 MiB of the 3 MiB file is done, so Compare must notice it
    // and return stopped with no differences.
    const StickVerify::Result result =
        StickVerify::Compare(FromBytes(a), {{"a.bin", a.size()}}, stick.path(), &stop,
                             [&stop](qint64 done, qint64) { stop = done >= (1 << 20); });
    QVERIFY(result.stopped);
    QVERIFY(!result.Ok());
    QVERIFY(result.differences.isEmpty());
}

// 7-Zip streams the image's files; one changed on the "stick" is found.
void TestStickVerify::realSevenZip()
{
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source"));
    QVERIFY(WriteFile(source + QStringLiteral("/README.TXT"), "read me\n"));
    QVERIFY(WriteFile(source + QStringLiteral("/sources/install.bin"), Pattern(300000, 'i')));
    QVERIFY(WriteFile(source + QStringLiteral("/sources/empty"), QByteArray()));
    const QString image = work.filePath(QStringLiteral("t.iso"));
    // The test needs genisoimage and 7zz on the path; -J and -R add Joliet and Rock Ridge names so
    // the long, mixed-case paths survive.
    QProcess make;
    make.start(QStringLiteral("genisoimage"),
               {QStringLiteral("-quiet"), QStringLiteral("-J"), QStringLiteral("-R"),
                QStringLiteral("-o"), image, source});
    QVERIFY(make.waitForFinished(kWaitMs) && make.exitCode() == 0);
    const QString stick = work.filePath(QStringLiteral("stick"));
    QProcess unpack;
    // Extracting with full paths gives the stick directory the image's tree.
    unpack.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-o") + stick, image});
    QVERIFY(unpack.waitForFinished(kWaitMs) && unpack.exitCode() == 0);
    // In 7-Zip's order, as its listing gives them.
    const QList<StickVerify::File> files{
        {"README.TXT", 8}, {"sources/empty", 0}, {"sources/install.bin", 300000}};
    // The image path overload streams the files through 7-Zip, so the list above must follow its
    // order.
    StickVerify::Result result = StickVerify::Compare(image, files, stick);
    QVERIFY2(result.Ok(), qPrintable(result.error + result.differences.join('|')));
    // 8 + 0 + 300,000 bytes; the empty file adds nothing but must still be matched.
    QCOMPARE(result.comparedBytes, 300008);

    QFile changed(stick + QStringLiteral("/sources/install.bin"));
    // Changing the last byte, 299,999, puts it in block 73, which starts at 299,008, so the run
    // ends at the file's end.
    QVERIFY(changed.open(QIODevice::ReadWrite) && changed.seek(299999));
    changed.write("#");
    changed.close();
    result = StickVerify::Compare(image, files, stick);
    QCOMPARE(result.differences,
             QStringList{"sources/install.bin differs at bytes 299,008-299,999"});
}

QTEST_GUILESS_MAIN(TestStickVerify)
#include "tst_stickverify.moc"
