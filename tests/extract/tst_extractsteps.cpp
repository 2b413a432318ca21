/*
 * Unit tests for the pieces of one extraction, each driven directly with known input. progress
 * feeds single 7-Zip output lines to ExtractProgress::Parse; the command tests build
 * ExtractCommand objects and inspect the argument list and the accepted and refused names, and
 * namesAreLiteral runs that list through the real 7zz against a Rock Ridge image made with
 * IsoFixture. outcome and outcomeEnds feed lines and end states to ExtractOutcome and read back
 * its cause, failed entries and message, and the placer tests set up staged and existing entries
 * on disk before calling ExtractPlacer::Place.
 */
#include "IsoFixture.h"
#include "runtime/extract/ExtractCommand.h"
#include "runtime/extract/ExtractOutcome.h"
#include "runtime/extract/ExtractPlacer.h"
#include "runtime/extract/ExtractProgress.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The steps of one extraction, each on its own: the command line, 7-Zip's
// progress lines, how a run ended, and the moves afterwards.
class TestExtractSteps : public QObject
{
    Q_OBJECT

private slots:
    void progress_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        // A progress line is a percent, an optional count, a dash separator and the entry name;
        // the text keeps everything after the first " - ", so -dash.txt and a - b.txt stay whole.
        QTest::newRow("usual") << " 35% 13 - boot/grub/grub.cfg" << true << 35
                               << "Extracting files: boot/grub/grub.cfg";
        QTest::newRow("no count") << "  0% - -dash.txt" << true << 0
                                  << "Extracting files: -dash.txt";
        QTest::newRow("blanks in the name")
            << " 64% 2 - my notes.txt" << true << 64 << "Extracting files: my notes.txt";
        QTest::newRow("dash inside the name")
            << " 70% 3 - a - b.txt" << true << 70 << "Extracting files: a - b.txt";
        // At 100 percent the text switches from the entry name to a copying message.
        QTest::newRow("100") << "100% 4 - with blank/x.txt" << true << 100
                             << "Copying files, please wait a few seconds..";
        QTest::newRow("99") << " 99% 4 - x" << true << 99 << "Extracting files: x";
        // Invalid rows lack the dash, begin with the percent sign, or put the dash before the
        // percent.
        QTest::newRow("no dash") << " 35% 13" << false << 0 << "";
        QTest::newRow("percent at the start") << "% 13 - x" << false << 0 << "";
        QTest::newRow("dash at the start") << " - 5% x" << false << 0 << "";
        // A non-numeric percent still gives a valid line, with 0 percent.
        QTest::newRow("not a number") << "abc% - x" << true << 0 << "Extracting files: x";
        QTest::newRow("listing line") << "- boot/grub/grub.cfg" << false << 0 << "";
        QTest::newRow("error line") << "ERROR: Data Error : big.bin" << false << 0 << "";
    }

    void progress()
    {
        QFETCH(QString, line);
        const ExtractProgress::Update update = ExtractProgress::Parse(line);
        QTEST(update.valid, "valid");
        if (!update.valid)
            return;
        QTEST(update.percent, "percent");
        QTEST(update.text, "text");
    }

    void commandAtTheRoot()
    {
        const ExtractCommand command(QStringLiteral("/images/disc.iso"), QStringLiteral("/out"),
                                     QString(),
                                     {QStringLiteral("readme.txt"), QStringLiteral("-y"),
                                      QStringLiteral("boot"), QStringLiteral("readme.txt")});
        // The repeated readme.txt appears once, in first-seen order, and the name -y sits after --
        // so 7-Zip takes it as a name, while the -y before it answers yes to prompts; -spd turns
        // off 7-Zip's wildcard matching.
        QCOMPARE(command.Arguments(),
                 QStringList({"x", "/images/disc.iso", "-y", "-bb3", "-bsp2", "-spd", "-o/out",
                              "--", "readme.txt", "-y", "boot"}));
        QCOMPARE(command.SelectedNames(), QStringList({"readme.txt", "-y", "boot"}));
        QVERIFY(command.RefusedNames().isEmpty());
    }

    void commandInAFolder()
    {
        const ExtractCommand command(
            QStringLiteral("/images/disc.iso"), QStringLiteral("/home/ann/out dir"),
            QStringLiteral("boot\\grub\\"), {QStringLiteral("grub.cfg"), QStringLiteral("fonts")});
        // mid(6) skips x, the image and the four fixed switches; the folder's backslashes become
        // slashes and it is put before each name, while the selected names stay bare, and the
        // blank in the destination needs no quoting because QProcess passes each argument whole.
        QCOMPARE(
            command.Arguments().mid(6),
            QStringList({"-o/home/ann/out dir", "--", "boot/grub/grub.cfg", "boot/grub/fonts"}));
        QCOMPARE(command.SelectedNames(), QStringList({"grub.cfg", "fonts"}));
    }

    void commandRefusesNamesLeavingTheDestination()
    {
        const ExtractCommand inRoot(
            QStringLiteral("/i.iso"), QStringLiteral("/out"), QString(),
            {QStringLiteral(".."), QStringLiteral("ok"), QString(), QStringLiteral(".")});
        // Empty, . and .. are refused in the order given, and only ok reaches the command line.
        QCOMPARE(inRoot.SelectedNames(), QStringList({"ok"}));
        QCOMPARE(inRoot.RefusedNames(), QStringList({"..", "", "."}));
        QCOMPARE(inRoot.Arguments().last(), QStringLiteral("ok"));

        // A folder whose name was ".." (or empty, as an absolute name gives):
        // nothing inside it is extracted.
        const ExtractCommand below(QStringLiteral("/i.iso"), QStringLiteral("/out"),
                                   QStringLiteral("..\\"), {QStringLiteral("passwd")});
        QVERIFY(below.SelectedNames().isEmpty());
        QCOMPARE(below.Arguments().last(), QStringLiteral("--"));
        const ExtractCommand absolute(QStringLiteral("/i.iso"), QStringLiteral("/out"),
                                      QStringLiteral("\\etc\\"), {QStringLiteral("passwd")});
        // Unlike with .., the blocked name is listed as refused here.
        QCOMPARE(absolute.RefusedNames(), QStringList({"passwd"}));
    }

    void commandImagePathIsAbsolute()
    {
        const ExtractCommand command(QStringLiteral("-odd.iso"), QStringLiteral("/out"), QString(),
                                     {QStringLiteral("a")});
        // Made absolute, the image can no longer be read as a switch; as given, -odd.iso would
        // begin like -o, 7-Zip's output switch.
        QVERIFY(command.Arguments().at(1).startsWith(QLatin1Char('/')));
        QVERIFY(command.Arguments().at(1).endsWith(QStringLiteral("/-odd.iso")));
    }

    // The names reach the real 7-Zip literally: each extracts that entry and
    // nothing else, whatever it holds.
    void namesAreLiteral_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("extracted");
        // Read as patterns, *.txt would also match x.txt and q.txt, and ?.txt would match q.txt;
        // the tree holds both, so any extra entry would show.
        QTest::newRow("star") << "" << QStringList{"*.txt"} << QStringList{"*.txt"};
        QTest::newRow("question mark") << "" << QStringList{"?.txt"} << QStringList{"?.txt"};
        // -r and @list have special meanings on a 7-Zip command line; after -- each must match
        // only the entry of that name.
        QTest::newRow("dash r") << "" << QStringList{"-r"} << QStringList{"-r"};
        QTest::newRow("at sign") << "" << QStringList{"@list"} << QStringList{"@list"};
        // x.txt also exists in a and b; only the one at the top is expected.
        QTest::newRow("same name in sub-folders")
            << "" << QStringList{"x.txt"} << QStringList{"x.txt"};
        // The folder path stays in the output, so a/ is listed above its file.
        QTest::newRow("in a folder")
            << "a\\" << QStringList{"x.txt"} << QStringList{"a/", "a/x.txt"};
        QTest::newRow("a folder brings its contents")
            << "" << QStringList{"b"} << QStringList{"b/", "b/x.txt", "b/y.txt"};
    }

    void namesAreLiteral()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        // Each file holds its own name as content, including the names with * and ?.
        for (const char* name : {"x.txt", "a/x.txt", "b/x.txt", "b/y.txt", "*.txt", "?.txt", "-r",
                                 "@list", "list", "q.txt"})
            QVERIFY(IsoFixture::WriteFile(src + QLatin1Char('/') + QLatin1String(name),
                                          QByteArray(name)));
        // Rock Ridge alone: Joliet would rename "*" and "?".
        const QString image = dir.filePath(QStringLiteral("names.iso"));
        QString error;
        QVERIFY2(IsoFixture::MakeImage(src, image, {QStringLiteral("-R")}, &error),
                 qPrintable(error));
        const QString out = dir.filePath(QStringLiteral("out"));
        const ExtractCommand command(image, out, prefix, names);
        QProcess sevenZip;
        sevenZip.start(QStringLiteral("7zz"), command.Arguments());
        QVERIFY(sevenZip.waitForFinished(60000));
        QCOMPARE(sevenZip.exitCode(), 0);
        QTEST(IsoFixture::TreeEntries(out), "extracted");
    }

    void outcome_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QStringList>("entries");
        const QString dest = QStringLiteral("/tmp/out");
        QTest::newRow("clean run") << QStringList{"Extracting archive: /i.iso", "- readme.txt",
                                                  "100% 1 - readme.txt", "Everything is Ok"}
                                   << 0 << int(ExtractOutcome::NoCause) << QStringList{};
        // Error words inside entry names on listing, progress and Path lines must not count.
        QTest::newRow("names that look like errors are no errors")
            << QStringList{"- Data Error.txt", " 50% 1 - Permission denied.txt",
                           "Path = /No space left.iso"}
            << 0 << int(ExtractOutcome::NoCause) << QStringList{};
        QTest::newRow("not an image")
            << QStringList{"ERROR: /tmp/text.iso : Cannot open the file as archive", "Errors: 1"}
            << 2 << int(ExtractOutcome::NotAnImage) << QStringList{};
        // The reason arrives on its own line after the ERROR line and must still be recognised.
        QTest::newRow("not an image, reason on its own line")
            << QStringList{"  0M Scan /tmp/               ERROR: /tmp/text.iso",
                           "Cannot open the file as archive", "Can't open as archive: 1"}
            << 2 << int(ExtractOutcome::NotAnImage) << QStringList{};
        // Entries come only from the Data Error lines, in order, with blanks and non-ASCII letters
        // kept; ERRORS: and Unexpected end of archive add none.
        QTest::newRow("truncated image")
            << QStringList{"ERRORS:",
                           "Unexpected end of archive",
                           "  0% - -dash.txt",
                           "ERROR: Data Error : big.bin",
                           " 99% - big.bin",
                           "ERROR: Data Error : with blank/ä ö.txt",
                           "Sub items Errors: 4"}
            << 2 << int(ExtractOutcome::Damaged) << QStringList{"big.bin", "with blank/ä ö.txt"};
        // errno=28 is the full-disk case, and it names no entry.
        QTest::newRow("full disk")
            << QStringList{"- -dash.txt", "- big.bin",
                           "System ERROR:", "errno=28 : No space left on device"}
            << 2 << int(ExtractOutcome::DiskFull) << QStringList{};
        // The errno=30 lines name absolute paths under /tmp/out, which become big.bin and boot
        // relative to the destination; the second error follows progress text on the same line.
        QTest::newRow("read-only destination")
            << QStringList{"ERROR: Cannot open output file : errno=30 : Read-only file system "
                           ": /tmp/out/big.bin",
                           " 99%    ERROR: Cannot create folder : errno=30 : Read-only file "
                           "system : /tmp/out/boot"}
            << 2 << int(ExtractOutcome::NotWritable) << QStringList{"big.bin", "boot"};
        // errno=13 gives the same cause as a read-only file system.
        QTest::newRow("no permission")
            << QStringList{"ERROR: Cannot create folder : errno=13 : Permission denied : "
                           "/tmp/out/empty"}
            << 2 << int(ExtractOutcome::NotWritable) << QStringList{"empty"};
        // Exit code 7 with no recognised line gives the generic tool error.
        QTest::newRow("unknown error with code")
            << QStringList{"Something odd"} << 7 << int(ExtractOutcome::ToolError) << QStringList{};
        // 7-Zip's exit code decides; 0 means every entry was written.
        QTest::newRow("error line, code 0") << QStringList{"ERROR: Something odd : x"} << 0
                                            << int(ExtractOutcome::NoCause) << QStringList{"x"};
        // ERROR inside a listing or progress line is part of an entry name.
        QTest::newRow("entries named like errors")
            << QStringList{"- ERROR: x : y.txt", "  50% 1 - ERROR: Data Error : z.txt",
                           "Everything is Ok"}
            << 0 << int(ExtractOutcome::NoCause) << QStringList{};
        // Only the real ERROR line counts: errno=28 inside the names does not make this a full
        // disk.
        QTest::newRow("entries named like errors, then a real one")
            << QStringList{"- ERROR: errno=28.txt", "  50% 1 - ERROR: errno=28.txt",
                           "ERROR: Cannot open output file : errno=30 : Read-only file system "
                           ": /tmp/out/a.txt"}
            << 2 << int(ExtractOutcome::NotWritable) << QStringList{"a.txt"};
        Q_UNUSED(dest);
    }

    void outcome()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, exitCode);
        // The destination is given so absolute paths in error lines can be cut down to entry
        // names.
        ExtractOutcome outcome(QStringLiteral("/tmp/out"));
        for (const QString& line : lines)
            outcome.AddLine(line);
        // The arguments are started, crashed and exit code, as the calls in outcomeEnds show.
        outcome.SetEnd(true, false, exitCode);
        QTEST(int(outcome.Reason()), "cause");
        QTEST(outcome.FailedEntries(), "entries");
        // Failed must agree with Reason on every row.
        QCOMPARE(outcome.Failed(), outcome.Reason() != ExtractOutcome::NoCause);
        if (outcome.Failed()) {
            QVERIFY(outcome.FailureMessage().startsWith(QStringLiteral("Extracting files failed")));
            QVERIFY(!outcome.FailureMessage().contains(QStringLiteral("successfully")));
        }
    }

    void outcomeEnds()
    {
        ExtractOutcome notStarted;
        // Not started, crashed and missing entries each give their own cause, even with no output
        // lines.
        notStarted.SetEnd(false, false, -1);
        QCOMPARE(notStarted.Reason(), ExtractOutcome::NotStarted);
        QVERIFY(notStarted.FailureMessage().contains(QStringLiteral("could not be started")));

        ExtractOutcome crashed;
        crashed.SetEnd(true, true, 11);
        QCOMPARE(crashed.Reason(), ExtractOutcome::Crashed);

        ExtractOutcome missing;
        // Exit code 0 with SetMissing after SetEnd still gives Missing, so entries absent after a
        // clean run are not passed over.
        missing.SetEnd(true, false, 0);
        missing.SetMissing({QStringLiteral("a.txt")});
        QCOMPARE(missing.Reason(), ExtractOutcome::Missing);
        QVERIFY(missing.FailureMessage().contains(QStringLiteral("a.txt")));

        ExtractOutcome many;
        for (int i = 0; i < 8; ++i)
            many.AddLine(QStringLiteral("ERROR: Data Error : f%1").arg(i));
        many.SetEnd(true, false, 2);
        // Eight errors, f0 to f7: the message ends its list at f4 and counts the other 3.
        QVERIFY(many.FailureMessage().contains(QStringLiteral("f4 and 3 more")));
    }

    // Placing a staged entry where the user already has something: never a
    // folder for a file or a file for a folder, never through a link.
    void placerMeetsTheUsersEntries_data()
    {
        QTest::addColumn<QString>("staged");   // "file" or "folder"
        QTest::addColumn<QString>("existing"); // "file", "folder" or "link"
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("result"); // "placed", "replaced", "kept" or "failed"
        QTest::newRow("file on file, replace") << "file"
                                               << "file" << true << "replaced";
        QTest::newRow("file on file, keep") << "file"
                                            << "file" << false << "kept";
        QTest::newRow("file on folder, replace") << "file"
                                                 << "folder" << true << "failed";
        QTest::newRow("folder on file, replace") << "folder"
                                                 << "file" << true << "failed";
        QTest::newRow("folder on a link to a folder, replace") << "folder"
                                                               << "link" << true << "failed";
        // A link is replaced by the file itself rather than written through, while a folder staged
        // onto a link fails instead.
        QTest::newRow("file on a link, replace") << "file"
                                                 << "link" << true << "replaced";
        QTest::newRow("folder on folder: merged") << "folder"
                                                  << "folder" << true << "placed";
        // Only what the user was asked about is replaced.
        QTest::newRow("file on a file not asked about") << "file"
                                                        << "new file" << true << "kept";
    }

    void placerMeetsTheUsersEntries()
    {
        QFETCH(QString, staged);
        QFETCH(QString, existing);
        QFETCH(bool, replace);
        QFETCH(QString, result);
        QTemporaryDir dir;
        // The staging tree lies inside dest, as .staging, and dest/x is the one entry under test.
        const QString staging = dir.filePath(QStringLiteral("dest/.staging"));
        const QString dest = dir.filePath(QStringLiteral("dest"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        // A file outside dest, which the link row points at, must stay exactly as written.
        QVERIFY(IsoFixture::WriteFile(outside + QStringLiteral("/mine.txt"), "outside"));
        if (staged == QLatin1String("file"))
            QVERIFY(IsoFixture::WriteFile(staging + QStringLiteral("/x"), "image"));
        else
            QVERIFY(IsoFixture::WriteFile(staging + QStringLiteral("/x/inner.txt"), "image"));
        const QString target = dest + QStringLiteral("/x");
        // "new file" also ends with file, so it gets a user file at x like the file rows.
        if (existing.endsWith(QLatin1String("file")))
            QVERIFY(IsoFixture::WriteFile(target, "user"));
        else if (existing == QLatin1String("folder"))
            QVERIFY(IsoFixture::WriteFile(target + QStringLiteral("/own.txt"), "user"));
        else
            QVERIFY(QFile::link(outside, target));

        ExtractPlacer placer(StagedTree(staging), StagedTree(dest),
                             replace ? ExtractPlacer::ReplaceExisting : ExtractPlacer::KeepExisting,
                             {QStringLiteral("x")});
        // late gets an empty list where placer gets x, so even with ReplaceExisting the user's
        // file must be kept untouched.
        if (existing == QLatin1String("new file")) {
            ExtractPlacer late(StagedTree(staging), StagedTree(dest), ExtractPlacer::ReplaceExisting,
                               {});
            late.Place(QStringLiteral("x"), QStringLiteral("x"));
            QCOMPARE(late.Kept(), QStringList{"x"});
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("user"));
            return;
        }
        placer.Place(QStringLiteral("x"), QStringLiteral("x"));
        // At most one of the three lists may be non-empty, chosen by result; "placed" expects all
        // three empty.
        QCOMPARE(!placer.Replaced().isEmpty(), result == QLatin1String("replaced"));
        QCOMPARE(!placer.Kept().isEmpty(), result == QLatin1String("kept"));
        QCOMPARE(!placer.Failed().isEmpty(), result == QLatin1String("failed"));
        // Whatever happened, nothing outside changed and the user's own file
        // in a folder stays.
        QCOMPARE(IsoFixture::TreeEntries(outside), QStringList{"mine.txt"});
        if (existing == QLatin1String("folder"))
            QVERIFY(QFileInfo::exists(target + QStringLiteral("/own.txt")));
        if (result == QLatin1String("placed"))
            QVERIFY(QFileInfo::exists(target + QStringLiteral("/inner.txt")));
        if (result == QLatin1String("replaced")) {
            // A replaced link must end as a plain file holding the image's bytes.
            QVERIFY(!QFileInfo(target).isSymLink());
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("image"));
        }
    }
};

QTEST_GUILESS_MAIN(TestExtractSteps)
#include "tst_extractsteps.moc"
