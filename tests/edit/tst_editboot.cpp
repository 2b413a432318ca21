/*
 * Edits a bootable image through the edit page as a user would, then saves it. The saved image is
 * checked against the source: the same files plus the edits, the same volume id, and, where a
 * marker is given, it still boots in QEMU. ScriptedPrompter answers the page's dialogs, so each
 * Answer call comes before the action that opens that dialog. Unpack turns both images into
 * folders that can be compared byte for byte.
 */
#include "pages/edit/CPage4.h"
#include "pages/shared/ItemViews.h"
#include "runtime/image/BootPlan.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/Clicks.h"
#include "tests/support/QemuBoot.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using BootFixtures::Fixture;

namespace {

constexpr int kWaitMs = 120000;

// Returns the row whose first column shows name, or -1 when no row does.
int RowOf(QTableWidget* table, const QString& name)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == name)
            return row;
    return -1;
}

// The image's files as 7-Zip unpacks them, without the boot pseudo entries
// and without the catalog file named by the image's own boot plan.
bool Unpack(const QString& image, const QString& folder)
{
    // Excluding [BOOT] keeps 7-Zip's extracted boot images out of the tree. A nonzero exit code
    // counts as failure.
    if (QProcess::execute("7zz", {"x", "-y", "-bso0", "-o" + folder, image, "-x![BOOT]"}) != 0)
        return false;
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Without a boot plan, no catalog is removed and the function returns false at the end, after
    // the tree has already been unpacked.
    const std::optional<BootPlan> plan = BootPlan::ForImage(file, nullptr);
    if (plan && !plan->oldCatalog.isEmpty())
        QFile::remove(folder + QLatin1Char('/') + plan->oldCatalog);
    // The save rewrites a boot-info table for the file's new place, and
    // GRUB's own address of its core image where the image asks for that.
    QProcess report;
    report.setProcessChannelMode(QProcess::MergedChannels);
    // xorriso reports the El Torito setup as mkisofs options; -no_rc skips its startup files.
    report.start("xorriso", {"-no_rc", "-indev", "stdio:" + QFileInfo(image).absoluteFilePath(),
                             "-report_el_torito", "as_mkisofs"});
    report.waitForFinished(60000);
    // Only whether --grub2-boot-info appears matters. If xorriso fails or times out, the text
    // lacks it and that field is left as it is.
    const bool grubInfo = report.readAll().contains("--grub2-boot-info");
    // Only boot images that carry a boot-info table and lie in the unpacked tree are blanked. The
    // same is done to both trees, so tables rewritten for a new place do not show as differences.
    for (const BootPlan::Step& step : plan ? plan->steps : QList<BootPlan::Step>()) {
        if (!step.bootInfoTable || !step.inTree)
            continue;
        QFile boot(folder + QLatin1Char('/') + step.file);
        // The boot-info table is the 56 bytes from offset 8.
        if (!boot.open(QIODevice::ReadWrite) || !boot.seek(8) ||
            boot.write(QByteArray(56, '\0')) != 56)
            return false;
        // The 8 bytes at 2548 are blanked only for entries that are not EFI, and only when the
        // report carries the GRUB option.
        if (grubInfo && step.entry.platform != ElTorito::Efi &&
            (!boot.seek(2548) || boot.write(QByteArray(8, '\0')) != 8))
            return false;
    }
    // True only when the image has a boot plan; failures to open or write the file return false
    // earlier.
    return plan.has_value();
}

} // namespace

class TestEditBoot : public QObject
{
    Q_OBJECT

private slots:
    // The kind string chooses the fixture builder in editedImageStillBoots: isolinux, floppy
    // emulation, or a GRUB image for both BIOS and UEFI.
    void editedImageStillBoots_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("isolinux") << "isolinux";
        QTest::newRow("floppy emulation") << "floppy";
        QTest::newRow("grub bios+uefi") << "grub";
    }

    // Load, add a file and a folder, rename that folder, delete a file, save:
    // same names and bytes plus the edits, same volume id, boots as before.
    void editedImageStillBoots()
    {
        QFETCH(QString, kind);
        TestEnv env;
        const QString dir = env.Scratch();
        // Any kind other than isolinux or floppy builds the GRUB hybrid.
        const Fixture f = kind == QLatin1String("isolinux") ? BootFixtures::Isolinux(dir)
                          : kind == QLatin1String("floppy") ? BootFixtures::Floppy(dir)
                                                            : BootFixtures::GrubHybrid(dir);
        // An empty iso path means the fixture could not be built, and its error is printed.
        QVERIFY2(!f.iso.isEmpty(), qPrintable(f.error));
        const QString extra = dir + QStringLiteral("/extra");
        QVERIFY(IsoFixture::WriteFile(extra + "/added.txt", "added"));
        QVERIFY(IsoFixture::WriteFile(extra + "/gone.txt", "gone"));
        QVERIFY(IsoFixture::WriteFile(extra + "/pack/inner.txt", "inner"));

        ScriptedPrompter user;
        CPage4 page;
        page.InitializeUI();
        page.show();
        // The file the open dialog should return is queued before the load button is clicked.
        user.AnswerOpenFile(f.iso);
        QVERIFY(TestClicks::Click(page.findChild<CImageButton*>("loadiso")));
        // Loading runs in the background, so the page is polled until the listing ends.
        QVERIFY(QTest::qWaitFor([&page]() { return !page.IsListing(); }, kWaitMs));
        user.AnswerPickFilesAndFolders(
            {extra + "/added.txt", extra + "/gone.txt", extra + "/pack"});
        page.OnAdd();
        QTableWidget* table = page.findChild<QTableWidget*>("list");
        QVERIFY(RowOf(table, "pack") >= 0);
        // Only pack is checked, so the rename acts on that folder alone.
        table->item(RowOf(table, "pack"), 0)->setCheckState(Qt::Checked);
        user.AnswerName(QStringLiteral("renamed"));
        page.OnRename();
        // All checks are cleared before gone.txt is marked, so the delete does not also take the
        // renamed folder.
        ItemViews::SetAllChecked(table, false);
        table->item(RowOf(table, "gone.txt"), 0)->setCheckState(Qt::Checked);
        page.OnDelete();

        const QString out = dir + QStringLiteral("/saved.iso");
        user.AnswerSaveFile(out);
        page.OnSave();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsSaving(), kWaitMs);
        // Exactly one message must have been shown, and it must report success.
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY2(user.Texts().constFirst().contains("successfully"),
                 qPrintable(user.Texts().constFirst()));

        const QString before = dir + QStringLiteral("/before");
        const QString after = dir + QStringLiteral("/after");
        QVERIFY(Unpack(f.iso, before));
        QVERIFY(Unpack(out, after));
        // The edits are applied to the before tree by hand: the added file and the renamed folder
        // with its file. gone.txt was added and then deleted, so it is in neither tree.
        QVERIFY(IsoFixture::WriteFile(before + "/added.txt", "added"));
        QVERIFY(IsoFixture::WriteFile(before + "/renamed/inner.txt", "inner"));
        const QString difference = IsoFixture::CompareTrees(before, after);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));

        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const std::optional<BootPlan> plan = BootPlan::ForImage(saved, nullptr);
        QVERIFY(plan.has_value());
        // The saved image's boot plan must still pass the fixture's volume id among its arguments.
        QVERIFY2(plan->arguments.contains(f.volumeId), qPrintable(plan->arguments.join(' ')));

        // An empty marker means there is no BIOS boot to check. When QemuBoot::Missing reports
        // something lacking, the row is skipped instead of failed.
        if (!f.biosMarker.isEmpty()) {
            const QString missing = QemuBoot::Missing(QemuBoot::Firmware::Bios);
            if (!missing.isEmpty())
                QSKIP(qPrintable(missing));
            QString transcript;
            QVERIFY2(QemuBoot::BootsTo(out, QemuBoot::Firmware::Bios, QemuBoot::Medium::Cdrom,
                                       f.biosMarker, 60000, &transcript),
                     qPrintable(transcript));
        }
        if (!f.uefiMarker.isEmpty()) {
            const QString missing = QemuBoot::Missing(QemuBoot::Firmware::Uefi);
            if (!missing.isEmpty())
                QSKIP(qPrintable(missing));
            QString transcript;
            QVERIFY2(QemuBoot::BootsTo(out, QemuBoot::Firmware::Uefi, QemuBoot::Medium::Cdrom,
                                       f.uefiMarker, 180000, &transcript),
                     qPrintable(transcript));
        }
    }
};

// QTEST_MAIN provides the full application object that the page's widgets need.
QTEST_MAIN(TestEditBoot)
#include "tst_editboot.moc"
