/*
 * Drives the burn page through its child widgets and public slots on a fake machine, and checks
 * what it lists, enables, asks and runs. Each test first builds a World, which registers fake
 * optical and removable drives, points the burner tool at a script that records its arguments, and
 * creates an image in scratch space. Only then does it build the page. Tests call Scanned before
 * reading the drive lists. They read the page's prompts from the scripted prompter instead of real
 * dialogs. Drive changes reach a page only when it is built with a DriveParent as its parent,
 * which emits the change signal.
 */
#include "pages/burn/CBurnDialog.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/Clicks.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"
#include "widgets/CMyComboBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// Expected row texts for the two drives World adds. The row data is the three numbers passed to
// Optical joined by commas, so /dev/sr0 gets "1,0,0".
const QString kSr0 = QStringLiteral("/dev/sr0: VENDORX DVD WRITER 123 1.00");
const QString kSr1 = QStringLiteral("/dev/sr1: VENDORY BD COMBO 9 2.10");
// The second row of the partition table list, the one the "gpt" step selects.
const QString kGpt = QStringLiteral("GPT(required for UEFI boot)");

// Path of a fake script in the drive fakes folder under the test source dir. For example,
// Fake("wodim-ok") gives ".../fakes/drives/wodim-ok".
QString Fake(const char* script)
{
    return QStringLiteral(ORVANE_TEST_DIR "/fakes/drives/") + QLatin1String(script);
}

// The home window's part: it announces that drives came or went.
class DriveParent final : public QWidget
{
    Q_OBJECT
signals:
    // Tests emit this directly; a page built with this widget as parent rescans on it.
    void sigdrivechange();
};

// A machine with the two drives the fake scan reports and two sticks; wodim
// is a script that records its arguments.
struct World
{
    // Declare the World before the page, so the drives and the tool override exist when the page
    // is built and still exist while it is destroyed.
    World()
    {
        // The three numbers after the device become the row's data and the dev= argument the
        // burner receives, such as "dev=1,0,0".
        machine.AddOpticalDrive(FakePlatform::Optical("/dev/sr0", 1, 0, 0, "DVD WRITER 123"));
        machine.AddOpticalDrive(FakePlatform::Optical("/dev/sr1", 1, 1, 0, "BD COMBO 9"));
        // Shifting by 30 gives sizes in GiB: 8ull << 30 is 8 GiB and 2ull << 30 is 2 GiB.
        machine.AddRemovableDrive(QStringLiteral("/dev/sdb1"), 8ull << 30);
        machine.AddRemovableDrive(QStringLiteral("/dev/sdc"), 2ull << 30);
        // Every burn goes to this recording script unless a test overrides the path again, as
        // failedBurn does.
        ToolPaths::SetOverride(ToolPaths::Cdrecord, Fake("wodim-ok"));
        argsFile = env.Scratch() + QStringLiteral("/args");
        // The fake script writes its arguments to this file, one per line, and RecordedArgs reads
        // them back.
        qputenv("ORVANE_FAKE_ARGS", QFile::encodeName(argsFile));
        // The space in the name checks that the path reaches the burner as a single argument, as
        // burnsTheDisc expects.
        image = env.Scratch() + QStringLiteral("/My Disc.iso");
        QFile file(image);
        if (file.open(QIODevice::WriteOnly))
            file.write("not really an image; the fake wodim does not read it");
    }
    // Unset so that later tests in the same process do not inherit the variable.
    ~World() { qunsetenv("ORVANE_FAKE_ARGS"); }

    // Gives an empty list when the script never ran. noDriveNoBurn deletes the file so that this
    // case shows nothing was started. Splitting with SkipEmptyParts drops the entry after the last
    // newline.
    QStringList RecordedArgs() const
    {
        QFile file(argsFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TestEnv env;
    FakePlatform machine;
    ScriptedPrompter user;
    QString argsFile;
    QString image;
};

// Types like a user, one key at a time; keyClicks() knows only Latin-1 keys.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Finds a descendant by object name. When there is none it returns null and warns with the name,
// so the log shows which lookup failed.
template <typename T> T* Child(QWidget& page, const char* name)
{
    T* child = page.findChild<T*>(QLatin1String(name));
    if (!child)
        qWarning("no child %s", name);
    return child;
}

// The optical drive scan runs while the page is shown; its rows come at its end.
bool Scanned(const CBurnDialog& page)
{
    return QTest::qWaitFor([&page] { return !page.Scanning(); }, 20000);
}

// Item texts in list order, for whole-list comparisons.
QStringList Rows(QComboBox* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->itemText(i);
    return rows;
}

} // namespace

class TestBurnPage : public QObject
{
    Q_OBJECT

private slots:
    // A fresh page is in disc mode with the first row of each list current and no prompt raised.
    void startsInDiscModeWithFirstRows()
    {
        World world;
        CBurnDialog page;
        QVERIFY(Scanned(page));
        QCOMPARE(page.windowTitle(), QStringLiteral("Dialog"));
        QVERIFY(Child<QRadioButton>(page, "rdvd")->isChecked());
        QVERIFY(!Child<QRadioButton>(page, "rusb")->isChecked());
        auto* dvd = Child<CMyComboBox>(page, "dvdlist");
        QCOMPARE(Rows(dvd), (QStringList{kSr0, kSr1}));
        QCOMPARE(dvd->currentText(), kSr0);
        // The current text and the data differ. The text is the displayed row, and the data is
        // what the burn uses as dev=.
        QCOMPARE(dvd->currentData().toString(), QStringLiteral("1,0,0"));
        QCOMPARE(dvd->itemData(1).toString(), QStringLiteral("1,1,0"));
        auto* usb = Child<CMyComboBox>(page, "usblist");
        QCOMPARE(Rows(usb), (QStringList{"/dev/sdb1", "/dev/sdc"}));
        QCOMPARE(usb->currentText(), QStringLiteral("/dev/sdb1"));
        auto* pt = Child<QComboBox>(page, "ptlist");
        QCOMPARE(Rows(pt), (QStringList{"MBR(for legacy BIOS/CSM boot)", kGpt}));
        QCOMPARE(pt->currentIndex(), 0);
        auto* fs = Child<QComboBox>(page, "sysfilelist");
        QCOMPARE(Rows(fs), (QStringList{"FAT32", "NTFS", "exFAT", "FAT"}));
        QCOMPARE(fs->currentIndex(), 0);
        // Labels longer than 11 characters are refused; volumeLabel checks this while typing.
        QCOMPARE(Child<QLineEdit>(page, "volumelab")->maxLength(), 11);
        QVERIFY(Child<QLineEdit>(page, "isofile")->isReadOnly());
        QVERIFY(Child<QLineEdit>(page, "isofile")->text().isEmpty());
        // Positions and sizes are fixed in pixels, so any layout change fails these checks.
        QCOMPARE(Child<QLineEdit>(page, "isofile")->geometry(), QRect(135, 26, 306, 23));
        QCOMPARE(dvd->geometry(), QRect(135, 137, 371, 23));
        QCOMPARE(usb->geometry(), QRect(135, 222, 371, 23));
        QCOMPARE(Child<CImageButton>(page, "burn")->pos(), QPoint(279, 405));
        // Building and scanning must not ask the user anything.
        QVERIFY(world.user.Questions().isEmpty());
    }

    // Each row applies its steps in order. "enabled" has one character per widget in the order in
    // the column comment, with 1 for enabled.
    void modeRules_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("enabled"); // dvdlist usblist ptlist sysfilelist volumelab
        QTest::addColumn<QString>("fileSystem");

        // Disc mode enables only the disc list; USB mode enables everything else.
        QTest::newRow("disc") << QStringList{} << "10000"
                              << "FAT32";
        QTest::newRow("usb") << QStringList{"usb"} << "01111"
                             << "FAT32";
        QTest::newRow("usb, NTFS") << QStringList{"usb", "NTFS"} << "01111"
                                   << "NTFS";
        // Choosing GPT disables the file system list (fourth character 0) and sets it back to
        // FAT32, even after NTFS was picked.
        QTest::newRow("usb, NTFS, GPT") << QStringList{"usb", "NTFS", "gpt"} << "01101"
                                        << "FAT32";
        // Going back to MBR enables the list again but does not bring NTFS back.
        QTest::newRow("GPT then MBR keeps FAT32")
            << QStringList{"usb", "NTFS", "gpt", "mbr"} << "01111"
            << "FAT32";
        QTest::newRow("GPT, disc") << QStringList{"usb", "gpt", "disc"} << "10000"
                                   << "FAT32";
        // The GPT choice survives a trip through disc mode, so the file system list is still
        // disabled on return.
        QTest::newRow("GPT, disc, usb again") << QStringList{"usb", "gpt", "disc", "usb"} << "01101"
                                              << "FAT32";
    }

    // Any step that is not a mode or a table name is taken as a file system text.
    void modeRules()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, enabled);
        World world;
        CBurnDialog page;
        auto* pt = Child<QComboBox>(page, "ptlist");
        auto* fs = Child<QComboBox>(page, "sysfilelist");
        for (const QString& step : std::as_const(steps)) {
            if (step == QLatin1String("usb"))
                Child<QRadioButton>(page, "rusb")->click();
            else if (step == QLatin1String("disc"))
                Child<QRadioButton>(page, "rdvd")->click();
            else if (step == QLatin1String("gpt"))
                pt->setCurrentIndex(1);
            else if (step == QLatin1String("mbr"))
                pt->setCurrentIndex(0);
            else
                fs->setCurrentText(step);
        }
        // This order must match the "enabled" column's comment, because the characters are
        // compared by position.
        const QList<QWidget*> widgets{Child<QWidget>(page, "dvdlist"),
                                      Child<QWidget>(page, "usblist"), pt, fs,
                                      Child<QWidget>(page, "volumelab")};
        // For example, "01101" means the USB list, the partition table and the label are enabled
        // and the disc list and file system list are not.
        QString actual;
        for (QWidget* widget : widgets)
            actual += widget->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(actual, enabled);
        QTEST(fs->currentText(), "fileSystem");
    }

    // Each row gives the starting text, the cursor position and the typed text, then the expected
    // text and cursor.
    void volumeLabel_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("cursorAfter");

        QTest::newRow("lower case") << "" << 0 << "boot"
                                    << "BOOT" << 4;
        // "Boot Disk 12" has 12 characters, so the twelfth is dropped. That leaves "BOOT DISK 1"
        // with the cursor at 11.
        QTest::newRow("twelfth character refused") << "" << 0 << "Boot Disk 12"
                                                   << "BOOT DISK 1" << 11;
        QTest::newRow("letters beyond ASCII") << "" << 0 << "bücher"
                                              << "BÜCHER" << 6;
        // Typing x at position 2 of "ABCD" inserts it upper-cased in the middle and moves the
        // cursor to 3.
        QTest::newRow("typed in the middle") << "ABCD" << 2 << "x"
                                             << "ABXCD" << 3;
    }

    void volumeLabel()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        World world;
        CBurnDialog page;
        // The label is enabled only in USB mode (the disc row in modeRules is "10000"), so the
        // test switches first.
        Child<QRadioButton>(page, "rusb")->click();
        auto* label = Child<QLineEdit>(page, "volumelab");
        // setText moves the cursor to the end, so the position is set after it.
        label->setText(before);
        label->setCursorPosition(cursor);
        Type(label, typed);
        QTEST(label->text(), "label");
        QTEST(label->cursorPosition(), "cursorAfter");
    }

    // Rescans keep the chosen drives by identity. A chosen drive that disappears falls back to the
    // first row.
    void refreshKeepsTheChosenDrives()
    {
        World world;
        DriveParent home;
        // Built with home as parent, so the page hears home's sigdrivechange.
        CBurnDialog page(&home);
        QVERIFY(Scanned(page));
        auto* dvd = Child<CMyComboBox>(page, "dvdlist");
        auto* usb = Child<CMyComboBox>(page, "usblist");
        dvd->setCurrentIndex(1);
        usb->setCurrentIndex(1);

        // A stick comes: its row is added, the choices stay.
        world.machine.AddRemovableDrive(QStringLiteral("/dev/sdd1"), 4ull << 30);
        emit home.sigdrivechange();
        QVERIFY(Scanned(page));
        QCOMPARE(Rows(usb), (QStringList{"/dev/sdb1", "/dev/sdc", "/dev/sdd1"}));
        QCOMPARE(usb->currentText(), QStringLiteral("/dev/sdc"));
        QCOMPARE(dvd->currentText(), kSr1);
        QCOMPARE(dvd->currentData().toString(), QStringLiteral("1,1,0"));

        // A mode change refreshes too and keeps them.
        Child<QRadioButton>(page, "rusb")->click();
        QVERIFY(Scanned(page));
        QCOMPARE(usb->currentText(), QStringLiteral("/dev/sdc"));
        QCOMPARE(dvd->currentText(), kSr1);

        // The chosen drives go: the first rows are current.
        world.machine.RemoveDrive(QStringLiteral("/dev/sr1"));
        world.machine.RemoveDrive(QStringLiteral("/dev/sdc"));
        emit home.sigdrivechange();
        QVERIFY(Scanned(page));
        QCOMPARE(Rows(dvd), QStringList{kSr0});
        QCOMPARE(dvd->currentText(), kSr0);
        QCOMPARE(usb->currentText(), QStringLiteral("/dev/sdb1"));
        QVERIFY(world.user.Questions().isEmpty());
    }

    // A change that comes while a scan runs is answered by one scan after it:
    // no row twice, the drive chosen meanwhile stays chosen, a drive plugged
    // in appears.
    void changesDuringAScan()
    {
        World world;
        // Set before the page is built, so the first scan is counted too. before records that
        // count.
        const QString scans = world.env.Scratch() + QStringLiteral("/scans");
        qputenv("ORVANE_FAKE_SCANS", QFile::encodeName(scans));
        DriveParent home;
        CBurnDialog page(&home);
        QVERIFY(Scanned(page));
        auto* dvd = Child<CMyComboBox>(page, "dvdlist");
        // Counts newline-ended lines in the scans file, or zero while it does not exist.
        const auto count = [&scans] {
            QFile file(scans);
            return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
        };
        const int before = count();

        const QString scan = world.env.Scratch() + QStringLiteral("/scanbus");
        QFile lines(scan);
        QVERIFY(lines.open(QIODevice::WriteOnly));
        // Replaces the scan output with three drives. The trailing spaces in the quoted fields do
        // not reach the rows, as kSr0 and kSr1 show.
        lines.write("\t1,0,0\t  100) 'VENDORX' 'DVD WRITER 123 ' '1.00' Removable CD-ROM\n"
                    "\t1,1,0\t  101) 'VENDORY' 'BD COMBO 9      ' '2.10' Removable CD-ROM\n"
                    "\t2,0,0\t  200) 'VENDORZ' 'USB BURNER     ' '3.00' Removable CD-ROM\n");
        lines.close();
        qputenv("ORVANE_FAKE_SCANBUS", QFile::encodeName(scan));
        // Slows the fake scan, so the timer below fires while it is still running.
        qputenv("ORVANE_FAKE_SCAN_DELAY", "1");
        // The machine gets /dev/sr2 as well, matching the third scanbus line.
        world.machine.AddOpticalDrive(FakePlatform::Optical("/dev/sr2", 2, 0, 0, "USB BURNER"));
        // About 300 ms into the scan started below, two more changes arrive and row 1 becomes
        // current.
        QTimer::singleShot(300, &page, [&] {
            emit home.sigdrivechange();
            emit home.sigdrivechange();
            dvd->setCurrentIndex(1);
        });
        emit home.sigdrivechange();
        QVERIFY(Scanned(page));
        // Unset before the comparisons, because a failing QCOMPARE returns early and would leave
        // these for later tests.
        qunsetenv("ORVANE_FAKE_SCANS");
        qunsetenv("ORVANE_FAKE_SCANBUS");
        qunsetenv("ORVANE_FAKE_SCAN_DELAY");
        // Trace: the emit before Scanned starts one scan, and the two emitted during it are
        // answered by a single scan after it, which makes 2.
        QCOMPARE(count() - before, 2);
        QCOMPARE(Rows(dvd), (QStringList{kSr0, kSr1, "/dev/sr2: VENDORZ USB BURNER 3.00"}));
        // Row 1 was chosen while the first scan ran and is still current after the second.
        QCOMPARE(dvd->currentText(), kSr1);
    }

    // Every page keeps its own choice. A page created later starts on the first drive even when a
    // sibling chose another.
    void aNewPageStartsWithTheFirstDrive()
    {
        World world;
        DriveParent home;
        CBurnDialog first(&home);
        QVERIFY(Scanned(first));
        Child<CMyComboBox>(first, "dvdlist")->setCurrentIndex(1);
        emit home.sigdrivechange();
        CBurnDialog second(&home);
        // Both pages scan after the change, so both are waited for before comparing.
        QVERIFY(Scanned(first) && Scanned(second));
        QCOMPARE(Child<CMyComboBox>(second, "dvdlist")->currentText(), kSr0);
        emit home.sigdrivechange();
        QVERIFY(Scanned(first) && Scanned(second));
        QCOMPARE(Child<CMyComboBox>(first, "dvdlist")->currentText(), kSr1);
        QCOMPARE(Child<CMyComboBox>(second, "dvdlist")->currentText(), kSr0);
    }

    // "image" becomes World's image, an empty answer is a cancelled dialog, and a path that does
    // not exist must be refused.
    void browse_data()
    {
        QTest::addColumn<QString>("answer"); // "image" stands for the test's image
        QTest::addColumn<bool>("taken");
        QTest::newRow("chosen") << "image" << true;
        QTest::newRow("cancelled") << "" << false;
        QTest::newRow("gone meanwhile") << "/nonexistent/disc.iso" << false;
    }

    void browse()
    {
        QFETCH(QString, answer);
        QFETCH(bool, taken);
        World world;
        CBurnDialog page;
        auto* isofile = Child<QLineEdit>(page, "isofile");
        // A known earlier path, so the test can see that a cancel or a missing file leaves it
        // unchanged.
        isofile->setText(QStringLiteral("/previous.iso"));
        world.user.AnswerOpenFile(answer == QLatin1String("image") ? world.image : answer);
        page.show();
        QVERIFY(TestClicks::Click(Child<CImageButton>(page, "browser")));
        QCOMPARE(world.user.Asked(ScriptedPrompter::Kind::OpenFile).size(), 1);
        // The open dialog is asked for ISO files only.
        QCOMPARE(world.user.Questions().first().filter, QStringLiteral("ISO Files(*.ISO)"));
        QCOMPARE(isofile->text(), taken ? world.image : QStringLiteral("/previous.iso"));
    }

    // The burn runs in the background. The progress bar shows right after the click, and the
    // success message comes later.
    void burnsTheDisc()
    {
        World world;
        CBurnDialog page;
        page.show();
        QVERIFY(Scanned(page));
        Child<QLineEdit>(page, "isofile")->setText(world.image);
        QString progressAtEnd;
        bool progressShownAtEnd = true;
        // Runs when the page raises its message and records the bar's state at that moment. It
        // must read "100%" and already be hidden.
        world.user.OnQuestion([&](const ScriptedPrompter::Question&) {
            progressAtEnd = page.Progress().ProgressText();
            progressShownAtEnd = page.Progress().isVisible();
        });
        QVERIFY(TestClicks::Click(Child<CImageButton>(page, "burn")));
        QVERIFY(page.Progress().isVisible());
        QTRY_COMPARE(world.user.Texts(), QStringList{"Burning disc successfully."});
        // The dev= value is the current disc row's data, and the image path comes last as one
        // argument.
        QCOMPARE(world.RecordedArgs(), (QStringList{"-v", "-eject", "dev=1,0,0", "-sao",
                                                    "driveropts=burnfree", world.image}));
        QCOMPARE(progressAtEnd, QStringLiteral("100%"));
        QVERIFY(!progressShownAtEnd);
    }

    // The checksum its publisher lists beside the image is compared with the
    // image's; after a mismatch the write asks first.
    void checksumBeforeTheWrite()
    {
        World world;
        CBurnDialog page;
        page.show();
        QVERIFY(Scanned(page));
        Child<QLineEdit>(page, "isofile")->setText(world.image);
        QFile image(world.image);
        QVERIFY(image.open(QIODevice::ReadOnly));
        // The real SHA-256 of the image bytes, as lower-case hex.
        const QString right = QString::fromLatin1(
            QCryptographicHash::hash(image.readAll(), QCryptographicHash::Sha256).toHex());
        const auto publish = [&](const QString& hash) {
            QFile sums(world.env.Scratch() + QStringLiteral("/SHA256SUMS"));
            return sums.open(QIODevice::WriteOnly) &&
                   sums.write((hash + QStringLiteral("  My Disc.iso\n")).toUtf8()) > 0;
        };
        // The same length as a SHA-256 hex digest, so only its value is wrong.
        const QString wrong(64, QLatin1Char('0'));
        QVERIFY(publish(wrong));
        QVERIFY(TestClicks::Click(Child<CImageButton>(page, "checksum")));
        QTRY_COMPARE(world.user.Texts().size(), 1);
        QCOMPARE(
            world.user.Texts().first(),
            QStringLiteral("The SHA-256 checksum of My Disc.iso does not match SHA256SUMS: the "
                           "image is damaged or is not the one the checksum was published "
                           "for.\nExpected: %1\nComputed: %2")
                .arg(wrong, right));

        // Declines the question the burn asks after a mismatch.
        world.user.AnswerAsk(false);
        QVERIFY(TestClicks::Click(Child<CImageButton>(page, "burn")));
        // Two prompts so far: the mismatch message, then the burn's question.
        QCOMPARE(world.user.Questions().size(), 2);
        QCOMPARE(world.user.Questions().last().kind, ScriptedPrompter::Kind::Ask);
        QVERIFY(world.user.Questions().last().text.endsWith(
            QStringLiteral("\n\nWrite it all the same?")));
        // Declining writes nothing: no write runs and the recording script never received the
        // image.
        QVERIFY(!page.Writing());
        QVERIFY(!world.RecordedArgs().contains(world.image));

        // Published right, it matches, and the write no longer asks.
        QVERIFY(publish(right));
        // Clears the prompt log, so the counts below start from zero again.
        world.user.ClearLog();
        QVERIFY(TestClicks::Click(Child<CImageButton>(page, "checksum")));
        QTRY_COMPARE(world.user.Texts().size(), 1);
        QVERIFY(world.user.Texts().first().startsWith(
            QStringLiteral("The SHA-256 checksum of My Disc.iso matches SHA256SUMS")));
        QVERIFY(TestClicks::Click(Child<CImageButton>(page, "burn")));
        QTRY_COMPARE(world.user.Texts().size(), 2);
        QCOMPARE(world.user.Texts().last(), QStringLiteral("Burning disc successfully."));
    }

    // Leading spaces in the path are dropped, and the burn targets the current row, not the first.
    void burnsOnTheChosenDrive()
    {
        World world;
        CBurnDialog page;
        page.show();
        QVERIFY(Scanned(page));
        Child<QLineEdit>(page, "isofile")->setText(QStringLiteral("  ") + world.image);
        Child<CMyComboBox>(page, "dvdlist")->setCurrentIndex(1);
        page.onBurn();
        QTRY_COMPARE(world.user.Texts(), QStringList{"Burning disc successfully."});
        // value() gives an empty string for a short list, so a missing argument fails the
        // comparison instead of crashing. Indices 2 and 5 follow the argument order in
        // burnsTheDisc.
        QCOMPARE(world.RecordedArgs().value(2), QStringLiteral("dev=1,1,0"));
        QCOMPARE(world.RecordedArgs().value(5), world.image);
    }

    // Each fake burner failure maps to its own message; a path that cannot be started has one too.
    void failedBurn_data()
    {
        QTest::addColumn<QString>("wodim");
        QTest::addColumn<QString>("message");
        QTest::newRow("no disc") << Fake("wodim-no-disc")
                                 << "Burning the disc failed: there is no writable disc in the "
                                    "drive.";
        QTest::newRow("write error")
            << Fake("wodim-write-error")
            << "Burning the disc failed: the drive reported a write error.";
        QTest::newRow("program missing")
            << "/nonexistent/wodim"
            << "Burning the disc failed: the burning program could not be started.";
    }

    void failedBurn()
    {
        QFETCH(QString, wodim);
        World world;
        CBurnDialog page;
        page.show();
        QVERIFY(Scanned(page));
        // Set after the scan has finished, replacing World's working script for the burn only.
        ToolPaths::SetOverride(ToolPaths::Cdrecord, wodim);
        Child<QLineEdit>(page, "isofile")->setText(world.image);
        page.onBurn();
        QTRY_COMPARE(world.user.Texts().size(), 1);
        QTEST(world.user.Texts().first(), "message");
        // The progress bar is hidden again after a failure.
        QVERIFY(!page.Progress().isVisible());
    }

    // Only the "missing" row leaves the file uncreated; an empty name leaves the path field empty.
    void refusedImage_data()
    {
        QTest::addColumn<QString>("name"); // created in the scratch folder unless "missing"
        QTest::newRow("no image chosen") << "";
        QTest::newRow("not an ISO") << "disc.img";
        QTest::newRow("missing") << "missing.iso";
    }

    void refusedImage()
    {
        QFETCH(QString, name);
        World world;
        CBurnDialog page;
        QString path;
        if (!name.isEmpty()) {
            path = world.env.Scratch() + QLatin1Char('/') + name;
            if (name != QLatin1String("missing.iso")) {
                // Opening for writing creates an empty file.
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        Child<QLineEdit>(page, "isofile")->setText(path);
        // Both modes refuse the same way with one picture notice. The log is cleared each time, so
        // each mode is checked alone.
        for (const char* mode : {"rdvd", "rusb"}) {
            world.user.ClearLog();
            Child<QRadioButton>(page, mode)->click();
            page.onBurn();
            QCOMPARE(world.user.Log(), QStringList{"PictureNotice: :/nwu/burn-fails | 123"});
            QVERIFY(!page.Progress().isVisible());
        }
    }

    // With no drives the burn must explain itself and start nothing.
    void noDriveNoBurn()
    {
        World world;
        world.machine.ClearDrives();
        CBurnDialog page;
        page.show();
        QVERIFY(Scanned(page));
        QCOMPARE(Child<CMyComboBox>(page, "dvdlist")->count(), 0);
        Child<QLineEdit>(page, "isofile")->setText(world.image);
        // Deleted, so that its absence at the end proves the burner never ran.
        QFile::remove(world.argsFile);
        page.onBurn();
        // Said, not silent: the empty list and the press both tell.
        QCOMPARE(Child<CMyComboBox>(page, "dvdlist")->placeholderText(),
                 QStringLiteral("No CD/DVD burner found"));
        QCOMPARE(world.user.Texts(), QStringList{"No CD/DVD burner was found. Connect one, or "
                                                 "write the image to a USB stick instead."});
        QVERIFY(!page.Progress().isVisible());
        QVERIFY(!QFile::exists(world.argsFile));
    }

    // Pictures of the page for a person to look at; set ORVANE_SHOT_DIR to get them.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ORVANE_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("ORVANE_SHOT_DIR not set");
        World world;
        CBurnDialog page;
        Child<QLineEdit>(page, "isofile")->setText(world.image);
        page.show();
        QVERIFY(page.grab().save(dir + QStringLiteral("/burn-disc.png")));
        Child<QRadioButton>(page, "rusb")->click();
        Child<QComboBox>(page, "ptlist")->setCurrentIndex(1);
        QTest::keyClicks(Child<QLineEdit>(page, "volumelab"), QStringLiteral("win11 usb"));
        QVERIFY(page.grab().save(dir + QStringLiteral("/burn-usb.png")));
    }
};

// Provides the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(TestBurnPage)
#include "tst_burnpage.moc"
