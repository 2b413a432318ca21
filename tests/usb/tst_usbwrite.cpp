/*
 * End-to-end tests of writing an ISO image to a USB stick through CBurnDialog. Each case builds a
 * World: a small real image that genisoimage makes from a known tree, a FakePlatform on which a
 * folder stands for /dev/sdb1, and a ScriptedPrompter that answers and logs every dialog. The case
 * picks options on the page as a user would, queues the answer to the format question, presses
 * burn and waits while events flow. It then checks the dialog log, the calls made to the stick,
 * the stick's file tree, the progress dialog and that the stick is no longer held. 7-Zip can be
 * swapped for test scripts through ToolPaths overrides and environment variables, which are
 * process-wide.
 */
#include "pages/burn/CBurnDialog.h"
#include "platform/StickCheck.h"
#include "platform/StickWriteJob.h"
#include "runtime/stick/UsbWritePlan.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/Clicks.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "tests/usb/UsbImages.h"
#include "widgets/CImageButton.h"
#include "widgets/CProgressDialog.h"
#include "widgets/CommDialog.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kStick = QStringLiteral("/dev/sdb1");
// How the prompter logs the success message; Texts() gives the same text without the "Message: "
// prefix.
const QString kSuccess = QStringLiteral("Message: Burning Successfully...");
// Decimal gigabytes: 8 * kGB is 8,000,000,000 bytes.
constexpr quint64 kGB = 1000ull * 1000 * 1000;
// 50 MiB, or 52,428,800 bytes: the least room past the image's size that headroom expects a write
// to accept.
constexpr quint64 kHeadroom = 50ull * 1024 * 1024;

// Every file below root with its bytes' digest, and every folder, sorted.
QStringList Tree(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            lines << name + QLatin1Char('/');
            continue;
        }
        QFile file(path);
        // One unreadable file replaces the whole list, so any comparison fails and names the file.
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("unreadable ") + name};
        // Each file's bytes enter as a hex SHA-1 digest, so equal lines mean equal content.
        lines << name + QLatin1Char(' ') +
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    }
    lines.sort();
    return lines;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first; if that fails, the failure shows as a failed open.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadAllOf(const QString& path)
{
    QFile file(path);
    // A missing file reads as "(missing)", so a failed comparison says why.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// 7-Zip as fake7z-unpack.sh: the real listing, an unpacking as mode says;
// an empty mode puts the real 7-Zip back.
void UnpackAs(const QString& mode)
{
    if (mode.isEmpty()) {
        ToolPaths::SetOverride(ToolPaths::SevenZip, QString());
        qunsetenv("ORVANE_FAKE_UNPACK");
        return;
    }
    // The first variable gives the script the 7-Zip that ToolPaths resolves at this point; the
    // second gives it the mode.
    qputenv("ORVANE_REAL_7Z", QFile::encodeName(ToolPaths::Resolve(ToolPaths::SevenZip)));
    qputenv("ORVANE_FAKE_UNPACK", mode.toUtf8());
    ToolPaths::SetOverride(ToolPaths::SevenZip,
                           QStringLiteral(ORVANE_TEST_DIR "/usb/fake7z-unpack.sh"));
}

// Presses burn and waits for the write to end: it runs while the window's
// events flow.
bool Burned(CBurnDialog& page)
{
    // onBurn starts the write and returns. qWaitFor keeps events flowing for up to 120 seconds
    // until Writing() is false, and gives false on time-out.
    page.onBurn();
    return QTest::qWaitFor([&page] { return !page.Writing(); }, 120000);
}

// The texts StickWriteJob gives for a stop before and after formatting; stopDuringEachStep_data
// uses them as expected messages.
QString UsbStickWriteStoppedBefore()
{
    return StickWriteJob::StoppedBeforeFormatting();
}

QString UsbStickWriteStoppedAfter()
{
    return StickWriteJob::StoppedAfterFormatting();
}

// A stick (a folder) on a fake machine and a small real image.
struct World
{
    World()
    {
        source = env.Scratch() + QStringLiteral("/source");
        stick = env.Scratch() + QStringLiteral("/stick");
        // 300 × 1024 = 307,200 bytes in a repeating i × 7 mod 251 pattern, so the file is not all
        // zeros; exitZeroWithoutWork's messages quote this size.
        QByteArray big(300 * 1024, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 % 251);
        // ok chains every step, so one failure leaves it false, and the image is built only if the
        // tree was written.
        ok = WriteFile(source + QStringLiteral("/README.TXT"), "read me\n") &&
             WriteFile(source + QStringLiteral("/sources/setup data.bin"), big) &&
             WriteFile(source + QStringLiteral("/sources/deep/Grüße.txt"), "hallo\n") &&
             QDir().mkpath(source + QStringLiteral("/empty"));
        image = env.Scratch() + QStringLiteral("/Win Stick.ISO");
        QString error;
        ok = ok &&
             BootFixtures::Run(QStringLiteral("genisoimage"),
                               {QStringLiteral("-quiet"), QStringLiteral("-J"),
                                QStringLiteral("-R"), QStringLiteral("-V"),
                                QStringLiteral("WINSTICK"), QStringLiteral("-o"), image, source},
                               &error);
        if (!ok)
            qWarning("image not built: %s", qPrintable(error));
        // Read after the build; headroom adds its spare bytes to this.
        imageSize = quint64(QFileInfo(image).size());
        // 8 GB by default; cases that call AddRemovableDrive again on kStick expect the new
        // capacity to count.
        machine.AddRemovableDrive(kStick, 8 * kGB);
        machine.SetStickFolder(kStick, stick);
        // What was on the stick before; formatting takes it away.
        WriteFile(stick + QStringLiteral("/old.txt"), "old");
    }

    // The page in USB mode with the image, scheme and file system chosen.
    void Choose(CBurnDialog& page, int scheme, const QString& fileSystem, const QString& label)
    {
        page.findChild<QLineEdit*>(QStringLiteral("isofile"))->setText(image);
        page.findChild<QRadioButton*>(QStringLiteral("rusb"))->click();
        page.findChild<QComboBox*>(QStringLiteral("ptlist"))->setCurrentIndex(scheme);
        auto* fs = page.findChild<QComboBox*>(QStringLiteral("sysfilelist"));
        // When the list is disabled, the choice is left alone; the GPT row of writes_data asks for
        // NTFS yet expects a FAT32 format.
        if (fs->isEnabled())
            fs->setCurrentText(fileSystem);
        // The label is typed key by key. The stick call shows it upper-cased, so "orvane" in
        // writes becomes "ORVANE", and an empty label leaves a trailing blank, as in "format
        // /dev/sdb1 FAT32 ".
        QTest::keyClicks(page.findChild<QLineEdit*>(QStringLiteral("volumelab")), label);
    }

    // Another image, built beside the default one; empty with a warning when it
    // cannot be built.
    QString Other(const QString& kind)
    {
        QString error;
        QString iso;
        // An unknown kind leaves iso empty; the isolinux branch does not fill error, so its
        // warning shows no cause.
        if (kind == QLatin1String("duplicate"))
            iso = UsbImages::DuplicateNames(env.Scratch(), &error);
        else if (kind == QLatin1String("case"))
            iso = UsbImages::CaseClash(env.Scratch(), &error);
        else if (kind == QLatin1String("loader files"))
            iso = UsbImages::LoaderFilesAtRoot(env.Scratch(), &error);
        else if (kind == QLatin1String("isolinux"))
            iso = BootFixtures::Isolinux(env.Scratch()).iso;
        if (iso.isEmpty())
            qWarning("image %s not built: %s", qPrintable(kind), qPrintable(error));
        return iso;
    }

    TestEnv env;
    // Holds the removable drives, the stick folder, the steps set to fail or held, and the log of
    // stick calls.
    FakePlatform machine;
    // Answers dialogs from a queue and logs each one: Log() has the kind as a prefix, Texts() only
    // the texts.
    ScriptedPrompter user;
    QString source;
    QString stick;
    QString image;
    quint64 imageSize = 0;
    // False when any fixture step failed; each case checks it first.
    bool ok = false;
};

} // namespace

// Each case builds its own World; ToolPaths overrides and environment variables are process-wide,
// so cases clear them after use.
class TstUsbWrite final : public QObject
{
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
    void headroom_data();
    void headroom();
    void refusals_data();
    void refusals();
    void largeFileRefusedBeforeFormatting_data();
    void largeFileRefusedBeforeFormatting();
    void namesTheStickCannotKeepApart_data();
    void namesTheStickCannotKeepApart();
    void loaderFilesOfTheImageStay();
    void biosStartThatCannotBeCarried_data();
    void biosStartThatCannotBeCarried();
    void failedStep_data();
    void failedStep();
    void exitZeroWithoutWork_data();
    void exitZeroWithoutWork();
    void listingThatIsNotTheImage_data();
    void listingThatIsNotTheImage();
    void eachKindOfTreeIsWritten_data();
    void eachKindOfTreeIsWritten();
    void stopDuringEachStep_data();
    void stopDuringEachStep();
    void oneWriteAtATime();
    void screenshots();
};

void TstUsbWrite::writes_data()
{
    QTest::addColumn<int>("scheme"); // 0 MBR, 1 GPT
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<quint64>("capacity");
    QTest::addColumn<QStringList>("calls");
    const QString mbrFat32 = QStringLiteral("format /dev/sdb1 FAT32 ORVANE");
    QTest::newRow("MBR, FAT32") << 0 << "FAT32" << 8 * kGB
                                << QStringList{mbrFat32, "unmount /dev/sdb1",
                                               "bootsector /dev/sdb1 FAT32"};
    QTest::newRow("MBR, FAT on 8 GB becomes FAT32")
        << 0 << "FAT" << 8 * kGB
        << QStringList{mbrFat32, "unmount /dev/sdb1", "bootsector /dev/sdb1 FAT32"};
    QTest::newRow("MBR, FAT on 2 GB stays FAT")
        << 0 << "FAT" << 2 * kGB
        << QStringList{"format /dev/sdb1 FAT ORVANE", "unmount /dev/sdb1",
                       "bootsector /dev/sdb1 FAT"};
    QTest::newRow("MBR, NTFS") << 0 << "NTFS" << 8 * kGB
                               << QStringList{"format /dev/sdb1 NTFS ORVANE", "unmount /dev/sdb1",
                                              "bootsector /dev/sdb1 NTFS"};
    // On GPT the NTFS asked for is not used: the format is FAT32, and no boot sector follows.
    QTest::newRow("GPT: FAT32, no boot sector")
        << 1 << "NTFS" << 8 * kGB << QStringList{mbrFat32, "unmount /dev/sdb1"};
}

// The whole write: format, the image's files on the stick, unmounted, then
// the boot sector on MBR, all before the message; the progress text of each step.
void TstUsbWrite::writes()
{
    QFETCH(int, scheme);
    QFETCH(QString, fileSystem);
    QFETCH(quint64, capacity);
    QFETCH(QStringList, calls);
    World world;
    QVERIFY(world.ok);
    // The row's capacity decides whether FAT stays FAT: on 2 GB it does, on 8 GB it becomes FAT32.
    world.machine.AddRemovableDrive(kStick, capacity);
    CBurnDialog page;
    // Shown, so the progress dialog's visibility means something during the calls.
    page.show();
    world.Choose(page, scheme, fileSystem, QStringLiteral("orvane"));

    QStringList texts;
    bool progressDuringUnmount = false;
    // Runs at each stick call and records the call's first word with the progress text at that
    // moment. It overwrites progressDuringUnmount each time, so the flag ends up holding the
    // visibility at the last call.
    world.machine.OnStickCall([&](const QString& call) {
        texts << call.section(QLatin1Char(' '), 0, 0) + QStringLiteral(": ") +
                     page.Progress().Text();
        progressDuringUnmount = page.Progress().isVisible();
    });
    // Answer 1 accepts the format question.
    world.user.AnswerAskWithImage(1);
    QVERIFY(Burned(page));

    QCOMPARE(world.user.Log(), (QStringList{"AskWithImage: :/nwu/format_usb", kSuccess}));
    QCOMPARE(world.machine.StickCalls(), calls);
    // syslinux's folder comes beside the image's files on an MBR stick with FAT.
    QStringList expected = Tree(world.source);
    // The first call of both FAT rows contains "FAT"; only on MBR does syslinux's folder join the
    // tree.
    if (scheme == 0 && calls.first().contains(QLatin1String("FAT")))
        expected << "boot/"
                 << "boot/orvane/"
                 << "boot/orvane/syslinux/";
    expected.sort();
    // An exact match also shows that the format removed old.txt.
    QCOMPARE(Tree(world.stick), expected);
    QCOMPARE(texts.first(), QStringLiteral("format: The USB disk is formating..."));
    QCOMPARE(texts.at(1), QStringLiteral("unmount: Finishing the USB disk..."));
    if (scheme == 0)
        QCOMPARE(texts.last(), QStringLiteral("bootsector: The USB disk is install bootsect..."));
    QVERIFY(progressDuringUnmount);
    QVERIFY(!page.Progress().isVisible());
    QVERIFY(!world.machine.HoldsStick());
    QCOMPARE(page.Progress().ProgressText(), QStringLiteral("100%"));
}

void TstUsbWrite::headroom_data()
{
    QTest::addColumn<qint64>("spare"); // capacity minus image size
    QTest::addColumn<bool>("writes");
    QTest::newRow("exactly 50 MiB") << qint64(kHeadroom) << true;
    QTest::newRow("one byte less") << qint64(kHeadroom) - 1 << false;
}

void TstUsbWrite::headroom()
{
    QFETCH(qint64, spare);
    QFETCH(bool, writes);
    World world;
    QVERIFY(world.ok);
    // Capacity is the image size plus spare. Exactly kHeadroom is enough; kHeadroom - 1 is refused
    // with the insufficient-space notice before any stick call.
    world.machine.AddRemovableDrive(kStick, world.imageSize + quint64(spare));
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("FAT32"), QString());
    world.user.AnswerAskWithImage(1);
    QVERIFY(Burned(page));
    if (writes) {
        QCOMPARE(world.user.Log().last(), kSuccess);
        QCOMPARE(world.machine.StickCalls().first(), QStringLiteral("format /dev/sdb1 FAT32 "));
    } else {
        QCOMPARE(world.user.Log(), (QStringList{"AskWithImage: :/nwu/format_usb",
                                                "PictureNotice: :/nwu/insufficient_space | 123"}));
        QVERIFY(world.machine.StickCalls().isEmpty());
        QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
    }
}

void TstUsbWrite::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("no stick") << "no stick" << QStringList{"PictureNotice: :/nwu/insert_usb | 123"};
    QTest::newRow("format declined") << "declined" << QStringList{"AskWithImage: :/nwu/format_usb"};
    QTest::newRow("size unreadable")
        << "unreadable"
        << QStringList{"AskWithImage: :/nwu/format_usb",
                       "PictureNotice: :/nwu/insufficient_space | 123"};
    QTest::newRow("boot sector impossible")
        << "no boot sector"
        << QStringList{"AskWithImage: :/nwu/format_usb",
                       "Message: The boot sector cannot be written to this USB disk: the disk "
                       "has a GPT partition table; choose the GPT scheme. Nothing was "
                       "formatted."};
    QTest::newRow("no rights, no UDisks2")
        << "no rights"
        << QStringList{"AskWithImage: :/nwu/format_usb",
                       "Message: Writing a USB disk needs administrator rights or the system's "
                       "UDisks2 service, and neither is available. Nothing was formatted."};
    QTest::newRow("7-Zip missing")
        << "no 7-Zip"
        << QStringList{"AskWithImage: :/nwu/format_usb",
                       "Message: The image could not be read, so the USB disk was left as it "
                       "was. 7-Zip could not be started to list the image."};
    QTest::newRow("stick changed during the question")
        << "changed"
        << QStringList{"AskWithImage: :/nwu/format_usb",
                       "Message: The USB disks changed while you were asked. Nothing was "
                       "formatted; choose the USB disk again."};
    QTest::newRow("damaged image")
        << "damaged"
        << QStringList{"AskWithImage: :/nwu/format_usb",
                       "Message: The image could not be read, so the USB disk was left as it "
                       "was. 7-Zip could not list the image (exit code 2)."};
}

// Each refusal leaves the stick as it was.
void TstUsbWrite::refusals()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, asked);
    World world;
    QVERIFY(world.ok);
    if (situation == QLatin1String("no stick"))
        world.machine.RemoveDrive(kStick);
    // A capacity of 0 stands for a size that cannot be read.
    if (situation == QLatin1String("unreadable"))
        world.machine.AddRemovableDrive(kStick, 0);
    if (situation == QLatin1String("damaged")) {
        QFile image(world.image);
        QVERIFY(image.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 40,000 'x' bytes replace the image, which 7-Zip then fails to list with exit code 2.
        image.write(QByteArray(40000, 'x'));
    }
    if (situation == QLatin1String("no boot sector"))
        world.machine.FailStep(QStringLiteral("bootcheck"),
                               QStringLiteral("The boot sector cannot be written to this USB "
                                              "disk: the disk has a GPT partition table; choose "
                                              "the GPT scheme."));
    if (situation == QLatin1String("no rights"))
        world.machine.FailStep(QStringLiteral("rights"),
                               QStringLiteral("Writing a USB disk needs administrator rights or "
                                              "the system's UDisks2 service, and neither is "
                                              "available."));
    if (situation == QLatin1String("no 7-Zip"))
        ToolPaths::SetOverride(ToolPaths::SevenZip, QStringLiteral("/nonexistent/7zz"));
    // A second drive gives the list a row 1 to switch to.
    if (situation == QLatin1String("changed"))
        world.machine.AddRemovableDrive(QStringLiteral("/dev/sdc1"), 8 * kGB);
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("FAT32"), QString());
    if (situation == QLatin1String("changed")) {
        // A stick plugged in meanwhile refreshes the list onto another row.
        world.user.OnQuestion([&page](const ScriptedPrompter::Question&) {
            page.findChild<QComboBox*>(QStringLiteral("usblist"))->setCurrentIndex(1);
        });
    }
    // No stick means no format question, so no answer is queued.
    if (situation != QLatin1String("no stick"))
        world.user.AnswerAskWithImage(situation == QLatin1String("declined") ? 0 : 1);
    QVERIFY(Burned(page));
    // Cleared before the checks, since a failing QCOMPARE returns at once and the override would
    // otherwise reach later cases.
    ToolPaths::SetOverride(ToolPaths::SevenZip, QString());
    QCOMPARE(world.user.Log(), asked);
    QVERIFY(world.machine.StickCalls().isEmpty());
    QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
    QVERIFY(!page.Progress().isVisible());
    QVERIFY(!world.machine.HoldsStick());
}

void TstUsbWrite::largeFileRefusedBeforeFormatting_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("message");
    QTest::newRow("MBR, FAT32") << 0
                                << "The image holds \"sources/install.wim\", a file of 4 GiB or "
                                   "more, which FAT32 cannot store. Nothing was formatted. Choose "
                                   "NTFS or exFAT instead.";
    QTest::newRow("GPT: FAT32 is locked")
        << 1
        << "The image holds \"sources/install.wim\", a file of 4 GiB or more, which FAT32 cannot "
           "store, and a USB disk with the GPT scheme is always formatted with FAT32. Nothing "
           "was formatted. To write this image, choose the MBR scheme with NTFS or exFAT.";
}

void TstUsbWrite::largeFileRefusedBeforeFormatting()
{
    QFETCH(int, scheme);
    World world;
    QVERIFY(world.ok);
    // The script lists sources/install.wim at 4 GiB or more. The refusal must come before
    // formatting, and on GPT the text adds that FAT32 cannot be changed.
    ToolPaths::SetOverride(ToolPaths::SevenZip,
                           QStringLiteral(ORVANE_TEST_DIR "/usb/fake7z-large.sh"));
    CBurnDialog page;
    world.Choose(page, scheme, QStringLiteral("FAT32"), QString());
    world.user.AnswerAskWithImage(1);
    QVERIFY(Burned(page));
    ToolPaths::SetOverride(ToolPaths::SevenZip, QString());
    // QTEST compares against the row's message column.
    QTEST(world.user.Texts().value(0), "message");
    QCOMPARE(world.user.Texts().size(), 1);
    QVERIFY(world.machine.StickCalls().isEmpty());
    QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
}

void TstUsbWrite::namesTheStickCannotKeepApart_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<QString>("message"); // empty: the write succeeds
    QTest::newRow("the same name twice")
        << "duplicate"
        << "NTFS"
        << "The image holds entries whose names the USB disk cannot keep apart: \"AAAA.TXT\" "
           "(twice). Nothing was formatted.";
    QTest::newRow("letter case on FAT32")
        << "case"
        << "FAT32"
        << "The image holds entries whose names the USB disk cannot keep apart: "
           "\"docs/file.TXT\" and \"docs/File.txt\". Nothing was formatted. FAT32 does not tell "
           "letter case apart; NTFS does.";
    QTest::newRow("letter case on exFAT")
        << "case"
        << "exFAT"
        << "The image holds entries whose names the USB disk cannot keep apart: "
           "\"docs/file.TXT\" and \"docs/File.txt\". Nothing was formatted. exFAT does not tell "
           "letter case apart; NTFS does.";
    QTest::newRow("letter case on NTFS") << "case"
                                         << "NTFS"
                                         << "";
}

// Names 7-Zip would stop at ("replace the existing file?") are said before
// anything is formatted, within seconds.
void TstUsbWrite::namesTheStickCannotKeepApart()
{
    QFETCH(QString, image);
    QFETCH(QString, fileSystem);
    QFETCH(QString, message);
    World world;
    QVERIFY(world.ok);
    // Replaces the default image with the one holding clashing names.
    world.image = world.Other(image);
    QVERIFY(!world.image.isEmpty());
    CBurnDialog page;
    world.Choose(page, 0, fileSystem, QString());
    world.user.AnswerAskWithImage(1);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(Burned(page));
    // The refusal comes before any copying, so the whole run must stay under 20 seconds.
    QVERIFY(clock.elapsed() < 20000);
    if (message.isEmpty()) {
        QCOMPARE(world.user.Texts(), QStringList{"Burning Successfully..."});
        // On NTFS both names survive, each with its own content.
        QCOMPARE(ReadAllOf(world.stick + "/docs/File.txt"), QByteArray("upper\n"));
        QCOMPARE(ReadAllOf(world.stick + "/docs/file.TXT"), QByteArray("lower case\n"));
        return;
    }
    QCOMPARE(world.user.Texts(), QStringList{message});
    QVERIFY(world.machine.StickCalls().isEmpty());
    QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
}

// An image that holds files named as syslinux's own: the image's files land
// on the stick as they are and the boot sector comes after them, so nothing
// waits at a question.
void TstUsbWrite::loaderFilesOfTheImageStay()
{
    World world;
    QVERIFY(world.ok);
    world.image = world.Other(QStringLiteral("loader files"));
    QVERIFY(!world.image.isEmpty());
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("FAT32"), QString());
    world.user.AnswerAskWithImage(1);
    QVERIFY(Burned(page));
    QCOMPARE(world.user.Texts(), QStringList{"Burning Successfully..."});
    QCOMPARE(world.machine.StickCalls(),
             (QStringList{"format /dev/sdb1 FAT32 ", "unmount /dev/sdb1",
                          "bootsector /dev/sdb1 FAT32"}));
    // Each loader file keeps the image's content.
    QCOMPARE(ReadAllOf(world.stick + "/ldlinux.sys"), QByteArray("the image's own ldlinux.sys\n"));
    QCOMPARE(ReadAllOf(world.stick + "/ldlinux.c32"), QByteArray("the image's own ldlinux.c32\n"));
    QCOMPARE(ReadAllOf(world.stick + "/syslinux.cfg"), QByteArray("DEFAULT image\n"));
}

void TstUsbWrite::biosStartThatCannotBeCarried_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<bool>("anyway");
    QTest::newRow("NTFS, declined") << "NTFS" << false;
    QTest::newRow("exFAT, written anyway") << "exFAT" << true;
}

// An isolinux image on NTFS or exFAT would start from the disc but not from
// the stick: said before formatting, and the user decides.
void TstUsbWrite::biosStartThatCannotBeCarried()
{
    QFETCH(QString, fileSystem);
    QFETCH(bool, anyway);
    World world;
    QVERIFY(world.ok);
    world.image = world.Other(QStringLiteral("isolinux"));
    QVERIFY(!world.image.isEmpty());
    CBurnDialog page;
    world.Choose(page, 0, fileSystem, QString());
    // Answers are used in order: accept formatting, then answer the BIOS question as the row says.
    world.user.AnswerAskWithImage(1).AnswerAsk(anyway);
    QVERIFY(Burned(page));
    const QString question =
        QStringLiteral("Ask: This image starts on BIOS computers, but not from this USB disk: "
                       "syslinux, which starts it there, needs FAT32 or FAT. Write it to the USB "
                       "disk anyway?");
    if (!anyway) {
        QCOMPARE(world.user.Log(), (QStringList{"AskWithImage: :/nwu/format_usb", question}));
        QVERIFY(world.machine.StickCalls().isEmpty());
        QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
        QVERIFY(!page.Progress().isVisible());
        return;
    }
    QCOMPARE(world.user.Log(), (QStringList{"AskWithImage: :/nwu/format_usb", question, kSuccess}));
    QCOMPARE(world.machine.StickCalls().first(), "format /dev/sdb1 " + fileSystem + " ");
}

void TstUsbWrite::failedStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("format") << "format"
                            << "The USB disk could not be formatted. mkfs.vfat: no medium"
                            << QStringList{"format /dev/sdb1 NTFS ", "unmount /dev/sdb1"};
    QTest::newRow("format, and the stick stays mounted")
        << "format+unmount"
        << "The USB disk could not be formatted. mkfs.vfat: no medium\nThe USB disk is still "
           "mounted; do not remove it yet."
        << QStringList{"format /dev/sdb1 NTFS ", "unmount /dev/sdb1"};
    QTest::newRow("boot sector")
        << "bootsector"
        << "The boot sector could not be written to the USB disk. syslinux: no medium"
        << QStringList{"format /dev/sdb1 NTFS ", "unmount /dev/sdb1", "bootsector /dev/sdb1 NTFS"};
    QTest::newRow("unpack") << "unpack"
                            << "Copying the image onto the USB disk failed: the file could not be "
                               "opened as an ISO image."
                            << QStringList{"format /dev/sdb1 NTFS ", "unmount /dev/sdb1"};
    QTest::newRow("unmount")
        << "unmount"
        << "The image was written, but the USB disk could not be unmounted, so it got no boot "
           "sector; do not remove it yet. umount: target is busy"
        << QStringList{"format /dev/sdb1 NTFS ", "unmount /dev/sdb1"};
}

// A failed step is named and never ends in the success message.
void TstUsbWrite::failedStep()
{
    QFETCH(QString, step);
    QFETCH(QString, message);
    QFETCH(QStringList, calls);
    World world;
    QVERIFY(world.ok);
    // Both format rows fail the format. The second also fails the unmount that follows, and its
    // note is appended to the message.
    if (step.startsWith(QLatin1String("format")))
        world.machine.FailStep(QStringLiteral("format"), QStringLiteral("mkfs.vfat: no medium"));
    if (step == QLatin1String("format+unmount"))
        world.machine.FailStep(QStringLiteral("unmount"), QStringLiteral("umount: busy"));
    if (step == QLatin1String("bootsector"))
        world.machine.FailStep(step, QStringLiteral("syslinux: no medium"));
    if (step == QLatin1String("unmount"))
        world.machine.FailStep(step, QStringLiteral("umount: target is busy"));
    // Only the unpack row swaps 7-Zip for the failing script; an empty mode puts the real one
    // back.
    UnpackAs(step == QLatin1String("unpack") ? "fail" : "");
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("NTFS"), QString());
    world.user.AnswerAskWithImage(1);
    QVERIFY(Burned(page));
    UnpackAs("");
    QCOMPARE(world.user.Log(), (QStringList{"AskWithImage: :/nwu/format_usb",
                                            QStringLiteral("Message: ") + message}));
    // A failed format still leads to an unmount call, and no boot sector is attempted after any
    // failure but the boot sector's own.
    QCOMPARE(world.machine.StickCalls(), calls);
    QVERIFY(!page.Progress().isVisible());
    QVERIFY(!world.machine.HoldsStick());
}

void TstUsbWrite::exitZeroWithoutWork_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing written")
        << "nothing"
        << "Copying the image onto the USB disk failed: 3 files of the image are missing or "
           "incomplete on the USB disk, among them \"README.TXT\" (missing), "
           "\"sources/setup data.bin\" (missing), \"sources/deep/Grüße.txt\" (missing).";
    QTest::newRow("a file cut short")
        << "short"
        << "Copying the image onto the USB disk failed: a file of the image is missing or "
           "incomplete on the USB disk: \"sources/setup data.bin\" (100 of 307200 bytes).";
}

// 7-Zip ends with 0 yet the stick lacks files: no success.
void TstUsbWrite::exitZeroWithoutWork()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);
    World world;
    QVERIFY(world.ok);
    UnpackAs(mode);
    CBurnDialog page;
    // GPT, so the write ends without a boot sector, and the calls are format and unmount.
    world.Choose(page, 1, QStringLiteral("FAT32"), QString());
    world.user.AnswerAskWithImage(1);
    QVERIFY(Burned(page));
    UnpackAs("");
    // 7-Zip exits 0, yet comparing the stick with the image finds the files missing: 3 of them in
    // "nothing", or 100 of 307,200 bytes in "short". The write must fail.
    QCOMPARE(world.user.Texts(), QStringList{message});
    QCOMPARE(world.machine.StickCalls(),
             (QStringList{"format /dev/sdb1 FAT32 ", "unmount /dev/sdb1"}));
}

void TstUsbWrite::listingThatIsNotTheImage_data()
{
    QTest::addColumn<QString>("mode");    // of fake7z-listing.sh
    QTest::addColumn<QString>("options"); // genisoimage's, for both images
    QTest::addColumn<QString>("message");
    QTest::newRow("lists nothing")
        << "empty"
        << "-J -R"
        << "7-Zip listed no files in the image, which holds 3 files (\"README.TXT\", "
           "\"sources/setup data.bin\", \"sources/deep/Grüße.txt\"). It would leave the USB "
           "disk empty. The USB disk was not touched.";
    // Five mismatches are named and the rest are counted: README.TXT, other.txt, empty, sources
    // and sources/deep, then setup data.bin and Grüße.txt make "and 2 more". "Lists nothing"
    // counts only files, so it gives 3.
    QTest::newRow("lists another image")
        << "other"
        << "-J -R"
        << "7-Zip's listing of the image does not match the files the image holds: "
           "\"README.TXT\" (12 bytes listed, 8 in the image), \"other.txt\" (listed, not in "
           "the image), \"empty\" (not listed), \"sources\" (not listed), \"sources/deep\" (not "
           "listed) and 2 more. The USB disk would not get the image's files. The USB disk was "
           "not touched.";
    QTest::newRow("lists another UDF image")
        << "other"
        << "-udf -J -R"
        << "7-Zip's listing of the image does not match the files the image holds: "
           "\"README.TXT\" (12 bytes listed, 8 in the image), \"other.txt\" (listed, not in "
           "the image), \"empty\" (not listed), \"sources\" (not listed), \"sources/deep\" (not "
           "listed) and 2 more. The USB disk would not get the image's files. The USB disk was "
           "not touched.";
}

// A 7-Zip that exits 0 with a listing that is not the image's: refused before
// anything is formatted, the stick as it was.
void TstUsbWrite::listingThatIsNotTheImage()
{
    QFETCH(QString, mode);
    QFETCH(QString, options);
    QFETCH(QString, message);
    World world;
    QVERIFY(world.ok);
    QString error;
    // options is never empty in these rows, so split gives only real switches.
    const QStringList switches = options.split(QLatin1Char(' '));
    world.image = world.env.Scratch() + QStringLiteral("/image.iso");
    QVERIFY2(BootFixtures::Run(QStringLiteral("genisoimage"),
                               QStringList{"-quiet"} + switches +
                                   QStringList{"-o", world.image, world.source},
                               &error),
             qPrintable(error));
    const QString otherSource = world.env.Scratch() + QStringLiteral("/other");
    const QString other = world.env.Scratch() + QStringLiteral("/other.iso");
    // "another one\n" is 12 bytes against the 8 of README.TXT's "read me\n", which the message
    // reports.
    QVERIFY(WriteFile(otherSource + "/README.TXT", "another one"
                                                   "\n"));
    QVERIFY(WriteFile(otherSource + "/other.txt", "other"));
    QVERIFY2(BootFixtures::Run(
                 QStringLiteral("genisoimage"),
                 QStringList{"-quiet"} + switches + QStringList{"-o", other, otherSource}, &error),
             qPrintable(error));
    // The script gets the real 7-Zip, its mode and the other image; in "other" mode it lists that
    // image in place of this one.
    qputenv("ORVANE_REAL_7Z", QFile::encodeName(ToolPaths::Resolve(ToolPaths::SevenZip)));
    qputenv("ORVANE_FAKE_LISTING", mode.toUtf8());
    qputenv("ORVANE_OTHER_IMAGE", QFile::encodeName(other));
    ToolPaths::SetOverride(ToolPaths::SevenZip,
                           QStringLiteral(ORVANE_TEST_DIR "/usb/fake7z-listing.sh"));
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("NTFS"), QString());
    world.user.AnswerAskWithImage(1);
    QVERIFY(Burned(page));
    ToolPaths::SetOverride(ToolPaths::SevenZip, QString());
    qunsetenv("ORVANE_FAKE_LISTING");
    QCOMPARE(world.user.Log(), (QStringList{"AskWithImage: :/nwu/format_usb",
                                            QStringLiteral("Message: ") + message}));
    QVERIFY(world.machine.StickCalls().isEmpty());
    QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
    QVERIFY(!page.Progress().isVisible());
    QVERIFY(!world.machine.HoldsStick());
}

void TstUsbWrite::eachKindOfTreeIsWritten_data()
{
    QTest::addColumn<QString>("options"); // genisoimage's
    QTest::addColumn<QString>("type");    // what 7-Zip reads
    QTest::newRow("Joliet and Rock Ridge") << "-J -R"
                                           << "Iso";
    QTest::newRow("Rock Ridge, links") << "-R"
                                       << "Iso";
    QTest::newRow("ISO 9660 names only") << ""
                                         << "Iso";
    QTest::newRow("UDF beside Joliet") << "-udf -J -R"
                                       << "Udf";
    QTest::newRow("UDF only names") << "-udf"
                                    << "Udf";
}

// 7-Zip's listing matches the tree the image holds, read as 7-Zip reads it:
// Joliet names, Rock Ridge names, plain names or UDF's.
void TstUsbWrite::eachKindOfTreeIsWritten()
{
    QFETCH(QString, options);
    QFETCH(QString, type);
    World world;
    QVERIFY(world.ok);
    // A relative symbolic link, readme -> README.TXT.
    QVERIFY(QFile::link(QStringLiteral("README.TXT"), world.source + QStringLiteral("/readme")));
    // A file nine folders deep.
    QVERIFY(WriteFile(world.source + QStringLiteral("/a/b/c/d/e/f/g/h/i/deep.txt"), "deep\n"));
    world.image = world.env.Scratch() + QStringLiteral("/kind.iso");
    QString error;
    QStringList arguments{"-quiet"};
    // An empty string would split into one empty argument, so it adds none.
    if (!options.isEmpty())
        arguments << options.split(QLatin1Char(' '));
    QVERIFY2(BootFixtures::Run(QStringLiteral("genisoimage"),
                               arguments + QStringList{"-o", world.image, world.source}, &error),
             qPrintable(error));
    // The row's tree is the one 7-Zip reads.
    QProcess listing;
    // 7zz is run directly; -slt prints a Type line that must name the row's kind of tree.
    listing.start(QStringLiteral("7zz"), {"l", "-slt", "--", world.image});
    QVERIFY(listing.waitForFinished(60000));
    QVERIFY(QString::fromUtf8(listing.readAllStandardOutput()).contains("\nType = " + type + "\n"));
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("NTFS"), QString());
    world.user.AnswerAskWithImage(1);
    QVERIFY(Burned(page));
    QCOMPARE(world.user.Texts(), QStringList{"Burning Successfully..."});
    QCOMPARE(world.machine.StickCalls().first(), QStringLiteral("format /dev/sdb1 NTFS "));
}

void TstUsbWrite::stopDuringEachStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("text"); // the progress text when Stop is pressed
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls");
    // Only a stop while listing comes before formatting and leaves no stick calls.
    QTest::newRow("looking into the image")
        << "listing"
        << "Checking the image..." << UsbStickWriteStoppedBefore() << QStringList{};
    QTest::newRow("formatting") << "format"
                                << "The USB disk is formating..." << UsbStickWriteStoppedAfter()
                                << QStringList{"format /dev/sdb1 FAT32 ", "unmount /dev/sdb1"};
    QTest::newRow("unpacking") << "unpack"
                               << "Burning the USB disk..." << UsbStickWriteStoppedAfter()
                               << QStringList{"format /dev/sdb1 FAT32 ", "unmount /dev/sdb1"};
    QTest::newRow("boot sector") << "bootsector"
                                 << "The USB disk is install bootsect..."
                                 << UsbStickWriteStoppedAfter()
                                 << QStringList{"format /dev/sdb1 FAT32 ", "unmount /dev/sdb1",
                                                "bootsector /dev/sdb1 FAT32"};
}

// Stop, pressed as a user does, ends every step within seconds; the stick
// is left unmounted and the message says what state it is in.
void TstUsbWrite::stopDuringEachStep()
{
    QFETCH(QString, step);
    QFETCH(QString, message);
    QFETCH(QStringList, calls);
    World world;
    QVERIFY(world.ok);
    qputenv("ORVANE_FAKE_DELAY", "60");
    if (step == QLatin1String("listing"))
        UnpackAs("slowlist");
    if (step == QLatin1String("unpack"))
        UnpackAs("slow");
    // Format and boot sector are held on the fake machine so that Stop lands while they run;
    // listing and unpacking are slowed through the 7-Zip script.
    if (step == QLatin1String("format") || step == QLatin1String("bootsector"))
        world.machine.HoldStep(step);
    CBurnDialog page;
    page.show();
    world.Choose(page, 0, QStringLiteral("FAT32"), QString());
    world.user.AnswerAskWithImage(1);
    QString textAtStop;
    // 1.5 s after the timer is set, reads the progress text, then clicks the dialog's Stop button
    // as a user would; the timer is parented to page.
    QTimer::singleShot(1500, &page, [&] {
        textAtStop = page.Progress().Text();
        QVERIFY(TestClicks::Click(
            page.Progress().findChild<CImageButton*>(QStringLiteral("btncancel"))));
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(Burned(page));
    const qint64 took = clock.elapsed();
    UnpackAs("");
    qunsetenv("ORVANE_FAKE_DELAY");
    // Stop must end the write within 15 s of its start.
    QVERIFY2(took < 15000, qPrintable(QString::number(took)));
    qInfo("%s: the write ended %lld ms after it began, Stop pressed at 1500 ms", qPrintable(step),
          took);
    QTEST(textAtStop, "text");
    QCOMPARE(world.user.Texts(), QStringList{message});
    QCOMPARE(world.machine.StickCalls(), calls);
    QVERIFY(!page.Progress().isVisible());
    QVERIFY(!world.machine.HoldsStick());
    // Only a stop before formatting keeps old.txt; the other rows leave the stick formatted and
    // unmounted, as their calls show.
    if (step == QLatin1String("listing"))
        QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
}

// A second press while a write runs (events flow meanwhile)
// starts nothing and asks nothing.
void TstUsbWrite::oneWriteAtATime()
{
    World world;
    QVERIFY(world.ok);
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("FAT32"), QString());
    world.user.AnswerAskWithImage(1);
    bool pressedAgain = false;
    // When the format question is asked, a second onBurn is queued on the event loop, so it runs
    // while the write is under way.
    world.user.OnQuestion([&](const ScriptedPrompter::Question& question) {
        if (question.kind == ScriptedPrompter::Kind::AskWithImage)
            QTimer::singleShot(0, &page, [&] {
                pressedAgain = true;
                page.onBurn();
            });
    });
    QVERIFY(Burned(page));
    QVERIFY(pressedAgain);
    // Still one question and one success; the three calls are format, unmount and the boot sector
    // of MBR FAT32.
    QCOMPARE(world.user.Log(), (QStringList{"AskWithImage: :/nwu/format_usb", kSuccess}));
    QCOMPARE(world.machine.StickCalls().size(), 3);
}

// Pictures of the longest texts for a person to look at; set ORVANE_SHOT_DIR.
void TstUsbWrite::screenshots()
{
    const QString dir = qEnvironmentVariable("ORVANE_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("ORVANE_SHOT_DIR not set");
    CProgressDialog progress;
    progress.SetText(QStringLiteral("Burning the USB disk..."));
    progress.SetRange(0, 100);
    progress.SetValue(42);
    progress.EnableCancel();
    progress.show();
    // grab() renders the widget into a picture; the case fails if the file cannot be saved.
    QVERIFY(progress.grab().save(dir + QStringLiteral("/usb-progress.png")));
    progress.SetText(QStringLiteral("Stopping..."));
    progress.DisableCancel();
    QVERIFY(progress.grab().save(dir + QStringLiteral("/usb-stopping.png")));
    const QStringList texts{
        UsbWritePlan::LargeFileRefusal(QStringLiteral("sources/install.wim"),
                                       QStringLiteral("FAT32"), true),
        QStringLiteral("The system did not allow Orvane to write the boot sector of this USB disk "
                       "(Not authorized to perform operation). Ask your administrator, or choose "
                       "the GPT scheme, which needs none. Nothing was formatted."),
        StickCheck::FailureText({UsbWritePlan::Quoted(QStringLiteral(
                                     "sources/a folder with a long name/and a file with a long "
                                     "name.bin")) +
                                     QStringLiteral(" (missing)"),
                                 QStringLiteral("\"sources/deep/Grüße.txt\" (12 of 300 bytes)"),
                                 QStringLiteral("\"sources/setup data.bin\" (missing)")}),
        UsbWritePlan::NameClashRefusal({QStringLiteral("\"docs/File.txt\" and \"docs/file.TXT\"")},
                                       QStringLiteral("FAT32"), true),
        QStringLiteral("Copying the image onto the USB disk failed: 3 files of the image are "
                       "missing or incomplete on the USB disk, among them \"README.TXT\" "
                       "(missing), \"sources/deep/Grüße.txt\" (missing), \"sources/setup "
                       "data.bin\" (missing)."),
        StickWriteJob::StoppedAfterFormatting()};
    // Each text gets its own word-wrapped dialog and file, from usb-message0.png onward.
    for (int i = 0; i < texts.size(); ++i) {
        CommDialog message;
        message.EnableWordWrap();
        message.SetText(texts.at(i));
        message.ShowOKOnly();
        message.show();
        QVERIFY(message.grab().save(dir + QStringLiteral("/usb-message%1.png").arg(i)));
    }
    // The question about a BIOS start that cannot be carried: OK and cancel.
    CommDialog question;
    question.EnableWordWrap();
    question.SetText(QStringLiteral(
        "This image starts on BIOS computers, but not from this USB disk: it starts through the "
        "disc's boot program \"boot/etfsboot.com\", which needs the disc. Write it to the USB "
        "disk anyway?"));
    question.show();
    QVERIFY(question.grab().save(dir + QStringLiteral("/usb-question.png")));
}

// QTEST_MAIN builds a full application, which the shown dialogs need.
QTEST_MAIN(TstUsbWrite)
#include "tst_usbwrite.moc"
