/*
 * Checks how EditBootSetup turns xorriso's as_mkisofs report of a loaded image into the arguments
 * that a save passes on. It also checks the XorrisoOutput helpers that read xorriso's progress and
 * failure lines. Parse splits each line into words, keeps allowed boot options and puts other
 * option lines into dropped. Renamed and Deleted then follow the edits made on the page, and
 * Arguments and LostEntries take a predicate that tells whether a tree path was staged. AllStaged
 * counts every path as staged, so only the report and the edits shape the result.
 */
#include "runtime/edit/EditBootSetup.h"
#include "runtime/edit/XorrisoOutput.h"

#include <QTest>

namespace {

// The image path contains a blank, so each test shows that it comes back as a single argument.
const QString kImage = QStringLiteral("/home/user/images/my image.iso");

// What xorriso 1.5.4 reports for an isolinux image made hybrid with a GPT
// entry for the EFI image.
const char* const kIsohybrid =
    "xorriso 1.5.4 : RockRidge filesystem manipulator, libburnia project.\n"
    "Drive current: -indev '/home/user/images/my image.iso'\n"
    "Boot record  : El Torito , MBR isohybrid cyl-align-on GPT\n"
    "-V 'ORV_IH'\n"
    "--modification-date='2026121308392800'\n"
    "-isohybrid-mbr --interval:local_fs:0s-15s:zero_mbrpt,zero_gpt:'/home/user/images/my "
    "image.iso'\n"
    "-partition_cyl_align on\n"
    "-partition_offset 0\n"
    "--mbr-force-bootable\n"
    "-iso_mbr_part_type 0x00\n"
    "-c '/isolinux/boot.cat'\n"
    "-b '/isolinux/isolinux.bin'\n"
    "-no-emul-boot\n"
    "-boot-load-size 4\n"
    "-boot-info-table\n"
    "-eltorito-alt-boot\n"
    "-e '/boot/efi.img'\n"
    "-no-emul-boot\n"
    "-boot-load-size 5760\n"
    "-isohybrid-gpt-basdat\n";

// A staging predicate that accepts every path.
bool AllStaged(const QString&)
{
    return true;
}

} // namespace

class TestEditBootSetup : public QObject
{
    Q_OBJECT

private slots:
    // Splitting follows shell quoting: single quotes keep blanks, '"'"' inside quotes gives one
    // quote, and a quoted part glued to a word joins it. An unclosed quote gives no words at all.
    void wordsAreUnquoted_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain") << "-boot-load-size 4" << QStringList{"-boot-load-size", "4"};
        QTest::newRow("quoted blank") << "-b '/a b/c.bin'" << QStringList{"-b", "/a b/c.bin"};
        QTest::newRow("quote inside") << "-V 'it'\"'\"'s'" << QStringList{"-V", "it's"};
        QTest::newRow("glued") << "--modification-date='2026'"
                               << QStringList{"--modification-date=2026"};
        QTest::newRow("unclosed quote") << "-b '/a" << QStringList{};
    }
    void wordsAreUnquoted()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(EditBootSetup::SplitWords(line), words);
    }

    // The report of a hybrid image becomes the same options, each word one
    // argument; the system area is read from the loaded image itself.
    void isohybridReportIsKept()
    {
        const EditBootSetup setup = EditBootSetup::Parse(QLatin1String(kIsohybrid), kImage);
        QVERIFY2(setup.dropped.isEmpty(), qPrintable(setup.dropped.join('\n')));
        // The interval is kept because it names the loaded image itself, with its quotes removed;
        // compare the /etc/shadow row of untrustedLinesAreDropped.
        const QStringList expected{"-V",
                                   "ORV_IH",
                                   "--modification-date=2026121308392800",
                                   "-isohybrid-mbr",
                                   "--interval:local_fs:0s-15s:zero_mbrpt,zero_gpt:" + kImage,
                                   "-partition_cyl_align",
                                   "on",
                                   "-partition_offset",
                                   "0",
                                   "--mbr-force-bootable",
                                   "-iso_mbr_part_type",
                                   "0x00",
                                   "-c",
                                   "/isolinux/boot.cat",
                                   "-b",
                                   "/isolinux/isolinux.bin",
                                   "-no-emul-boot",
                                   "-boot-load-size",
                                   "4",
                                   "-boot-info-table",
                                   "-eltorito-alt-boot",
                                   "-e",
                                   "/boot/efi.img",
                                   "-no-emul-boot",
                                   "-boot-load-size",
                                   "5760",
                                   "-isohybrid-gpt-basdat"};
        QCOMPARE(setup.Arguments(AllStaged), expected);
        // Nothing is lost when every boot image path is staged.
        QVERIFY(setup.LostEntries(AllStaged).isEmpty());
    }

    // Lines the save must not take: other files of the disk, other options,
    // paths that climb out of the tree.
    void untrustedLinesAreDropped_data()
    {
        // Each row is one line that must land in dropped word for word: intervals or paths of
        // other files on the disk, a boot path with '..', an option outside the allowed set, a
        // missing argument, and -efi-boot-part with a tree path.
        QTest::addColumn<QString>("line");
        QTest::newRow("another disk file")
            << "-isohybrid-mbr --interval:local_fs:0s-15s:zero_mbrpt:'/etc/shadow'";
        QTest::newRow("plain disk path") << "--grub2-mbr '/usr/lib/grub/i386-pc/boot_hybrid.img'";
        QTest::newRow("appended from a disk file")
            << "-append_partition 2 0xef '/home/user/efi.img'";
        QTest::newRow("climbing path") << "-b '/../etc/passwd'";
        QTest::newRow("not a boot option") << "-output_charset 'UTF-8'";
        QTest::newRow("wrong count") << "-boot-load-size";
        QTest::newRow("efi part from tree") << "-efi-boot-part '/efi.img'";
    }
    void untrustedLinesAreDropped()
    {
        QFETCH(QString, line);
        // The -V line before each row shows that dropping one line leaves the other lines in
        // place.
        const EditBootSetup setup = EditBootSetup::Parse("-V 'X'\n" + line + "\n", kImage);
        QCOMPARE(setup.dropped, QStringList{line});
        QCOMPARE(setup.Arguments(AllStaged), (QStringList{"-V", "X"}));
    }

    // A boot image outside the tree is read from the loaded image; the
    // appended partition's own interval stays as it is.
    void intervalsOfTheImage()
    {
        const EditBootSetup setup = EditBootSetup::Parse(
            "-append_partition 2 0xef --interval:local_fs:100d-200d::'" + kImage +
                "'\n-b '--interval:imported_iso:40d-43d::'\n-eltorito-alt-boot\n"
                "-e '--interval:appended_partition_2_start_8308s_size_5760d:all::'\n",
            kImage);
        QVERIFY2(setup.dropped.isEmpty(), qPrintable(setup.dropped.join('\n')));
        const QStringList arguments = setup.Arguments(AllStaged);
        // An imported_iso interval becomes a local_fs interval on kImage with the same range,
        // 40d-43d, so the boot image is read from the loaded file. A local_fs interval already on
        // kImage stays, and the appended partition's interval stays unchanged.
        QVERIFY(arguments.contains("--interval:local_fs:40d-43d::" + kImage));
        QVERIFY(arguments.contains("--interval:local_fs:100d-200d::" + kImage));
        QVERIFY(arguments.contains("--interval:appended_partition_2_start_8308s_size_5760d:all::"));
        QCOMPARE(arguments.count("-c"), 1); // a catalog of its own, hidden
        QVERIFY(arguments.contains("--boot-catalog-hide"));
    }

    // Renames on the page move the paths; a deleted boot image loses its
    // entry (and only its entry).
    void editsFollowTheFiles()
    {
        // Renamed takes tree paths without a leading slash. Paths under a renamed folder move with
        // it, a renamed file moves itself, and Arguments shows them with a leading slash again.
        EditBootSetup setup = EditBootSetup::Parse(QLatin1String(kIsohybrid), kImage);
        setup.Renamed("boot", "efi-moved");
        setup.Renamed("isolinux/boot.cat", "isolinux/catalog");
        QStringList arguments = setup.Arguments(AllStaged);
        QCOMPARE(arguments[arguments.indexOf("-e") + 1], QStringLiteral("/efi-moved/efi.img"));
        QCOMPARE(arguments[arguments.indexOf("-c") + 1], QStringLiteral("/isolinux/catalog"));

        // Deleting the folder takes its boot image with it. LostEntries names boot/efi.img, and
        // -eltorito-alt-boot, -e and -isohybrid-gpt-basdat disappear, while -b and -isohybrid-mbr
        // remain.
        setup.Deleted("efi-moved");
        QCOMPARE(setup.LostEntries(AllStaged), QStringList{"boot/efi.img"});
        arguments = setup.Arguments(AllStaged);
        QVERIFY(!arguments.contains("-e") && !arguments.contains("-eltorito-alt-boot") &&
                !arguments.contains("-isohybrid-gpt-basdat"));
        QVERIFY(arguments.contains("-b") && arguments.contains("-isohybrid-mbr"));

        // Not staged (7-Zip could not unpack it): lost as well.
        const EditBootSetup fresh = EditBootSetup::Parse(QLatin1String(kIsohybrid), kImage);
        // LostEntries also reports a path that the predicate says was not staged, here the BIOS
        // image, without any Deleted call.
        const QStringList lost = fresh.LostEntries(
            [](const QString& path) { return path != QLatin1String("isolinux/isolinux.bin"); });
        QCOMPARE(lost, QStringList{"isolinux/isolinux.bin"});
    }

    // A platform id given before its image stays before it (it names the next image).
    void platformBeforeItsImage()
    {
        // Renaming efi to uefi changes only the -e path; -eltorito-platform 0xef stays before it
        // and the order is unchanged.
        EditBootSetup setup = EditBootSetup::Parse(
            "-c '/boot.cat'\n-b '/boot/etfsboot.com'\n-no-emul-boot\n-eltorito-alt-boot\n"
            "-eltorito-platform 0xef\n-e '/efi/efisys.bin'\n-no-emul-boot\n",
            kImage);
        QVERIFY2(setup.dropped.isEmpty(), qPrintable(setup.dropped.join('\n')));
        setup.Renamed("efi", "uefi");
        const QStringList expected{"-c",
                                   "/boot.cat",
                                   "-b",
                                   "/boot/etfsboot.com",
                                   "-no-emul-boot",
                                   "-eltorito-alt-boot",
                                   "-eltorito-platform",
                                   "0xef",
                                   "-e",
                                   "/uefi/efisys.bin",
                                   "-no-emul-boot"};
        QCOMPARE(setup.Arguments(AllStaged), expected);
    }

    void volumeIdWhenNotReported()
    {
        // An empty report gives an empty setup, and EnsureVolumeId then supplies -V with the given
        // id.
        EditBootSetup setup = EditBootSetup::Parse(QString(), kImage);
        QVERIFY(setup.IsEmpty());
        setup.EnsureVolumeId("PLAIN");
        QCOMPARE(setup.Arguments(AllStaged), (QStringList{"-V", "PLAIN"}));
        // No El Torito entry: no catalog, no system area invented.
        QVERIFY(!setup.Arguments(AllStaged).contains("-c"));
    }

    void progressAndReason()
    {
        // Progress returns hundredths of a percent, so 46.76% gives 4676 and 100.00% gives 10000.
        // Lines that count nodes or files give no value. A Writing line gives its own percentage,
        // so 17.3% gives 1730, and the fifo and buf figures are ignored.
        QCOMPARE(XorrisoOutput::Progress("xorriso : UPDATE :  46.76% done"),
                 std::optional<int>(4676));
        QCOMPARE(XorrisoOutput::Progress("xorriso : UPDATE :  100.00% done, estimate finish"),
                 std::optional<int>(10000));
        QCOMPARE(XorrisoOutput::Progress("xorriso : UPDATE :     665 nodes read in 1 seconds"),
                 std::nullopt);
        // A save from the loaded image writes in xorriso's own words.
        QCOMPARE(XorrisoOutput::Progress(
                     "xorriso : UPDATE : Writing:      26544s   17.3%   fifo  98%  buf  50%"),
                 std::optional<int>(1730));
        QCOMPARE(XorrisoOutput::Progress("xorriso : UPDATE :       1 files added in 1 seconds"),
                 std::nullopt);
        // ToolReason returns the text after the first FAILURE marker in the lines, so the libisofs
        // cause wins over xorriso's later failure line. Lines with no failure give an empty
        // string.
        QCOMPARE(XorrisoOutput::ToolReason({"xorriso : NOTE : Loading",
                                            "libisofs: FAILURE : Cannot open file '/x'",
                                            "xorriso : FAILURE : later"}),
                 QStringLiteral("Cannot open file '/x'"));
        QCOMPARE(XorrisoOutput::ToolReason({"xorriso : NOTE : fine"}), QString());
    }
};

QTEST_MAIN(TestEditBootSetup)
#include "tst_editbootsetup.moc"
