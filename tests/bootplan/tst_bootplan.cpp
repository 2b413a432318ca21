/*
 * Tests BootPlan against real images made by mkisofs and unpacked by 7-Zip. PlanFor reads an
 * image's volume, boot plan and boot catalog. Unpack and Tree turn an image into a map from
 * relative paths to bytes, so the contents of two images compare as maps, and Rebuild makes an
 * image whose boot files are hidden from its tree. The tests check three things: the plan's
 * mkisofs arguments match each fixture, the reader names files as 7-Zip does, and an image
 * unpacked, edited and rebuilt by its plan keeps its tree, volume identifier, boot entries and
 * ability to boot in QEMU.
 */
#include "runtime/image/BootPlan.h"
#include "runtime/image/ElTorito.h"
#include "runtime/image/Iso9660Reader.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/QemuBoot.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTest>

using BootFixtures::Fixture;

namespace {

// Every kind other than isolinux and floppy builds the grub fixture.
Fixture Build(const QString& kind, const QString& folder)
{
    if (kind == QLatin1String("isolinux"))
        return BootFixtures::Isolinux(folder);
    if (kind == QLatin1String("floppy"))
        return BootFixtures::Floppy(folder);
    return BootFixtures::GrubHybrid(folder);
}

bool Unpack(const QString& iso, const QString& into, QString* error)
{
    // -y answers 7-Zip's prompts with yes, and boot images are left out with the same -x![BOOT]
    // that StickVerify streams with.
    return BootFixtures::Run(ToolPaths::Resolve(ToolPaths::SevenZip),
                             {QStringLiteral("x"), QStringLiteral("-y"),
                              QStringLiteral("-o") + into, QStringLiteral("-x![BOOT]"), iso},
                             error);
}

// Every file and folder below a root with its bytes (folders map to a marker).
QMap<QString, QByteArray> Tree(const QString& root)
{
    // Keys are paths relative to root. QMap keeps them sorted, so keys() compares directly with a
    // sorted list.
    QMap<QString, QByteArray> tree;
    // Hidden and system entries are included, so nothing in the image is left out of the map.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = base.relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            // A folder maps to "<folder>" and an unreadable file to "<unreadable>", so both still
            // show up as keys.
            tree.insert(rel, QByteArrayLiteral("<folder>"));
        } else {
            QFile f(path);
            tree.insert(rel,
                        f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
}

// What PlanFor found. volume and catalog stay empty when a step fails, and error holds the reason.
struct Read
{
    std::optional<ElTorito::BootCatalog> catalog;
    std::optional<Iso9660Reader::Volume> volume;
    BootPlan plan;
    QString error;
};

Read PlanFor(const QString& iso)
{
    Read r;
    QFile f(iso);
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = f.errorString();
        return r;
    }
    Iso9660Reader::Volume volume;
    // ForImage fills volume and error. Without a plan, r.volume stays unset and the catalog is not
    // read.
    const auto plan = BootPlan::ForImage(f, &volume, &r.error);
    if (!plan)
        return r;
    r.volume = volume;
    r.plan = *plan;
    // r.error is handed to ReadCatalog as well, for a failure of its own.
    r.catalog = ElTorito::ReadCatalog(f, &r.error);
    return r;
}

// Unpacks and rebuilds an image by its plan, optionally hiding its boot files.
bool Rebuild(const QString& iso, const QString& out, bool hideBoot, QString* error)
{
    // Rebuild needs both the volume and the catalog; otherwise PlanFor's error is passed on.
    const Read r = PlanFor(iso);
    if (!r.volume || !r.catalog) {
        *error = r.error;
        return false;
    }
    // The image is unpacked into a folder beside out, and the plan's Stage prepares that folder
    // from the image's bytes before mkisofs runs.
    const QString staging = out + QStringLiteral(".staging");
    QFile image(iso);
    if (!Unpack(iso, staging, error) || !image.open(QIODevice::ReadOnly) ||
        !r.plan.Stage(image, staging, error))
        return false;
    // The plan's arguments follow -quiet, and the output and source folder come last.
    QStringList args = QStringList{QStringLiteral("-quiet")} + r.plan.arguments;
    for (const auto& step : r.plan.steps) {
        // genisoimage matches a hidden name against the leaf name.
        const QString leaf = step.file.section(QLatin1Char('/'), -1);
        // Each step's boot file is hidden by its leaf name in both the ISO 9660 and the Joliet
        // trees.
        if (hideBoot)
            args << QStringLiteral("-hide") << leaf << QStringLiteral("-hide-joliet") << leaf;
    }
    const bool ok =
        BootFixtures::Run(ToolPaths::Resolve(ToolPaths::Mkisofs),
                          args + QStringList{QStringLiteral("-o"), out, staging}, error);
    // The staging folder is removed once mkisofs has run, whether or not it succeeded.
    QDir(staging).removeRecursively();
    return ok;
}

} // namespace

class TestBootPlan : public QObject
{
    Q_OBJECT

private slots:
    void planMatchesTheFixture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("bootArguments");
        // Each row gives the boot arguments expected after the volume arguments. isolinux has one
        // no-emulation loader with a boot-info table, floppy uses emulation with no load size, and
        // grub has a BIOS loader followed by a UEFI entry after -eltorito-alt-boot.
        QTest::newRow("isolinux") << "isolinux" << QStringList{"-b",
                                                               "isolinux/isolinux.bin",
                                                               "-no-emul-boot",
                                                               "-boot-load-size",
                                                               "4",
                                                               "-boot-info-table",
                                                               "-c",
                                                               "isolinux/boot.cat"};
        QTest::newRow("floppy emulation")
            << "floppy" << QStringList{"-b", "floppy.img", "-c", "boot.cat"};
        QTest::newRow("grub bios+uefi") << "grub"
                                        << QStringList{"-b",
                                                       "boot/grub/i386-pc/eltorito.img",
                                                       "-no-emul-boot",
                                                       "-boot-load-size",
                                                       "4",
                                                       "-boot-info-table",
                                                       "-eltorito-alt-boot",
                                                       "-e",
                                                       "efi.img",
                                                       "-no-emul-boot",
                                                       "-c",
                                                       "boot.catalog"};
    }

    // The reader's names equal 7-Zip's, and the plan boots from the staged files.
    void planMatchesTheFixture()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, bootArguments);
        TestEnv env;
        const Fixture f = Build(kind, env.Scratch());
        QVERIFY2(!f.iso.isEmpty(), qPrintable(f.error));
        const Read r = PlanFor(f.iso);
        QVERIFY2(r.volume && r.catalog, qPrintable(r.error));
        QCOMPARE(r.volume->volumeId, f.volumeId);
        // Only the grub fixture is expected to lack Joliet.
        QCOMPARE(r.volume->joliet, kind != QLatin1String("grub"));
        QVERIFY2(r.volume->warnings.isEmpty(), qPrintable(r.volume->warnings.join('\n')));
        QVERIFY2(r.plan.warnings.isEmpty(), qPrintable(r.plan.warnings.join('\n')));

        const QStringList args = r.plan.arguments;
        const QStringList volumeArgs = BootPlan::VolumeArguments(*r.volume);
        // The plan's arguments must be the volume's arguments first, then exactly the row's boot
        // arguments.
        QCOMPARE(args.mid(0, volumeArgs.size()), volumeArgs);
        QCOMPARE(args.mid(volumeArgs.size()), bootArguments);
        // The fixtures' boot files all lie in the visible tree.
        for (const auto& step : r.plan.steps)
            QVERIFY(step.inTree);
        QVERIFY(!r.plan.oldCatalog.isEmpty());

        const QString unpacked = env.Scratch() + QStringLiteral("/unpacked");
        QString error;
        QVERIFY2(Unpack(f.iso, unpacked, &error), qPrintable(error));
        // Both lists are sorted before the comparison, since the reader and 7-Zip need not list
        // entries in the same order.
        QStringList sevenZip = Tree(unpacked).keys();
        QStringList ours;
        for (const auto& e : r.volume->entries)
            ours << e.path;
        std::sort(sevenZip.begin(), sevenZip.end());
        std::sort(ours.begin(), ours.end());
        QCOMPARE(ours, sevenZip);
    }

    void namesMatchSevenZip_data()
    {
        QTest::addColumn<QStringList>("options");
        // The rows cover Joliet alone, plain ISO 9660 names, and Rock Ridge alone.
        QTest::newRow("joliet only") << QStringList{"-J", "-joliet-long"};
        QTest::newRow("plain iso 9660") << QStringList{};
        QTest::newRow("rock ridge only") << QStringList{"-R"};
    }

    // Images without boot records: every naming scheme reads as 7-Zip lists it.
    void namesMatchSevenZip()
    {
        QFETCH(QStringList, options);
        TestEnv env;
        const QString root = env.Scratch() + QStringLiteral("/root");
        QVERIFY(QDir(root).mkpath(QStringLiteral("Some Folder/deeper")));
        // Names with blanks, with no extension, with mixed case and several dots, and in a nested
        // folder exercise each scheme's naming rules. Each file holds its own name as bytes, so
        // the sizes differ.
        for (const QString& name :
             {QStringLiteral("Some Folder/a long file name here.txt"), QStringLiteral("noext"),
              QStringLiteral("MiXed.Case.tar.gz"), QStringLiteral("Some Folder/deeper/x.y")}) {
            QFile f(root + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(name.toUtf8());
        }
        const QString iso = env.Scratch() + QStringLiteral("/names.iso");
        QString error;
        QVERIFY2(BootFixtures::Run(ToolPaths::Resolve(ToolPaths::Mkisofs),
                                   QStringList{QStringLiteral("-quiet"), QStringLiteral("-V"),
                                               QStringLiteral("NAMES")} +
                                       options + QStringList{QStringLiteral("-o"), iso, root},
                                   &error),
                 qPrintable(error));
        const Read r = PlanFor(iso);
        QVERIFY2(r.volume, qPrintable(r.error));
        QCOMPARE(r.volume->volumeId, QStringLiteral("NAMES"));
        // The reader must report Rock Ridge exactly when -R was given, and Joliet exactly when -J
        // was given.
        QCOMPARE(r.volume->rockRidge, options.contains(QStringLiteral("-R")));
        QCOMPARE(r.volume->joliet, options.contains(QStringLiteral("-J")));
        // An image made without -b or -e has no boot steps.
        QVERIFY(r.plan.steps.isEmpty());
        const QString unpacked = env.Scratch() + QStringLiteral("/unpacked");
        QVERIFY2(Unpack(iso, unpacked, &error), qPrintable(error));
        const QMap<QString, QByteArray> tree = Tree(unpacked);
        QStringList ours;
        for (const auto& e : r.volume->entries) {
            ours << e.path;
            if (!e.isDir)
                QCOMPARE(qint64(e.size), qint64(tree.value(e.path).size()));
        }
        std::sort(ours.begin(), ours.end());
        // tree.keys() is already sorted, so only ours needs sorting.
        QCOMPARE(ours, tree.keys());
    }

    void savedImageKeepsTreeNameAndBoot_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hideBoot");
        QTest::newRow("isolinux") << "isolinux" << false;
        QTest::newRow("floppy emulation") << "floppy" << false;
        QTest::newRow("grub bios+uefi") << "grub" << false;
        // Boot images outside the tree are saved from the image itself.
        QTest::newRow("isolinux, hidden loader") << "isolinux" << true;
        QTest::newRow("grub, hidden loaders") << "grub" << true;
    }

    // Unpack, add a file, rebuild with the plan: same tree plus the edit, same
    // volume identifier, and it boots to the same marker in every mode.
    void savedImageKeepsTreeNameAndBoot()
    {
        QFETCH(QString, kind);
        QFETCH(bool, hideBoot);
        TestEnv env;
        Fixture f = Build(kind, env.Scratch() + QStringLiteral("/fixture"));
        QVERIFY2(!f.iso.isEmpty(), qPrintable(f.error));
        QString error;
        if (hideBoot) {
            const QString hidden = env.Scratch() + QStringLiteral("/hidden.iso");
            QVERIFY2(Rebuild(f.iso, hidden, true, &error), qPrintable(error));
            // The hidden-boot image takes the fixture's place, but its markers stay the fixture's,
            // since it must boot the same way.
            f.iso = hidden;
        }
        const Read before = PlanFor(f.iso);
        QVERIFY2(before.volume && before.catalog, qPrintable(before.error));

        // A plan's boot files are in the tree exactly when they were not hidden.
        for (const auto& step : before.plan.steps)
            QCOMPARE(step.inTree, !hideBoot);
        const QString staging = env.Scratch() + QStringLiteral("/staging");
        const QString original = env.Scratch() + QStringLiteral("/original");
        // There are two unpacks: staging is edited and rebuilt, while original stays as the
        // expected tree.
        QVERIFY2(Unpack(f.iso, staging, &error), qPrintable(error));
        QVERIFY2(Unpack(f.iso, original, &error), qPrintable(error));
        QVERIFY(QDir(staging).mkpath(QStringLiteral("added")));
        QFile added(staging + QStringLiteral("/added/a note with a rather long name.txt"));
        QVERIFY(added.open(QIODevice::WriteOnly));
        added.write("edited\n");
        added.close();

        {
            QFile image(f.iso);
            QVERIFY(image.open(QIODevice::ReadOnly));
            QVERIFY2(before.plan.Stage(image, staging, &error), qPrintable(error));
        }
        // Stage must leave no old catalog file in the staging folder.
        QVERIFY(!QFile::exists(staging + QLatin1Char('/') + before.plan.oldCatalog));

        const QString out = env.Scratch() + QStringLiteral("/out.iso");
        QVERIFY2(BootFixtures::Run(ToolPaths::Resolve(ToolPaths::Mkisofs),
                                   QStringList{QStringLiteral("-quiet")} + before.plan.arguments +
                                       QStringList{QStringLiteral("-o"), out, staging},
                                   &error),
                 qPrintable(error));

        const QString saved = env.Scratch() + QStringLiteral("/saved");
        QVERIFY2(Unpack(out, saved, &error), qPrintable(error));
        QMap<QString, QByteArray> expected = Tree(original);
        QMap<QString, QByteArray> actual = Tree(saved);
        // The saved image shows a catalog at plan.catalog exactly when the old plan had an old
        // catalog. The catalog is then dropped from both maps before the contents are compared.
        QCOMPARE(actual.contains(before.plan.catalog), !before.plan.oldCatalog.isEmpty());
        expected.remove(before.plan.catalog);
        actual.remove(before.plan.catalog);
        // The edit made to staging is added to what the saved image should hold.
        expected.insert(QStringLiteral("added"), QByteArrayLiteral("<folder>"));
        expected.insert(QStringLiteral("added/a note with a rather long name.txt"), "edited\n");
        // genisoimage rewrites a boot-info table for the new places.
        for (const auto& step : before.plan.steps) {
            if (!step.bootInfoTable || !step.inTree)
                continue;
            QVERIFY(expected.contains(step.file) && actual.contains(step.file));
            // The boot-info table takes the 56 bytes from offset 8 to 63, so both sides are zeroed
            // there. Hidden boot files are in neither tree and are skipped.
            expected[step.file].replace(8, 56, QByteArray(56, '\0'));
            actual[step.file].replace(8, 56, QByteArray(56, '\0'));
        }
        // Paths are compared first, then each file's bytes, and a differing file is named in the
        // failure.
        QCOMPARE(actual.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(actual.value(it.key()) == it.value(), qPrintable(it.key()));

        const Read after = PlanFor(out);
        QVERIFY2(after.volume && after.catalog, qPrintable(after.error));
        QCOMPARE(after.volume->volumeId, f.volumeId);
        QCOMPARE(after.volume->rockRidge, before.volume->rockRidge);
        QCOMPARE(after.plan.steps.size(), before.plan.steps.size());
        // Steps are compared by position, so the rebuild must keep the catalog's entries in the
        // same order, with the same platform and media type.
        for (int i = 0; i < after.plan.steps.size(); ++i) {
            QCOMPARE(after.plan.steps[i].entry.platform, before.plan.steps[i].entry.platform);
            QCOMPARE(after.plan.steps[i].entry.mediaType, before.plan.steps[i].entry.mediaType);
        }

        const struct
        {
            QemuBoot::Firmware firmware;
            QString marker;
            int timeoutMs;
        } modes[] = {{QemuBoot::Firmware::Bios, f.biosMarker, 60000},
                     {QemuBoot::Firmware::Uefi, f.uefiMarker, 180000}};
        // A firmware is tried only if the fixture names a marker for it, and a missing QEMU
        // firmware skips the rest of the row.
        for (const auto& mode : modes) {
            if (mode.marker.isEmpty())
                continue;
            const QString missing = QemuBoot::Missing(mode.firmware);
            if (!missing.isEmpty())
                QSKIP(qPrintable(missing));
            QString transcript;
            QVERIFY2(QemuBoot::BootsTo(out, mode.firmware, QemuBoot::Medium::Cdrom, mode.marker,
                                       mode.timeoutMs, &transcript),
                     qPrintable(transcript));
        }
    }
};

QTEST_GUILESS_MAIN(TestBootPlan)
#include "tst_bootplan.moc"
