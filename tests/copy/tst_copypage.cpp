/*
 * Tests the disc-copy page CPage5 against a fake machine: the drive list filled by an asynchronous
 * scan, rescans when the parent emits sigdrivechange, progress parsed from the reading tool's
 * lines, the whole copy, its failure messages, missing input, eject, and a restart during a read.
 * Each test builds a World first. World adds fake optical drives and points the burner and reader
 * tools at scripts that record their arguments in a file. It also sets the environment variables
 * those scripts read and unsets them on destruction. A ScriptedPrompter answers the page's dialogs
 * and keeps every question asked, so tests check messages without a window appearing.
 */
#include "pages/copy/CPage5.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/Clicks.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

namespace {

// The row text the page is expected to show for each of the two fake drives.
const QString kSr0 = QStringLiteral("/dev/sr0: VENDORX DVD WRITER 123 1.00");
const QString kSr1 = QStringLiteral("/dev/sr1: VENDORY BD COMBO 9 2.10");

// Builds the path of a fake tool script under the test tree's fakes/drives folder.
QString Fake(const char* script)
{
    return QStringLiteral(ORVANE_TEST_DIR "/fakes/drives/") + QLatin1String(script);
}

// Used as the page's parent; emitting its sigdrivechange is how the tests make the page look for
// drives again.
class DriveParent final : public QWidget
{
    Q_OBJECT
signals:
    void sigdrivechange();
};

// Two drives the fake scan reports; wodim and readom are scripts that record
// their arguments.
struct World
{
    // Sets up two drives, replaces both tools with scripts, and picks the files those scripts and
    // the tests share.
    World()
    {
        // The three numbers after the device become the drive's address, seen as "1,0,0" in the
        // row data and in "-dev=" arguments.
        machine.AddOpticalDrive(FakePlatform::Optical("/dev/sr0", 1, 0, 0, "DVD WRITER 123"));
        machine.AddOpticalDrive(FakePlatform::Optical("/dev/sr1", 1, 1, 0, "BD COMBO 9"));
        ToolPaths::SetOverride(ToolPaths::Cdrecord, Fake("wodim-ok"));
        ToolPaths::SetOverride(ToolPaths::Readcd, Fake("readom-ok"));
        argsFile = env.Scratch() + QStringLiteral("/args");
        // The fake scripts write each argument they get into this file, one per line.
        qputenv("ORVANE_FAKE_ARGS", QFile::encodeName(argsFile));
        // The output name holds a space, so the tests also show that such a path reaches the
        // reader as one argument.
        output = env.Scratch() + QStringLiteral("/disc copy.iso");
    }
    ~World()
    {
        // The environment is process-wide, so every variable any test may set is removed to keep
        // one test's settings out of the next.
        for (const char* name :
             {"ORVANE_FAKE_ARGS", "ORVANE_FAKE_SECTORS", "ORVANE_FAKE_DELAY", "ORVANE_FAKE_OUTPUT",
              "ORVANE_FAKE_SCANS", "ORVANE_FAKE_SCAN_DELAY", "ORVANE_FAKE_SCANBUS"})
            qunsetenv(name);
    }

    // Counts the lines in the scans file, one per scan the fake burner ran while ORVANE_FAKE_SCANS
    // points there; no file counts as 0.
    int Scans() const
    {
        QFile file(env.Scratch() + QStringLiteral("/scans"));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    QStringList RecordedArgs() const
    {
        QFile file(argsFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Empty lines are dropped; a missing file gives an empty list, which is how tests see that
        // a tool never ran.
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TestEnv env;
    FakePlatform machine;
    ScriptedPrompter user;
    QString argsFile;
    QString output;
};

// Finds the drive combo box by its object name on the page.
QComboBox* DriveList(CPage5& page)
{
    return page.findChild<QComboBox*>(QStringLiteral("dvdlist"));
}

QLineEdit* OutputField(CPage5& page)
{
    return page.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
}

QProgressBar* Bar(CPage5& page)
{
    // Progress() is the page's progress dialog; the first progress bar inside it is the one
    // checked.
    return page.Progress().findChild<QProgressBar*>();
}

QString ProgressLabel(CPage5& page)
{
    // Reads the progress dialog's text label, which switches between reading and finishing
    // messages.
    return page.Progress().findChild<QLabel*>(QStringLiteral("label"))->text();
}

// The drive rows arrive while the page is already shown.
void WaitForDrives(CPage5& page, int count = 2)
{
    // QTRY_COMPARE keeps processing events and retries up to its default timeout, because the scan
    // fills the list after construction.
    QTRY_COMPARE(DriveList(page)->count(), count);
}

} // namespace

class TestCopyPage : public QObject
{
    Q_OBJECT

private slots:
    void layoutAndDrives()
    {
        World world;
        CPage5 page;
        WaitForDrives(page);
        QCOMPARE(page.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(DriveList(page)->currentText(), kSr0);
        QCOMPARE(DriveList(page)->itemText(1), kSr1);
        // The row's data holds the drive's address that later goes to the tools as "-dev=".
        QCOMPARE(DriveList(page)->currentData().toString(), QStringLiteral("1,0,0"));
        // The geometries and the start button position are pinned to exact pixels, so a layout
        // change shows up here.
        QCOMPARE(DriveList(page)->geometry(), QRect(20, 147, 476, 26));
        auto* format = page.findChild<QComboBox*>(QStringLiteral("formatlist"));
        QCOMPARE(format->count(), 1);
        QCOMPARE(format->currentText(), QStringLiteral("ISO Format"));
        QVERIFY(OutputField(page)->isReadOnly());
        QCOMPARE(OutputField(page)->geometry(), QRect(20, 334, 476, 28));
        QCOMPARE(page.findChild<CImageButton*>(QStringLiteral("start"))->pos(), QPoint(546, 417));
    }

    void refreshKeepsTheChosenDrive()
    {
        World world;
        // Turns on scan counting for this test only.
        qputenv("ORVANE_FAKE_SCANS", QFile::encodeName(world.env.Scratch() + "/scans"));
        DriveParent home;
        CPage5 page(&home);
        WaitForDrives(page);
        DriveList(page)->setCurrentIndex(1);
        emit home.sigdrivechange();
        // The rows stay while the scan runs, and the chosen one stays chosen.
        QCOMPARE(DriveList(page)->count(), 2);
        // Two scans: the one the page starts on construction and the one the signal asked for.
        QTRY_COMPARE(world.Scans(), 2);
        QTRY_VERIFY(!page.Scanning());
        QCOMPARE(DriveList(page)->count(), 2);
        QCOMPARE(DriveList(page)->currentText(), kSr1);

        // Once the chosen drive is gone, the list shrinks to one row and the choice falls back to
        // the remaining drive.
        world.machine.RemoveDrive(QStringLiteral("/dev/sr1"));
        emit home.sigdrivechange();
        WaitForDrives(page, 1);
        QCOMPARE(DriveList(page)->currentText(), kSr0);
    }

    // One stick raises several changes at once (the disk, then each
    // partition); drives plugged in while the page is open appear once, and
    // the drive chosen, also during a scan, stays chosen.
    void aBurstOfChanges()
    {
        World world;
        qputenv("ORVANE_FAKE_SCANS", QFile::encodeName(world.env.Scratch() + "/scans"));
        DriveParent home;
        CPage5 page(&home);
        WaitForDrives(page);
        QTRY_VERIFY(!page.Scanning());
        // The second drive is chosen before the burst, then changed during the scan, to show the
        // latest choice wins.
        DriveList(page)->setCurrentIndex(1);

        // A USB burner comes.
        const QString scan = world.env.Scratch() + "/scanbus";
        QFile lines(scan);
        QVERIFY(lines.open(QIODevice::WriteOnly));
        // This listing replaces the fake burner's default scan output and adds a third drive at
        // address 2,0,0.
        lines.write("scsibus1:\n"
                    "\t1,0,0\t  100) 'VENDORX' 'DVD WRITER 123 ' '1.00' Removable CD-ROM\n"
                    "\t1,1,0\t  101) 'VENDORY' 'BD COMBO 9      ' '2.10' Removable CD-ROM\n"
                    "\t2,0,0\t  200) 'VENDORZ' 'USB BURNER     ' '3.00' Removable CD-ROM\n");
        lines.close();
        qputenv("ORVANE_FAKE_SCANBUS", QFile::encodeName(scan));
        // The fake platform gets the same third drive, so both sources the page may use agree.
        world.machine.AddOpticalDrive(FakePlatform::Optical("/dev/sr2", 2, 0, 0, "USB BURNER"));
        // Slows each scan so the four signals and the selection change below all arrive while one
        // scan runs.
        qputenv("ORVANE_FAKE_SCAN_DELAY", "1");
        const int before = world.Scans();
        for (int i = 0; i < 4; ++i)
            emit home.sigdrivechange();
        // After 300 ms the first scan is still running; choosing the first row now tests that a
        // choice made mid-scan survives.
        QTest::qWait(300);
        DriveList(page)->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(!page.Scanning(), 20000);
        // The scan that ran, then one for the changes that came meanwhile.
        QCOMPARE(world.Scans() - before, 2);
        QStringList rows;
        for (int i = 0; i < DriveList(page)->count(); ++i)
            rows << DriveList(page)->itemText(i);
        // The new drive appears once and after the other two, even though four changes were
        // signalled.
        QCOMPARE(rows, (QStringList{kSr0, kSr1, "/dev/sr2: VENDORZ USB BURNER 3.00"}));
        QCOMPARE(DriveList(page)->currentText(), kSr0);
    }

    void progress_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("label");

        // An "end:" line sets the bar's maximum to the sector count; nothing read yet shows 0%.
        QTest::newRow("end sets the range") << QStringList{"end:    800\n"} << 800 << "0%"
                                            << "Reading Disc...";
        // The address over the end gives the percent: 400 of 800 is 50%.
        QTest::newRow("half way") << QStringList{"end:    800", "addr:      400 cnt: 64"} << 800
                                  << "50%"
                                  << "Reading Disc...";
        // An address line without a count is still used: 200 of 800 is 25%.
        QTest::newRow("address without count")
            << QStringList{"end:    800", "addr:      200"} << 800 << "25%"
            << "Reading Disc...";
        // Reaching the end, 800 of 800, shows 100% and switches the label to the finishing
        // message; trailing newlines are accepted.
        QTest::newRow("the end reached")
            << QStringList{"end:    800", "addr:      400 cnt: 64", "addr:      800\n"} << 800
            << "100%"
            << "Reading is completed,please wait a few seconds...";
        // A second "end:" line in the same read is ignored, so 400 stays measured against 800 and
        // gives 50%.
        QTest::newRow("only the first end line counts")
            << QStringList{"end:    800", "end:   1600", "addr:      400 cnt: 64"} << 800 << "50%"
            << "Reading Disc...";
    }

    void progress()
    {
        QFETCH(QStringList, lines);
        World world;
        CPage5 page;
        // Lines go straight into the page's slot, so no reading tool runs in this test.
        for (const QString& line : std::as_const(lines))
            page.OnReadLineOutput(line);
        QTEST(Bar(page)->maximum(), "maximum");
        QTEST(page.Progress().ProgressText(), "percent");
        QTEST(ProgressLabel(page), "label");
    }

    void copiesTheDisc()
    {
        World world;
        CPage5 page;
        page.show();
        WaitForDrives(page);
        DriveList(page)->setCurrentIndex(1);
        // The next save dialog will be answered with the output path, which the browse button then
        // puts into the read-only field.
        world.user.AnswerSaveFile(world.output);
        QVERIFY(TestClicks::Click(page.findChild<CImageButton*>(QStringLiteral("browser"))));
        QCOMPARE(OutputField(page)->text(), world.output);
        // The save dialog is offered only ISO files.
        QCOMPARE(world.user.Questions().first().filter, QStringLiteral("ISO Files(*.ISO)"));

        QString labelAtEnd;
        // The label is captured when the final message is asked, because the progress dialog is
        // hidden afterwards.
        world.user.OnQuestion(
            [&](const ScriptedPrompter::Question&) { labelAtEnd = ProgressLabel(page); });
        QVERIFY(TestClicks::Click(page.findChild<CImageButton*>(QStringLiteral("start"))));
        QVERIFY(page.Progress().isVisible());
        // Success ends in a message that offers the folder holding the image, here the scratch
        // folder.
        QTRY_COMPARE(world.user.Asked(ScriptedPrompter::Kind::FolderMessage).size(), 1);
        const ScriptedPrompter::Question done = world.user.Questions().last();
        QCOMPARE(done.text, QStringLiteral("Copy CD/DVD successfully!"));
        QCOMPARE(done.folder, world.env.Scratch());
        // The reader gets the chosen drive's address and the output path, each as a single
        // argument.
        QCOMPARE(world.RecordedArgs(),
                 (QStringList{"-dev=1,1,0", QStringLiteral("-f=") + world.output}));
        QCOMPARE(labelAtEnd, QStringLiteral("Reading is completed,please wait a few seconds..."));
        QVERIFY(!page.Progress().isVisible());
        QVERIFY(QFile::exists(world.output));
        QCOMPARE(OutputField(page)->text(), world.output);
        // 800 sectors of 2048 bytes each make 1638400 bytes.
        QCOMPARE(QFileInfo(world.output).size(), 800 * 2048);
    }

    void aSecondReadTakesItsOwnEnd()
    {
        World world;
        CPage5 page;
        page.show();
        WaitForDrives(page);
        OutputField(page)->setText(world.output);
        int maximumAtEnd = 0;
        // The bar's maximum is captured at the moment the success message is asked.
        world.user.OnQuestion(
            [&](const ScriptedPrompter::Question&) { maximumAtEnd = Bar(page)->maximum(); });

        qputenv("ORVANE_FAKE_SECTORS", "800");
        page.OnStart();
        QTRY_COMPARE(world.user.Texts().size(), 1);
        QCOMPARE(maximumAtEnd, 800);

        // Since only a read's first end line counts, the second read must start from a fresh
        // range; 1200 proves it did not keep 800.
        qputenv("ORVANE_FAKE_SECTORS", "1200");
        page.OnStart();
        QTRY_COMPARE(world.user.Texts().size(), 2);
        QCOMPARE(maximumAtEnd, 1200);
        QCOMPARE(world.user.Texts(),
                 (QStringList{"Copy CD/DVD successfully!", "Copy CD/DVD successfully!"}));
    }

    void failedRead_data()
    {
        QTest::addColumn<QString>("readom");
        // The part after "|" in the readom column is passed to the fake as ORVANE_FAKE_OUTPUT.
        QTest::addColumn<QString>("output"); // relative to the scratch folder
        QTest::addColumn<QString>("message");
        QTest::newRow("no disc")
            << Fake("readom-no-disc") << "disc.iso"
            << "Copying the disc failed: there is no readable disc in the drive. The incomplete "
               "ISO file was removed.";
        QTest::newRow("unreadable sectors")
            << Fake("readom-bad-sectors") << "disc.iso"
            << "Copying the disc failed: some sectors of the disc could not be read. The "
               "incomplete ISO file was removed.";
        // The file cannot be created here, so the message does not mention removing one.
        QTest::newRow("output folder missing")
            << Fake("readom-ok") << "no such folder/disc.iso"
            << "Copying the disc failed: the ISO file could not be written.";
        // A path that does not exist makes the reading program fail to start.
        QTest::newRow("program missing")
            << "/nonexistent/readom"
            << "disc.iso"
            << "Copying the disc failed: the reading program could not be started.";
        // readom ends with 0 without its work.
        QTest::newRow("exit 0, no file")
            << Fake("readom-ok") + "|none"
            << "disc.iso"
            << "Copying the disc failed: the reading program ended without writing the ISO file.";
        // 800 sectors of 2048 bytes give 1638400 expected bytes against the 0 the fake left.
        QTest::newRow("exit 0, empty file")
            << Fake("readom-ok") + "|empty"
            << "disc.iso"
            << "Copying the disc failed: the ISO file holds 0 bytes, but the disc has 1638400 (800 "
               "sectors of 2048 bytes). The incomplete ISO file was removed.";
        // Half a file is 819200 of the expected 1638400 bytes, still reported as a failure
        // although the tool exited with 0.
        QTest::newRow("exit 0, half a file")
            << Fake("readom-ok") + "|half"
            << "disc.iso"
            << "Copying the disc failed: the ISO file holds 819200 bytes, but the disc has 1638400 "
               "(800 sectors of 2048 bytes). The incomplete ISO file was removed.";
    }

    void failedRead()
    {
        QFETCH(QString, readom);
        QFETCH(QString, output);
        World world;
        // The part before "|" is the script, and the part after it, empty when there is no "|",
        // selects what the fake writes.
        ToolPaths::SetOverride(ToolPaths::Readcd, readom.section(QLatin1Char('|'), 0, 0));
        qputenv("ORVANE_FAKE_OUTPUT", readom.section(QLatin1Char('|'), 1).toUtf8());
        CPage5 page;
        page.show();
        WaitForDrives(page);
        const QString file = world.env.Scratch() + QLatin1Char('/') + output;
        OutputField(page)->setText(file);
        page.OnStart();
        QTRY_COMPARE(world.user.Texts().size(), 1);
        QTEST(world.user.Texts().first(), "message");
        // A failed copy never offers to open the folder.
        QVERIFY(world.user.Asked(ScriptedPrompter::Kind::FolderMessage).isEmpty());
        // Whatever the failure, no partial or empty image may remain at the output path.
        QVERIFY(!QFile::exists(file));
        QVERIFY(!page.Progress().isVisible());
    }

    void missingInput_data()
    {
        QTest::addColumn<bool>("drives");
        QTest::addColumn<bool>("waitForScan");
        QTest::addColumn<QString>("saveAnswer"); // "-" asks nothing
        QTest::addColumn<QString>("message");
        // With no drives the scan still runs and finds nothing.
        QTest::newRow("no drive") << false << true << "output"
                                  << "No CD/DVD drive was found.";
        // Starting at once, before the scan finished, gives its own message rather than "no
        // drive".
        QTest::newRow("before the scan has found the drives")
            << true << false << "output"
            << "The CD/DVD drives are still being looked for. Please try again in a moment.";
        QTest::newRow("no output file") << true << true << "-"
                                        << "Please select the iso file to save.";
        // An empty answer means the save dialog was cancelled.
        QTest::newRow("save dialog cancelled") << true << true << ""
                                               << "Please select the iso file to save.";
    }

    void missingInput()
    {
        QFETCH(bool, drives);
        QFETCH(bool, waitForScan);
        QFETCH(QString, saveAnswer);
        World world;
        if (!drives)
            world.machine.ClearDrives();
        CPage5 page;
        if (waitForScan) {
            // The page's scan shows up as a "-scanbus" call to the fake burner; waiting for it and
            // then for Scanning() to end makes sure the scan is over.
            QTRY_COMPARE(world.RecordedArgs(), QStringList{"-scanbus"});
            QTRY_VERIFY(!page.Scanning());
        }
        if (waitForScan && drives)
            WaitForDrives(page);
        // The field is filled first, so the cancelled-dialog case shows that cancelling leaves no
        // usable output even when one was there.
        OutputField(page)->setText(world.output);
        if (saveAnswer != QLatin1String("-")) {
            world.user.AnswerSaveFile(saveAnswer == QLatin1String("output") ? world.output
                                                                            : saveAnswer);
            page.OnBrowser();
        } else {
            OutputField(page)->clear();
        }
        page.OnStart();
        // value(0) yields an empty string when nothing was said, so a silent page fails the
        // comparison.
        QTEST(world.user.Texts().value(0), "message");
        QCOMPARE(world.user.Texts().size(), 1);
        QVERIFY(!page.Progress().isVisible());
        // None of these cases writes the image.
        QVERIFY(!QFile::exists(world.output));
    }

    void eject_data()
    {
        QTest::addColumn<bool>("drives");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("drive chosen") << true << QStringList{"-dev=1,1,0", "-eject"};
        QTest::newRow("no drive") << false << QStringList{};
    }

    void eject()
    {
        QFETCH(bool, drives);
        World world;
        if (!drives)
            world.machine.ClearDrives();
        CPage5 page;
        // Waiting for the startup scan's record keeps it from mixing with the eject's arguments.
        QTRY_COMPARE(world.RecordedArgs(), QStringList{"-scanbus"});
        if (drives) {
            WaitForDrives(page);
            DriveList(page)->setCurrentIndex(1);
        }
        // Removing the record means only the eject call can write it again.
        QFile::remove(world.argsFile);
        page.OnEject();
        if (drives) {
            QTRY_COMPARE(world.RecordedArgs(), (QStringList{"-dev=1,1,0", "-eject"}));
            // A successful eject asks the user nothing.
            QVERIFY(world.user.Questions().isEmpty());
        } else {
            // Said, not silent.
            QVERIFY(!QFile::exists(world.argsFile));
            QCOMPARE(world.user.Texts(),
                     QStringList{"No CD/DVD drive was found, so there is no disc to eject."});
            // With no drive, the empty list shows this placeholder.
            QCOMPARE(DriveList(page)->placeholderText(), QStringLiteral("No CD/DVD drive found"));
        }
    }

    // The progress dialog was closed with Escape and start pressed again: the
    // running read ends without a word and its partial file goes.
    void startDuringARead()
    {
        World world;
        CPage5 page;
        page.show();
        WaitForDrives(page);
        const QString first = world.env.Scratch() + QStringLiteral("/first.iso");
        OutputField(page)->setText(first);
        // The delay keeps the first read running long enough to start another.
        qputenv("ORVANE_FAKE_DELAY", "5");
        page.OnStart();
        // The first read has begun writing its file.
        QTRY_VERIFY(QFile::exists(first));
        // Hiding the progress dialog is what closing it with Escape leaves behind.
        page.Progress().hide();

        qunsetenv("ORVANE_FAKE_DELAY");
        OutputField(page)->setText(world.output);
        page.OnStart();
        // OnStart removes the first read's partial file before returning, so this is checked
        // without waiting.
        QVERIFY(!QFile::exists(first));
        // Only the second read reports: the first one ends without any message.
        QTRY_COMPARE(world.user.Texts(), QStringList{"Copy CD/DVD successfully!"});
        QCOMPARE(world.user.Questions().last().folder, world.env.Scratch());
        QVERIFY(QFile::exists(world.output));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("ORVANE_SHOT_DIR");
        // Screenshots are taken only when ORVANE_SHOT_DIR names a folder.
        if (dir.isEmpty())
            QSKIP("ORVANE_SHOT_DIR not set");
        World world;
        CPage5 page;
        page.show();
        WaitForDrives(page);
        OutputField(page)->setText(world.output);
        QVERIFY(page.grab().save(dir + QStringLiteral("/copy.png")));
        // Feeding 300 of 800 sectors gives the dialog a partly filled bar for the picture.
        page.OnReadLineOutput(QStringLiteral("end:    800"));
        page.OnReadLineOutput(QStringLiteral("addr:      300 cnt: 64"));
        page.Progress().show();
        QVERIFY(page.Progress().grab().save(dir + QStringLiteral("/copy-progress.png")));
    }
};

// QTEST_MAIN is used here because the page is a widget and needs a full application object.
QTEST_MAIN(TestCopyPage)
#include "tst_copypage.moc"
