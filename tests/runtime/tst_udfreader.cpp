// The UDF tree of images genisoimage builds, and the same images made
// hostile: a folder that holds itself, names that would leave a folder,
// images cut short or with bytes changed at random.
#include "runtime/image/UdfReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "D path" and "F path size" lines, in the reader's order.
QStringList Lines(const UdfReader::Volume& volume)
{
    QStringList lines;
    for (const UdfReader::Entry& entry : volume.entries)
        lines << (entry.isDir ? QStringLiteral("D %1").arg(entry.path)
                              : QStringLiteral("F %1 %2%3")
                                    .arg(entry.path)
                                    .arg(entry.size)
                                    .arg(entry.isLink ? QStringLiteral(" link") : QString()));
    return lines;
}

// The offset of the file identifier descriptor whose 8-bit name is name.
qsizetype FindIdentifier(const QByteArray& image, const QByteArray& name)
{
    const QByteArray needle = QByteArray(1, '\x08') + name;
    for (qsizetype at = image.indexOf(needle); at >= 0; at = image.indexOf(needle, at + 1)) {
        // The name follows 38 bytes of the descriptor when it has no implementation use.
        const qsizetype start = at - 38;
        if (start >= 0 && uchar(image[start]) == 1 && uchar(image[start + 1]) == 1 &&
            uchar(image[start + 19]) == name.size() + 1)
            return start;
    }
    return -1;
}

std::optional<UdfReader::Volume> ReadBytes(const QByteArray& bytes, QString* error = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return UdfReader::Read(buffer, error);
}

} // namespace

class TestUdfReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_image;

private slots:
    void initTestCase()
    {
        const QString tree = m_dir.path() + "/tree";
        QVERIFY(WriteFile(tree + "/ab", "ab"));
        QVERIFY(WriteFile(tree + "/Grüße ünïcödé.txt", "unicode"));
        QVERIFY(WriteFile(tree + "/empty.dat", QByteArray()));
        QVERIFY(WriteFile(tree + "/sub/inner/big.bin", QByteArray(3 * 1024 * 1024 + 1, 'b')));
        QVERIFY(QDir().mkpath(tree + "/sub/void"));
        const QString image = m_dir.path() + "/udf.iso";
        QProcess tool;
        tool.start("genisoimage", {"-quiet", "-udf", "-o", image, tree});
        QVERIFY(tool.waitForFinished(60000) && tool.exitCode() == 0);
        QFile file(image);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_image = file.readAll();
    }

    void readsTheTree()
    {
        QString error;
        const std::optional<UdfReader::Volume> volume = ReadBytes(m_image, &error);
        QVERIFY2(volume, qPrintable(error));
        QStringList lines = Lines(*volume);
        lines.sort();
        QCOMPARE(lines, (QStringList{"D sub", "D sub/inner", "D sub/void", "F Grüße ünïcödé.txt 7",
                                     "F ab 2", "F empty.dat 0", "F sub/inner/big.bin 3145729"}));
        QCOMPARE(volume->warnings, QStringList());
    }

    void noUdf()
    {
        QString error;
        QVERIFY(!ReadBytes(QByteArray(600 * 1024, '\0'), &error));
        QCOMPARE(error, QString("No UDF anchor volume descriptor"));
    }

    // A folder whose record leads back to the root: read once, said, ended.
    void folderHoldingItself()
    {
        QByteArray image = m_image;
        const qsizetype sub = FindIdentifier(image, "sub");
        const qsizetype inner = FindIdentifier(image, "inner");
        QVERIFY(sub >= 0 && inner >= 0);
        // inner's record takes sub's address: sub then holds itself.
        image.replace(inner + 20, 16, image.mid(sub + 20, 16));
        const std::optional<UdfReader::Volume> volume = ReadBytes(image);
        QVERIFY(volume);
        QVERIFY(volume->warnings.contains("Folder visited twice, skipped: sub/inner"));
        QCOMPARE(volume->entries.size(), 7 - 1); // big.bin is out of reach
    }

    // A name of ".." or with a "/" would leave the folder: skipped, said.
    void namesThatLeaveTheFolder_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("dot dot") << QByteArray("..");
        QTest::newRow("slash") << QByteArray("/x");
    }

    void namesThatLeaveTheFolder()
    {
        QFETCH(QByteArray, name);
        QByteArray image = m_image;
        const qsizetype ab = FindIdentifier(image, "ab");
        QVERIFY(ab >= 0);
        image.replace(ab + 39, 2, name);
        const std::optional<UdfReader::Volume> volume = ReadBytes(image);
        QVERIFY(volume);
        QVERIFY(volume->warnings.contains("Unsafe name skipped in "));
        for (const UdfReader::Entry& entry : volume->entries)
            QVERIFY2(!entry.path.contains(QString::fromLatin1(name)), qPrintable(entry.path));
    }

    // Cut anywhere, or with bytes changed at random: an answer, never a crash
    // or a read past the data (the sanitizer build tells).
    void damagedImagesEnd()
    {
        for (const qsizetype length :
             {qsizetype(0), qsizetype(257 * 2048), m_image.size() / 2, m_image.size() - 2048})
            ReadBytes(m_image.left(length));
        QRandomGenerator random(20261213);
        // The descriptors and folders sit in the first blocks; the file data after them.
        const qsizetype area = qMin<qsizetype>(m_image.size(), 300 * 2048);
        for (int round = 0; round < 300; ++round) {
            QByteArray image = m_image;
            for (int i = 0; i < 16; ++i)
                image[random.bounded(int(area))] = char(random.bounded(256));
            ReadBytes(image);
        }
    }
};

QTEST_GUILESS_MAIN(TestUdfReader)
#include "tst_udfreader.moc"
