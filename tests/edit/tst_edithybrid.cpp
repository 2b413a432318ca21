/*
 * Builds small bootable hybrid images in three layouts and checks in a virtual machine that each
 * one starts from CD and from raw disk under both BIOS and UEFI. It then drives the edit page to
 * add, delete and rename entries and save, and checks that the saved image starts the same four
 * ways. Make picks the fixture and Load opens an image through the page with a scripted file
 * answer. TickOnly leaves one row checked for the next delete or rename, Names lists the saved
 * image's top level through xorriso, and BootFailures gathers every boot that missed its marker.
 * Two more tests cover the question asked when the EFI image's folder is deleted, and the refusal
 * when the loaded image changed on disk before the save.
 */
#include "pages/edit/CPage4.h"
#include "pages/shared/ItemViews.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/Clicks.h"
#include "tests/support/QemuBoot.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTest>

using BootFixtures::Fixture;
using QemuBoot::Firmware;
using QemuBoot::Medium;

namespace {

// Two minutes for loads, saves and xorriso; each boot attempt has its own limit, 60 s for BIOS and
// 150 s for UEFI.
constexpr int kWaitMs = 120000;
constexpr int kBiosBootMs = 60000;
constexpr int kUefiBootMs = 150000;

// Any kind other than the two named ones, such as "grub" in the data table, falls through to the
// GRUB image with an appended EFI partition.
Fixture Make(const QString& kind, const QString& folder)
{
    if (kind == QLatin1String("isohybrid"))
        return BootFixtures::IsolinuxHybrid(folder);
    if (kind == QLatin1String("grub-mkrescue"))
        return BootFixtures::GrubHybrid(folder);
    return BootFixtures::GrubAppended(folder);
}

// Searches column 0 row by row for exact text; if names repeat, the first matching row is
// returned, and -1 means no row matches.
int RowOf(QTableWidget* table, const QString& name)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == name)
            return row;
    return -1;
}

// Unchecks every row of the page's "list" table before checking the named one, so the following
// OnDelete or OnRename sees only that entry checked; when the name is missing it returns false and
// leaves nothing checked.
bool TickOnly(CPage4& page, const QString& name)
{
    QTableWidget* table = page.findChild<QTableWidget*>("list");
    ItemViews::SetAllChecked(table, false);
    const int row = RowOf(table, name);
    if (row < 0)
        return false;
    table->item(row, 0)->setCheckState(Qt::Checked);
    return true;
}

// The open-file answer is queued before the click that asks for it; success needs both the click
// on "loadiso" and IsListing turning false within kWaitMs.
bool Load(CPage4& page, ScriptedPrompter& user, const QString& image)
{
    page.InitializeUI();
    page.show();
    user.AnswerOpenFile(image);
    return TestClicks::Click(page.findChild<CImageButton*>("loadiso")) &&
           QTest::qWaitFor([&page]() { return !page.IsListing(); }, kWaitMs);
}

// The names at the top of the image ("/a"), as xorriso lists them.
QStringList Names(const QString& image)
{
    QProcess xorriso;
    xorriso.setProcessChannelMode(QProcess::MergedChannels);
    xorriso.start("xorriso",
                  {"-no_rc", "-indev", "stdio:" + image, "-find", "/", "-maxdepth", "1"});
    // Whatever has been read when waitForFinished returns is parsed; an empty list makes the
    // caller's contains checks fail.
    xorriso.waitForFinished(kWaitMs);
    QStringList names;
    // xorriso prints each path quoted, e.g. '/boot'; only lines shaped like that are kept, and
    // mid(1, size - 2) strips both quotes to leave /boot. Output is merged, so other lines are
    // read too but do not match that shape.
    for (const QByteArray& line : xorriso.readAll().split('\n'))
        if (line.startsWith("'/") && line.endsWith('\''))
            names << QString::fromUtf8(line.mid(1, line.size() - 2));
    return names;
}

// Every way the fixture claims to boot: CD and raw disk, BIOS and UEFI.
QString BootFailures(const Fixture& f, const QString& image)
{
    struct Way
    {
        Firmware firmware;
        Medium medium;
        QString marker;
        int timeoutMs;
        const char* name;
    };
    // BIOS ways expect the fixture's biosMarker and UEFI ways its uefiMarker; every way is tried
    // even after one fails, so the report lists all failures at once.
    const QList<Way> ways{{Firmware::Bios, Medium::Cdrom, f.biosMarker, kBiosBootMs, "BIOS CD"},
                          {Firmware::Bios, Medium::Disk, f.biosMarker, kBiosBootMs, "BIOS disk"},
                          {Firmware::Uefi, Medium::Cdrom, f.uefiMarker, kUefiBootMs, "UEFI CD"},
                          {Firmware::Uefi, Medium::Disk, f.uefiMarker, kUefiBootMs, "UEFI disk"}};
    QString failures;
    for (const Way& way : ways) {
        QString transcript;
        // Only the last 600 characters of a failed boot's transcript go into the report.
        if (!QemuBoot::BootsTo(image, way.firmware, way.medium, way.marker, way.timeoutMs,
                               &transcript))
            failures += QStringLiteral("%1 of %2 did not reach %3:\n%4\n")
                            .arg(QLatin1String(way.name), image, way.marker, transcript.right(600));
        else
            qInfo("%s boots as %s", qPrintable(QFileInfo(image).fileName()), way.name);
    }
    // Empty means all four ways reached their markers.
    return failures;
}

} // namespace

class TestEditHybrid : public QObject
{
    Q_OBJECT

private slots:
    // The first nonempty message from either firmware skips the whole test case, so no test runs
    // unless both BIOS and UEFI booting are available.
    void initTestCase()
    {
        for (Firmware firmware : {Firmware::Bios, Firmware::Uefi}) {
            const QString missing = QemuBoot::Missing(firmware);
            if (!missing.isEmpty())
                QSKIP(qPrintable(missing));
        }
    }

    void savedImageBootsEveryWay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("folder");  // renamed by the edit
        QTest::addColumn<QString>("renamed"); // its new name
        // The EFI image's folder moves: the GPT entry must follow it.
        QTest::newRow("isolinux isohybrid, BIOS+UEFI") << "isohybrid"
                                                       << "boot"
                                                       << "efi-moved";
        QTest::newRow("grub-mkrescue, appended EFI partition") << "grub"
                                                               << "docs"
                                                               << "manuals";
        // As Debian's grub-mkrescue leaves it: a GPT entry for the EFI image in
        // the tree, Apple partitions and HFS+.
        QTest::newRow("grub-mkrescue as made") << "grub-mkrescue"
                                               << "docs"
                                               << "manuals";
    }

    // The original boots as CD and as raw disk, BIOS and UEFI; after a file is
    // added, one deleted and a folder renamed, the saved image boots the same
    // four ways to the same markers.
    void savedImageBootsEveryWay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, folder);
        QFETCH(QString, renamed);
        TestEnv env;
        const QString dir = env.Scratch();
        const Fixture f = Make(kind, dir);
        // An empty iso path means the fixture could not be made, and error says why.
        QVERIFY2(!f.iso.isEmpty(), qPrintable(f.error));
        // The original must boot all four ways first, so a later failure points at the save rather
        // than at the fixture.
        const QString before = BootFailures(f, f.iso);
        QVERIFY2(before.isEmpty(), qPrintable("the original does not boot: " + before));

        // The file to add is written outside the image, under extra/, so the picker answer can
        // name it.
        QVERIFY(IsoFixture::WriteFile(dir + "/extra/added.txt", "added"));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, f.iso));
        // Each answer is queued just before the action that uses it: OnAdd takes the picked file,
        // OnDelete removes the checked data.bin, and OnRename gives the checked folder the queued
        // name.
        user.AnswerPickFilesAndFolders({dir + "/extra/added.txt"});
        page.OnAdd();
        QVERIFY(TickOnly(page, "data.bin"));
        page.OnDelete();
        QVERIFY(TickOnly(page, folder));
        user.AnswerName(renamed);
        page.OnRename();

        const QString out = dir + "/saved.iso";
        user.AnswerSaveFile(out);
        page.OnSave();
        // The save runs in the background; once IsSaving clears, exactly one message must have
        // been shown and it must report success.
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsSaving(), kWaitMs);
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY2(user.Texts().constFirst().contains("successfully"),
                 qPrintable(user.Texts().constFirst()));

        // Checked in the saved image itself, not in the page: added.txt present, data.bin gone,
        // and the folder present only under its new name.
        const QStringList names = Names(out);
        QVERIFY2(names.contains("/added.txt") && !names.contains("/data.bin") &&
                     names.contains("/" + renamed) && !names.contains("/" + folder),
                 qPrintable(names.join('\n')));
        const QString after = BootFailures(f, out);
        QVERIFY2(after.isEmpty(), qPrintable(after));
    }

    // The EFI image's folder deleted: the page asks before it saves without
    // that boot entry; "no" saves nothing, "yes" saves one that still starts
    // from a BIOS (its El Torito entry for UEFI is gone).
    void deletedBootImageAsks()
    {
        TestEnv env;
        const Fixture f = BootFixtures::IsolinuxHybrid(env.Scratch());
        QVERIFY2(!f.iso.isEmpty(), qPrintable(f.error));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, f.iso));
        // Deleting the boot folder takes boot/efi.img with it, which the save then asks about.
        QVERIFY(TickOnly(page, "boot"));
        page.OnDelete();
        const QString out = env.Scratch() + "/without-efi.iso";
        // The first save is answered no: exactly one question naming boot/efi.img must come, and
        // no output file may appear.
        user.AnswerSaveFile(out).AnswerAsk(false);
        page.OnSave();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsSaving(), kWaitMs);
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::Ask).size(), 1);
        QVERIFY2(user.Asked(ScriptedPrompter::Kind::Ask).constFirst().text.contains("boot/efi.img"),
                 qPrintable(user.Asked(ScriptedPrompter::Kind::Ask).constFirst().text));
        QVERIFY(!QFileInfo::exists(out));

        // The log is cleared so the second round's messages are counted alone.
        user.ClearLog();
        user.AnswerSaveFile(out).AnswerAsk(true);
        page.OnSave();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsSaving(), kWaitMs);
        QVERIFY2(user.Texts().constLast().contains("successfully"),
                 qPrintable(user.Texts().join('\n')));
        // The boot arguments no longer carry -e, and the result is booted only as a raw disk from
        // BIOS.
        QVERIFY(!page.SaveBootArguments().contains("-e"));
        QString transcript;
        QVERIFY2(QemuBoot::BootsTo(out, Firmware::Bios, Medium::Disk, f.biosMarker, kBiosBootMs,
                                   &transcript),
                 qPrintable(transcript));
    }

    // The save reads the system area from the loaded image: an image changed
    // since the load is refused with a message, and nothing is written.
    void changedOriginalIsRefused()
    {
        TestEnv env;
        const Fixture f = BootFixtures::IsolinuxHybrid(env.Scratch());
        QVERIFY2(!f.iso.isEmpty(), qPrintable(f.error));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, f.iso));
        // Waits for the boot setup read to end, so the -isohybrid-mbr argument is known before the
        // image is touched.
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsReadingBootSetup(), kWaitMs);
        QVERIFY(page.SaveBootArguments().contains("-isohybrid-mbr"));
        {
            // Only the modification time moves, an hour back, and the contents stay the same; the
            // file is closed at the end of the block, before the save starts.
            QFile image(f.iso);
            QVERIFY(image.open(QIODevice::ReadWrite));
            QVERIFY(image.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                      QFileDevice::FileModificationTime));
        }
        const QString out = env.Scratch() + "/refused.iso";
        user.AnswerSaveFile(out);
        page.OnSave();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsSaving(), kWaitMs);
        // Exactly one message, saying the image changed, and no output file.
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY2(user.Texts().constFirst().contains("changed"),
                 qPrintable(user.Texts().constFirst()));
        QVERIFY(!QFileInfo::exists(out));
    }
};

QTEST_MAIN(TestEditHybrid)
#include "tst_edithybrid.moc"
