#include "pages/burn/CBurnDialog.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CProgressDialog.h"
#include "widgets/CommDialog.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kStick = QStringLiteral("/dev/sdb1");
const QString kSuccess = QStringLiteral("Message: Burning Successfully...");
constexpr quint64 kGB = 1000ull * 1000 * 1000;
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
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("unreadable ") + name};
        lines << name + QLatin1Char(' ') +
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    }
    lines.sort();
    return lines;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A stick (a folder) on a fake machine and a small real image.
struct World
{
    World()
    {
        source = env.Scratch() + QStringLiteral("/source");
        stick = env.Scratch() + QStringLiteral("/stick");
        QByteArray big(300 * 1024, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 % 251);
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
        imageSize = quint64(QFileInfo(image).size());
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
        if (fs->isEnabled())
            fs->setCurrentText(fileSystem);
        QTest::keyClicks(page.findChild<QLineEdit*>(QStringLiteral("volumelab")), label);
    }

    TestEnv env;
    FakePlatform machine;
    ScriptedPrompter user;
    QString source;
    QString stick;
    QString image;
    quint64 imageSize = 0;
    bool ok = false;
};

} // namespace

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
    void largeFileRefusedBeforeFormatting();
    void failedStep_data();
    void failedStep();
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
                                << QStringList{mbrFat32, "bootsector /dev/sdb1 FAT32",
                                               "unmount /dev/sdb1"};
    QTest::newRow("MBR, FAT on 8 GB becomes FAT32")
        << 0 << "FAT" << 8 * kGB
        << QStringList{mbrFat32, "bootsector /dev/sdb1 FAT32", "unmount /dev/sdb1"};
    QTest::newRow("MBR, FAT on 2 GB stays FAT")
        << 0 << "FAT" << 2 * kGB
        << QStringList{"format /dev/sdb1 FAT ORVANE", "bootsector /dev/sdb1 FAT",
                       "unmount /dev/sdb1"};
    QTest::newRow("MBR, NTFS") << 0 << "NTFS" << 8 * kGB
                               << QStringList{"format /dev/sdb1 NTFS ORVANE",
                                              "bootsector /dev/sdb1 NTFS", "unmount /dev/sdb1"};
    QTest::newRow("GPT: FAT32, no boot sector")
        << 1 << "NTFS" << 8 * kGB << QStringList{mbrFat32, "unmount /dev/sdb1"};
}

// The whole write: format, boot sector on MBR, the image's files on the stick,
// unmounted before the message, the progress texts of each step.
void TstUsbWrite::writes()
{
    QFETCH(int, scheme);
    QFETCH(QString, fileSystem);
    QFETCH(quint64, capacity);
    QFETCH(QStringList, calls);
    World world;
    QVERIFY(world.ok);
    world.machine.AddRemovableDrive(kStick, capacity);
    CBurnDialog page;
    page.show();
    world.Choose(page, scheme, fileSystem, QStringLiteral("orvane"));

    QStringList texts;
    bool progressDuringUnmount = false;
    world.machine.OnStickCall([&](const QString& call) {
        texts << call.section(QLatin1Char(' '), 0, 0) + QStringLiteral(": ") +
                     page.Progress().Text();
        progressDuringUnmount = page.Progress().isVisible();
    });
    world.user.AnswerAskWithImage(1);
    page.onBurn();

    QCOMPARE(world.user.Log(), (QStringList{"AskWithImage: :/nwu/format_usb", kSuccess}));
    QCOMPARE(world.machine.StickCalls(), calls);
    QCOMPARE(Tree(world.stick), Tree(world.source));
    QCOMPARE(texts.first(), QStringLiteral("format: The USB disk is formating..."));
    if (scheme == 0)
        QCOMPARE(texts.at(1), QStringLiteral("bootsector: The USB disk is install bootsect..."));
    QCOMPARE(texts.last(), QStringLiteral("unmount: Finishing the USB disk..."));
    QVERIFY(progressDuringUnmount);
    QVERIFY(!page.Progress().isVisible());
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
    world.machine.AddRemovableDrive(kStick, world.imageSize + quint64(spare));
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("FAT32"), QString());
    world.user.AnswerAskWithImage(1);
    page.onBurn();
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
                       "Message: The boot sector cannot be written to this USB disk, so it was "
                       "left as it was: the disk has a GPT partition table; choose the GPT "
                       "scheme."};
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
    if (situation == QLatin1String("unreadable"))
        world.machine.AddRemovableDrive(kStick, 0);
    if (situation == QLatin1String("damaged")) {
        QFile image(world.image);
        QVERIFY(image.open(QIODevice::WriteOnly | QIODevice::Truncate));
        image.write(QByteArray(40000, 'x'));
    }
    if (situation == QLatin1String("no boot sector"))
        world.machine.FailStep(QStringLiteral("bootcheck"),
                               QStringLiteral("the disk has a GPT partition table; choose the GPT "
                                              "scheme."));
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
    if (situation != QLatin1String("no stick"))
        world.user.AnswerAskWithImage(situation == QLatin1String("declined") ? 0 : 1);
    page.onBurn();
    QCOMPARE(world.user.Log(), asked);
    QVERIFY(world.machine.StickCalls().isEmpty());
    QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
    QVERIFY(!page.Progress().isVisible());
}

void TstUsbWrite::largeFileRefusedBeforeFormatting()
{
    World world;
    QVERIFY(world.ok);
    ToolPaths::SetOverride(ToolPaths::SevenZip,
                           QStringLiteral(ORVANE_TEST_DIR "/usb/fake7z-large.sh"));
    CBurnDialog page;
    world.Choose(page, 1, QStringLiteral("FAT32"), QString());
    world.user.AnswerAskWithImage(1);
    page.onBurn();
    ToolPaths::SetOverride(ToolPaths::SevenZip, QString());
    QCOMPARE(world.user.Texts(),
             QStringList{"The image holds \"sources/install.wim\", a file of 4 GiB or more, which "
                         "FAT32 cannot store. Nothing was formatted. Choose NTFS or exFAT "
                         "instead."});
    QVERIFY(world.machine.StickCalls().isEmpty());
    QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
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
        << QStringList{"format /dev/sdb1 NTFS ", "bootsector /dev/sdb1 NTFS", "unmount /dev/sdb1"};
    QTest::newRow("unpack") << "unpack"
                            << "Copying the image onto the USB disk failed: the file could not be "
                               "opened as an ISO image."
                            << QStringList{"format /dev/sdb1 NTFS ", "bootsector /dev/sdb1 NTFS",
                                           "unmount /dev/sdb1"};
    QTest::newRow("unpack, 7-Zip missing")
        << "no 7-Zip"
        << "Copying the image onto the USB disk failed: 7-Zip could not be started."
        << QStringList{"format /dev/sdb1 NTFS ", "bootsector /dev/sdb1 NTFS", "unmount /dev/sdb1"};
    QTest::newRow("unmount")
        << "unmount"
        << "The image was written, but the USB disk could not be unmounted; do not remove it "
           "yet. umount: target is busy"
        << QStringList{"format /dev/sdb1 NTFS ", "bootsector /dev/sdb1 NTFS", "unmount /dev/sdb1"};
}

// A failed step is named and never ends in the success message. NTFS skips the
// 4 GiB look into the image, so a damaged image reaches the unpacking.
void TstUsbWrite::failedStep()
{
    QFETCH(QString, step);
    QFETCH(QString, message);
    QFETCH(QStringList, calls);
    World world;
    QVERIFY(world.ok);
    if (step.startsWith(QLatin1String("format")))
        world.machine.FailStep(QStringLiteral("format"), QStringLiteral("mkfs.vfat: no medium"));
    if (step == QLatin1String("format+unmount"))
        world.machine.FailStep(QStringLiteral("unmount"), QStringLiteral("umount: busy"));
    if (step == QLatin1String("bootsector"))
        world.machine.FailStep(step, QStringLiteral("syslinux: no medium"));
    if (step == QLatin1String("unmount"))
        world.machine.FailStep(step, QStringLiteral("umount: target is busy"));
    if (step == QLatin1String("unpack")) {
        QFile image(world.image);
        QVERIFY(image.open(QIODevice::WriteOnly | QIODevice::Truncate));
        image.write(QByteArray(40000, 'x'));
    }
    if (step == QLatin1String("no 7-Zip"))
        ToolPaths::SetOverride(ToolPaths::SevenZip, QStringLiteral("/nonexistent/7zz"));
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("NTFS"), QString());
    world.user.AnswerAskWithImage(1);
    page.onBurn();
    ToolPaths::SetOverride(ToolPaths::SevenZip, QString());
    QCOMPARE(world.user.Log(), (QStringList{"AskWithImage: :/nwu/format_usb",
                                            QStringLiteral("Message: ") + message}));
    QCOMPARE(world.machine.StickCalls(), calls);
    QVERIFY(!page.Progress().isVisible());
}

// A second press while a write runs (the page's waits keep events flowing)
// starts nothing and asks nothing.
void TstUsbWrite::oneWriteAtATime()
{
    World world;
    QVERIFY(world.ok);
    CBurnDialog page;
    world.Choose(page, 0, QStringLiteral("FAT32"), QString());
    world.user.AnswerAskWithImage(1);
    bool pressedAgain = false;
    world.user.OnQuestion([&](const ScriptedPrompter::Question& question) {
        if (question.kind == ScriptedPrompter::Kind::AskWithImage)
            QTimer::singleShot(0, &page, [&] {
                pressedAgain = true;
                page.onBurn();
            });
    });
    page.onBurn();
    QVERIFY(pressedAgain);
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
    progress.DisableCancel();
    progress.show();
    QVERIFY(progress.grab().save(dir + QStringLiteral("/usb-progress.png")));
    const QStringList texts{
        QStringLiteral("The image holds \"sources/install.wim\", a file of 4 GiB or more, which "
                       "FAT32 cannot store. Nothing was formatted. Choose NTFS or exFAT instead."),
        QStringLiteral("The USB disk could not be formatted. Formatting the stick needs "
                       "administrator rights; run the program as root."),
        QStringLiteral("The image was written, but the USB disk could not be unmounted; do not "
                       "remove it yet. Unmounting /run/orvane/sdb1 failed: target is busy.")};
    for (int i = 0; i < texts.size(); ++i) {
        CommDialog message;
        message.EnableWordWrap();
        message.SetText(texts.at(i));
        message.ShowOKOnly();
        message.show();
        QVERIFY(message.grab().save(dir + QStringLiteral("/usb-message%1.png").arg(i)));
    }
}

QTEST_MAIN(TstUsbWrite)
#include "tst_usbwrite.moc"
