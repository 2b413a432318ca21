/*
 * Checks ImageContents::Read on images made by mkudffs and by IsoFixture::MakeImage with different
 * option sets, and checks the result against 7-Zip's own listing of the same image. initTestCase
 * builds one source tree in m_dir, and treesAndToolPaths packs that tree into one image per data
 * row. Each test reads the image and compares two trees: the one that is shown and the one 7-Zip
 * reads. It then maps every shown entry through ToolPath and requires the mapped paths and the
 * paths parsed from "7zz l -slt" to cover each other.
 */
#include "runtime/image/ImageContents.h"
#include "tests/extract/IsoFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Timeout in milliseconds for each external tool run, passed to QProcess::waitForFinished.
constexpr int kWaitMs = 60000;

// 7-Zip's own listing of the image: every path it names, "/"-joined.
QSet<QString> SevenZipPaths(const QString& image)
{
    // If 7zz cannot be started or prints nothing, the loop sees no lines and the set comes back
    // empty.
    QProcess tool;
    tool.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), image});
    tool.waitForFinished(kWaitMs);
    QSet<QString> paths;
    // The header block before the first dashed line describes the image itself, including a Path
    // line of its own, so Path lines count only after that line.
    bool entries = false;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QStringLiteral("----------")))
            entries = true;
        // Entries under "[BOOT]" are left out. mid(7) drops the seven-character "Path = " prefix,
        // so "Path = a/b/deep.txt" yields "a/b/deep.txt".
        if (entries && line.startsWith(QStringLiteral("Path = ")) &&
            !line.startsWith(QStringLiteral("Path = [BOOT]")))
            paths.insert(line.mid(7));
    }
    return paths;
}

// 70 + 9 + 70 + 4 = 153 characters with non-ASCII letters. The data rows expect this name whole
// only where the shown tree is Rock Ridge.
QString LongName()
{
    return QString(70, QLatin1Char('a')) + QStringLiteral("_ünïcødé_") +
           QString(70, QLatin1Char('b')) + QStringLiteral(".txt");
}

} // namespace

class TestImageContents final : public QObject
{
    Q_OBJECT

private:
    // Holds the source trees and every image made, and is removed with the test object.
    QTemporaryDir m_dir;
    // Set by initTestCase; every treesAndToolPaths row packs this tree.
    QString m_source;

private slots:
    // What mkudffs makes: UDF alone, no ISO 9660 part, nothing in it (it
    // is filled through a mount, which needs the kernel's udf).
    void mkudffsImages_data()
    {
        // Three UDF revisions times two media types give six rows.
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QString>("media");
        for (const char* revision : {"1.02", "1.50", "2.01"})
            for (const char* media : {"hd", "dvd"})
                QTest::addRow("UDF %s, %s", revision, media) << revision << media;
    }
    void mkudffsImages()
    {
        QFETCH(QString, revision);
        QFETCH(QString, media);
        if (QStandardPaths::findExecutable(QStringLiteral("mkudffs")).isEmpty())
            QSKIP("mkudffs (package udftools) is not installed");
        const QString image =
            m_dir.filePath(QStringLiteral("mkudffs-%1-%2.udf").arg(revision, media));
        QProcess tool;
        // Makes a new image file of 2000 blocks of 2048 bytes each.
        tool.start(QStringLiteral("mkudffs"),
                   {QStringLiteral("--new-file"), QStringLiteral("--blocksize=2048"),
                    QStringLiteral("--media-type=") + media, QStringLiteral("--udfrev=") + revision,
                    QStringLiteral("--label=EMPTY"), image, QStringLiteral("2000")});
        QVERIFY(tool.waitForFinished(kWaitMs));
        // mkudffs's standard error becomes the failure message.
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        const ImageContents::Result contents = ImageContents::Read(image);
        QVERIFY2(contents.Ok(), qPrintable(contents.error));
        // An empty UDF-only image must be read as UDF for both the shown tree and 7-Zip's tree,
        // with no entries and no warnings. 7-Zip must list nothing in it either.
        QCOMPARE(contents.shown, ImageContents::Udf);
        QCOMPARE(contents.tool, ImageContents::Udf);
        QVERIFY(contents.volume.entries.isEmpty());
        QVERIFY(contents.volume.warnings.isEmpty());
        QVERIFY(SevenZipPaths(image).isEmpty());
    }
    // QTest runs initTestCase before any test function, even though it is declared after
    // mkudffsImages, so m_source exists for every row.
    void initTestCase()
    {
        m_source = m_dir.filePath(QStringLiteral("source"));
        QVERIFY(IsoFixture::WriteFile(m_source + QLatin1Char('/') + LongName(), "long\n"));
        QVERIFY(IsoFixture::WriteFile(m_source + QStringLiteral("/run.sh"), "#!/bin/sh\n"));
        // Mode 0755. treesAndToolPaths checks it through entry.mode & 0777 when Rock Ridge is
        // shown.
        QFile::setPermissions(m_source + QStringLiteral("/run.sh"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                  QFile::ExeOther);
        // Ten folder levels deep. This is why the check below lets 7-Zip list "rr_moved" and
        // "a/b/c/d/e/f/g/h" without a matching entry.
        QVERIFY(IsoFixture::WriteFile(m_source + QStringLiteral("/a/b/c/d/e/f/g/h/i/deep.txt"),
                                      "deep\n"));
        // Only the first data row hides this file, from Joliet through -hide-joliet.
        QVERIFY(IsoFixture::WriteFile(m_source + QStringLiteral("/hidden.txt"), "hidden\n"));
        // Relative link to "run.sh"; under Rock Ridge it must come back with isLink set and that
        // exact target.
        QVERIFY(QFile::link(QStringLiteral("run.sh"), m_source + QStringLiteral("/link")));
    }

    // Which tree is shown and which 7-Zip reads, the shown names, and a path
    // for every entry 7-Zip lists: exactly what 7-Zip lists, where it can.
    void treesAndToolPaths_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("longNameWhole");
        QTest::addColumn<bool>("hiddenUnreachable");
        // Rock Ridge is shown but 7-Zip reads Joliet, and hidden.txt exists only in the shown
        // tree, so it must land in unreachable.
        QTest::newRow("Rock Ridge and Joliet")
            << QStringList{"-R", "-J", "-hide-joliet", "hidden.txt"}
            << int(ImageContents::RockRidge) << int(ImageContents::Joliet) << true << true;
        QTest::newRow("Rock Ridge and long Joliet")
            << QStringList{"-R", "-J", "-joliet-long"} << int(ImageContents::RockRidge)
            << int(ImageContents::Joliet) << true << false;
        QTest::newRow("Rock Ridge only") << QStringList{"-R"} << int(ImageContents::RockRidge)
                                         << int(ImageContents::RockRidge) << true << false;
        QTest::newRow("Joliet only") << QStringList{"-J"} << int(ImageContents::Joliet)
                                     << int(ImageContents::Joliet) << false << false;
        QTest::newRow("plain ISO 9660") << QStringList{} << int(ImageContents::Iso9660)
                                        << int(ImageContents::Iso9660) << false << false;
        // With a UDF bridge the shown tree stays Rock Ridge while 7-Zip reads UDF.
        QTest::newRow("UDF bridge")
            << QStringList{"-udf", "-R", "-J"} << int(ImageContents::RockRidge)
            << int(ImageContents::Udf) << true << false;
    }
    void treesAndToolPaths()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, longNameWhole);
        QFETCH(bool, hiddenUnreachable);
        // The image is named after the data tag, so each row writes its own file into m_dir.
        const QString image = m_dir.filePath(QStringLiteral("%1.iso").arg(QTest::currentDataTag()));
        QString error;
        QVERIFY2(IsoFixture::MakeImage(m_source, image, options, &error), qPrintable(error));

        const ImageContents::Result contents = ImageContents::Read(image);
        QVERIFY2(contents.Ok(), qPrintable(contents.error));
        QTEST(int(contents.shown), "shown");
        QTEST(int(contents.tool), "tool");

        // Read for a listing and paired later, as an extraction does: the same.
        ImageContents::Result later = ImageContents::Read(image, ImageContents::Pairing::Later);
        // Pairing::Later already decides which tree the tool reads, but leaves paired false and
        // toolPaths and unreachable empty until Pair runs.
        QVERIFY(!later.paired && later.toolPaths.isEmpty() && later.unreachable.isEmpty());
        QCOMPARE(later.tool, contents.tool);
        // Pairing afterwards must give exactly what pairing during Read gave.
        ImageContents::Pair(image, later);
        QCOMPARE(later.toolPaths, contents.toolPaths);
        QCOMPARE(later.unreachable, contents.unreachable);
        QCOMPARE(later.madeHere, contents.madeHere);

        QSet<QString> shown;
        for (const Iso9660Reader::Entry& entry : contents.volume.entries)
            shown.insert(entry.path);
        QCOMPARE(shown.contains(LongName()), longNameWhole);
        // True only when the tool's tree lacks a file the shown tree has.
        QCOMPARE(contents.unreachable.contains(QStringLiteral("hidden.txt")), hiddenUnreachable);

        const QSet<QString> listed = SevenZipPaths(image);
        QSet<QString> reached;
        for (const Iso9660Reader::Entry& entry : contents.volume.entries) {
            // Entries without a tool path are skipped, so only mapped paths have to appear in
            // 7-Zip's listing.
            const QString tool = contents.ToolPath(entry.path);
            if (tool.isEmpty())
                continue;
            QVERIFY2(listed.contains(tool), qPrintable(entry.path + " as " + tool));
            reached.insert(tool);
        }
        // Every file 7-Zip lists is reached (7-Zip may list relocation's own folder).
        for (const QString& path : listed)
            QVERIFY2(reached.contains(path) || path.startsWith(QStringLiteral("rr_moved")) ||
                         path == QLatin1String("a/b/c/d/e/f/g/h"),
                     qPrintable(path));

        // Only Rock Ridge carries permissions, links and the deep folder at its original place.
        if (contents.shown == ImageContents::RockRidge) {
            for (const Iso9660Reader::Entry& entry : contents.volume.entries) {
                if (entry.path == QLatin1String("run.sh"))
                    QCOMPARE(entry.mode & 0777, 0755u);
                if (entry.path == QLatin1String("link")) {
                    QVERIFY(entry.isLink);
                    QCOMPARE(entry.linkTarget, QStringLiteral("run.sh"));
                }
            }
            // The ten-level file must appear at its source path, not under a relocation folder.
            QVERIFY(shown.contains(QStringLiteral("a/b/c/d/e/f/g/h/i/deep.txt")));
        }
    }

    // A Windows installer's layout: a UDF tree with the files and an ISO
    // 9660 tree holding one placeholder.
    void udfWithAPlaceholder()
    {
        const QString udfSource = m_dir.filePath(QStringLiteral("windows"));
        QVERIFY(IsoFixture::WriteFile(udfSource + QStringLiteral("/sources/install.wim"), "wim"));
        QVERIFY(IsoFixture::WriteFile(udfSource + QStringLiteral("/setup.exe"), "exe"));
        QVERIFY(IsoFixture::WriteFile(udfSource + QStringLiteral("/README.TXT"), "needs UDF"));
        const QString image = m_dir.filePath(QStringLiteral("windows.iso"));
        QString error;
        // -hide keeps "sources" and "setup.exe" out of the ISO 9660 tree, leaving README.TXT as
        // its only file.
        QVERIFY2(IsoFixture::MakeImage(udfSource, image,
                                       {QStringLiteral("-udf"), QStringLiteral("-hide"),
                                        QStringLiteral("sources"), QStringLiteral("-hide"),
                                        QStringLiteral("setup.exe")},
                                       &error),
                 qPrintable(error));
        const ImageContents::Result contents = ImageContents::Read(image);
        QVERIFY2(contents.Ok(), qPrintable(contents.error));
        QCOMPARE(contents.shown, ImageContents::Udf);
        QCOMPARE(contents.tool, ImageContents::Udf);
        QSet<QString> shown;
        for (const Iso9660Reader::Entry& entry : contents.volume.entries)
            shown.insert(entry.path);
        // The folder "sources" counts as an entry of its own besides its file.
        QCOMPARE(shown,
                 QSet<QString>({"README.TXT", "setup.exe", "sources", "sources/install.wim"}));
        // toolPaths stays empty for this layout.
        QVERIFY(contents.toolPaths.isEmpty());
    }
};

// Builds main around a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestImageContents)
#include "tst_imagecontents.moc"
