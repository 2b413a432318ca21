/*
 * Builds an ISO image of 3000 small files in seven folders with genisoimage, then checks
 * ImageListing against direct runs of 7zz. Its environment must leave the listing output unchanged
 * while keeping a chosen TZ. The tree it builds from batched lines must equal the tree that
 * ListingParser and ItemTree build line by line. The second half restarts a listing from inside
 * its own line handler and expects only the second run to count. The whole test is skipped when
 * either tool is missing.
 */
#include "runtime/items/ImageListing.h"
#include "runtime/items/ItemTree.h"
#include "runtime/items/ListingParser.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <utime.h>

namespace {

// Returns 7zz's standard output for "l image", or an empty array when the run does not finish
// within a minute or exits nonzero.
QByteArray ListingWith(const QProcessEnvironment& environment, const QString& image)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("7zz"), {QStringLiteral("l"), image});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

// One "path|D or F|size|time" string per Item, depth first in child order, so two trees compare as
// string lists.
void Dump(const Item& item, QStringList& out)
{
    for (const Item& child : item.children) {
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(child.path, child.isDir ? QStringLiteral("D") : QStringLiteral("F"),
                        child.size, child.time);
        Dump(child, out);
    }
}

// Sets both access and modification time to when, in whole seconds; returns false when utime
// fails.
bool SetTime(const QString& path, const QDateTime& when)
{
    utimbuf times{};
    times.actime = when.toSecsSinceEpoch();
    times.modtime = when.toSecsSinceEpoch();
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

} // namespace

// 7-Zip's listing read by ImageListing, the load of the extract and edit pages.
class TestImageListing : public QObject
{
    Q_OBJECT

    TestEnv m_env;
    QString m_image;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("7zz")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("genisoimage")).isEmpty())
            QSKIP("7zz and genisoimage are needed");
        // Files with times in winter and summer, over years, and many in one folder.
        const QString source = m_env.Scratch() + QStringLiteral("/source");
        const QList<QDateTime> times{
            QDateTime(QDate(1999, 1, 15), QTime(3, 4, 5), Qt::UTC),
            QDateTime(QDate(2010, 7, 1), QTime(23, 59, 59), Qt::UTC),
            QDateTime(QDate(2021, 3, 28), QTime(1, 30, 0), Qt::UTC),
            QDateTime(QDate(2024, 10, 27), QTime(0, 45, 0), Qt::UTC),
        };
        for (int i = 0; i < 3000; ++i) {
            // i % 7 spreads the files over folders d0 to d6. Every third file (i % 3 == 0) is
            // empty and the rest hold their own number. The times cycle through the four dates
            // with i % 4.
            const QString path = QStringLiteral("%1/d%2/f%3.txt").arg(source).arg(i % 7).arg(i);
            QVERIFY(IsoFixture::WriteFile(path, i % 3 ? QByteArray::number(i) : QByteArray()));
            QVERIFY(SetTime(path, times.at(i % times.size())));
        }
        m_image = m_env.Scratch() + QStringLiteral("/many.iso");
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, m_image, {"-R", "-J"}, &error), qPrintable(error));
    }

    // The environment that makes 7-Zip's listing cheaper leaves it byte for
    // byte the same, and keeps a time zone the user has chosen.
    void environmentKeepsTheListing()
    {
        QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
        plain.remove(QStringLiteral("TZ"));
        // The reference run has no TZ at all, so any difference in the time columns under
        // ImageListing's environment would show.
        const QByteArray expected = ListingWith(plain, m_image);
        QVERIFY(expected.contains("f2999.txt"));
        QCOMPARE(ListingWith(ImageListing::Environment(), m_image), expected);

        // Without a TZ of the user's, the environment names /etc/localtime when that file exists.
        if (QFile::exists(QStringLiteral("/etc/localtime")))
            QCOMPARE(ImageListing::Environment().value(QStringLiteral("TZ")),
                     QStringLiteral(":/etc/localtime"));
        // Environment() reads TZ when called, so setting it just before shows that a chosen zone
        // is kept; it is unset again at once for later tests.
        qputenv("TZ", "Europe/Berlin");
        const QString chosen = ImageListing::Environment().value(QStringLiteral("TZ"));
        qunsetenv("TZ");
        QCOMPARE(chosen, QStringLiteral("Europe/Berlin"));
    }

    // Lines that reach the page in batches give the tree that the listing's
    // lines, parsed one by one, give.
    void treeAsFromTheLines()
    {
        ItemTree expected;
        bool entries = false;
        for (const QString& line :
             QString::fromLocal8Bit(ListingWith(QProcessEnvironment::systemEnvironment(), m_image))
                 .split(QLatin1Char('\n'))) {
            ListingParser::Line parsed = ListingParser::Parse(line);
            // Each separator switches between outside and inside the entry block, so only the
            // lines between the two are inserted.
            if (parsed.kind == ListingParser::Separator)
                entries = !entries;
            else if (entries && parsed.kind == ListingParser::Entry)
                expected.Insert(parsed.item);
        }
        QStringList want;
        Dump(expected.root, want);
        // 3000 files plus the seven folders d0 to d6.
        QCOMPARE(want.size(), 3007);

        ItemTree tree;
        ImageListing listing(tree);
        int completeAt = -1;
        int lines = 0;
        connect(&listing, &ImageListing::standoutputline, this, [&](const QString& line) {
            ++lines;
            // TakeLine returns true once the listing is complete; completeAt holds which line that
            // was.
            if (listing.TakeLine(line))
                completeAt = lines;
        });
        QSignalSpy finished(&listing, &ImageListing::sigfinished);
        listing.Start(m_image);
        QVERIFY(finished.wait(60000));
        QVERIFY(listing.IsComplete());
        QVERIFY(completeAt > 0);
        QVERIFY(listing.Outcome().Succeeded());
        QStringList got;
        Dump(tree.root, got);
        QCOMPARE(got, want);
        QCOMPARE(tree.rootName, QStringLiteral("many.iso"));

        // Opened again from inside a line's handler: the rest of the first
        // run's lines and its end never come, the second run gives the tree.
        ItemTree again;
        ImageListing restarted(again);
        int seen = 0;
        connect(&restarted, &ImageListing::standoutputline, this, [&](const QString& line) {
            // At the hundredth line the listing starts over; this line is still passed to TakeLine
            // after the restart.
            if (++seen == 100)
                restarted.Start(m_image);
            restarted.TakeLine(line);
        });
        QSignalSpy ended(&restarted, &ImageListing::sigfinished);
        restarted.Start(m_image);
        QVERIFY(ended.wait(60000));
        QVERIFY(restarted.IsComplete());
        // A late finished signal from the first run would raise the count above one.
        QTest::qWait(50);
        QCOMPARE(ended.count(), 1);
        got.clear();
        Dump(again.root, got);
        QCOMPARE(got, want);
    }
};

QTEST_MAIN(TestImageListing)
#include "tst_imagelisting.moc"
