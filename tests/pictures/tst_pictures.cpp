// The picture bundle: every name the program asks for, at the sizes its layouts rely on.
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

namespace {

// A set of state images (suffixes in the order normal, hover, pressed, disabled), a strip or a
// single picture (one empty suffix). An invalid size leaves the size to the picture.
struct Set
{
    // File name stem under ":/nwu/"; each full name is base plus one suffix, and its sharp twin
    // adds "@2x".
    QString base;
    // One entry per state or frame; every picture named here must exist and share one size.
    QStringList suffixes;
    // Size every picture of the set must have; an invalid size such as {} means only that the
    // pictures agree with one another.
    QSize size;
};

// A single empty suffix, so the name is the base alone, as in "main".
const QStringList Single{QString()};
const QStringList Three{"1", "2", "3"};
// Gives names such as "close_small_1", distinct from the "OK1" of the plain Three list.
const QStringList ThreeUnderscore{"_1", "_2", "_3"};
// Four states, named "Stop1" to "Stop4".
const QStringList Four{"1", "2", "3", "4"};

// Built once on first call and shared by every data function and by bundleHoldsNothingElse, so it
// is the whole inventory: a picture added to the bundle needs a row here or the inventory check
// fails.
const QList<Set>& sets()
{
    static const QList<Set> all = {
        {"main", Single, {860, 580}},
        {"page1", Single, {664, 472}},
        {"page2", Single, {664, 472}},
        {"page3", Single, {664, 472}},
        {"page4", Single, {854, 470}},
        {"page5", Single, {664, 472}},
        {"commdialogbg", Single, {420, 188}},
        {"about_us", Single, {420, 188}},
        {"burn-fails", Single, {420, 188}},
        {"insert_usb", Single, {420, 188}},
        {"insufficient_space", Single, {420, 188}},
        {"format_usb", Single, {420, 188}},
        {"select_files_extract", Single, {420, 188}},
        {"leave_edit", Single, {420, 188}},
        {"leave_create", Single, {420, 188}},
        {"close", Single, {3 * 28, 25}},
        {"minimize", Single, {3 * 28, 25}},
        {"menu", Single, {3 * 28, 25}},
        {"Home", Single, {4 * 75, 68}},
        {"Help", Single, {4 * 75, 68}},
        {"mburn", Three, {428, 220}},
        {"Extract", Three, {206, 220}},
        {"Create", Three, {208, 219}},
        {"Edit", Three, {210, 219}},
        {"Copy-Disc", Three, {206, 219}},
        {"chipdisc", Three, {}},
        {"chipusb", Three, {}},
        {"sideburn", Three, {175, 30}},
        {"sideextract", Three, {175, 30}},
        {"sidecreate", Three, {175, 30}},
        {"sideedit", Three, {175, 30}},
        {"sidecopy", Three, {175, 30}},
        {"close_small", ThreeUnderscore, {28, 25}},
        {"OK", Three, {90, 21}},
        {"OK", ThreeUnderscore, {92, 22}},
        {"NO", ThreeUnderscore, {92, 22}},
        {"Open-Folder", Three, {90, 21}},
        {"Cancel", Three, {90, 21}},
        {"Replace-All", Three, {100, 21}},
        {"Skip-Existing", Three, {100, 21}},
        {"Extract-One-Of-Each", Three, {110, 21}},
        {"Extract-The-Rest", Three, {120, 21}},
        {"Stop", Four, {73, 20}},
        {"zoom", Single, {15, 14}},
        {"logo", Single, {64, 64}},
        {"loadiso", Three, {}},
        {"Back", Three, {}},
        {"backwhite", Three, {}},
        {"btnextract", Three, {}},
        {"Create-IOS", Three, {}},
        {"save", Three, {}},
        {"start", Three, {}},
        {"burn", Three, {}},
        {"addfile", Three, {}},
        {"adddir", Three, {}},
        {"Remove", Three, {}},
        {"Add", Three, {}},
        {"Export", Three, {}},
        {"Rename", Three, {}},
        {"Delete", Three, {}},
        {"New", Three, {}},
        {"Broswe", Three, {}},
        {"checksum", Three, {}},
        {"checksumiso", Three, {}},
        {"refresh", Three, {}},
        {"filedialog", Three, {}},
        {"rchecked", Single, {}},
        {"runchecked", Single, {}},
    };
    return all;
}

QSize sizeOf(const QString& name)
{
    // The name carries no extension, so resources are looked up exactly as the program names them.
    return QImage(":/nwu/" + name).size();
}

} // namespace

// Qt Test runs each slot as a test; each "_data" slot fills the rows that its matching slot reads
// with QFETCH.
class tst_Pictures : public QObject
{
    Q_OBJECT

private slots:
    void setLoadsAtOneSize_data();
    void setLoadsAtOneSize();
    void bundleHoldsNothingElse();
    void sharpTwinAtTwiceTheSize_data();
    void sharpTwinAtTwiceTheSize();
    void familySharesOneSize_data();
    void familySharesOneSize();
    void fitsBesideItsNeighbours_data();
    void fitsBesideItsNeighbours();
    void applicationIcon();
};

// One row per set, tagged with its first name, so the two "OK" sets get the distinct tags "OK1"
// and "OK_1".
void tst_Pictures::setLoadsAtOneSize_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QSize>("size");
    for (const Set& set : sets()) {
        QStringList names;
        for (const QString& suffix : set.suffixes)
            names << set.base + suffix;
        QTest::newRow(qPrintable(names.first())) << names << set.size;
    }
}

void tst_Pictures::setLoadsAtOneSize()
{
    QFETCH(QStringList, names);
    QFETCH(QSize, size);
    // The first state sets the size the other states must match, even when the set gives no
    // expected size.
    const QSize first = sizeOf(names.first());
    for (const QString& name : names) {
        const QImage image(":/nwu/" + name);
        // Naming the picture in the message tells which state of the set failed to load.
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.size(), first);
    }
    // Checked last, so a set whose states disagree reports that before any mismatch with the
    // layout size.
    if (size.isValid())
        QCOMPARE(first, size);
}

// Lists every state name and its "@2x" twin and requires the resource directory to hold exactly
// those files, no more and no fewer.
void tst_Pictures::bundleHoldsNothingElse()
{
    QStringList expected;
    for (const Set& set : sets())
        for (const QString& suffix : set.suffixes)
            expected << set.base + suffix << set.base + suffix + QStringLiteral("@2x");
    QStringList actual = QDir(":/nwu").entryList(QDir::Files);
    // entryList order need not match the list order, so both sides are sorted before comparing.
    expected.sort();
    actual.sort();
    QCOMPARE(actual, expected);
}

// One row per state name, so every state of a set gets its own twin check.
void tst_Pictures::sharpTwinAtTwiceTheSize_data()
{
    QTest::addColumn<QString>("name");
    for (const Set& set : sets())
        for (const QString& suffix : set.suffixes)
            QTest::newRow(qPrintable(set.base + suffix)) << set.base + suffix;
}

void tst_Pictures::sharpTwinAtTwiceTheSize()
{
    // Screens scaled above 100% paint "name@2x": the same picture drawn at twice the
    // pixels, so its text and edges stay sharp, with the same shape.
    QFETCH(QString, name);
    const QImage plain(":/nwu/" + name);
    const QImage sharp(":/nwu/" + name + QStringLiteral("@2x"));
    QVERIFY(!plain.isNull());
    QVERIFY(!sharp.isNull());
    QCOMPARE(sharp.size(), plain.size() * 2);
    // The outline (what is painted at all) agrees pixel for pixel: a 2x2 block of the
    // sharp picture is empty exactly where the plain pixel is, give or take the soft
    // edges of antialiasing.
    int disagreements = 0;
    int painted = 0;
    // Walks the plain picture; each pixel (x, y) covers the 2x2 block from (2x, 2y) in the sharp
    // one.
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const int a = qAlpha(plain.pixel(x, y));
            int b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    b += qAlpha(sharp.pixel(2 * x + dx, 2 * y + dy));
            // Averages the four alphas back to the 0-255 range of the plain pixel.
            b /= 4;
            painted += a > 0;
            // Only clear contradictions count, one side above 200 and the other below 56; middle
            // values are treated as antialiased edges and ignored.
            disagreements += (a > 200 && b < 56) || (a < 56 && b > 200);
        }
    }
    // Allows 2% of the painted pixels, but at least 4: a 28x25 picture with all 700 pixels painted
    // may differ in 14.
    QVERIFY2(disagreements <= qMax(4, painted / 50),
             qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(disagreements).arg(painted)));
}

// Each row lists pictures that sit in the same spot or row and must therefore be equal in size.
void tst_Pictures::familySharesOneSize_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("page actions") << QStringList{
        "Back1", "backwhite1", "btnextract1", "Create-IOS1", "save1", "start1", "burn1"};
    QTest::newRow("radio indicators") << QStringList{"rchecked", "runchecked"};
    QTest::newRow("create page tools") << QStringList{"addfile1", "adddir1", "Remove1"};
}

void tst_Pictures::familySharesOneSize()
{
    QFETCH(QStringList, names);
    // Every name is compared with the first, so one odd member fails on its own name.
    for (const QString& name : names)
        QCOMPARE(sizeOf(name), sizeOf(names.first()));
}

void tst_Pictures::fitsBesideItsNeighbours_data()
{
    // Each room starts at the button's place on its page and ends where the next widget or the
    // page edge begins.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("room");
    // Keeps each row to one line: tag, picture name and the room as a rectangle.
    const auto row = [](const char* tag, const char* name, QRect room) {
        QTest::newRow(tag) << QString::fromLatin1(name) << room;
    };
    // Room width is the next edge minus the start, 664 - 567 = 97, and height 54 - 17 = 37, so a
    // picture up to 97x37 fits.
    row("extract page: load", "loadiso1", QRect(567, 17, 664 - 567, 54 - 17));
    row("extract page: extract", "btnextract1", QRect(546, 417, 664 - 546, 472 - 417));
    row("create page: add file", "addfile1", QRect(15, 419, 120 - 15, 472 - 419));
    row("create page: add folder", "adddir1", QRect(120, 419, 220 - 120, 472 - 419));
    row("create page: remove", "Remove1", QRect(220, 419, 435 - 220, 472 - 419));
    row("create page: back", "Back1", QRect(435, 417, 546 - 435, 472 - 417));
    row("create page: create", "Create-IOS1", QRect(546, 417, 664 - 546, 472 - 417));
    row("edit page: load", "loadiso1", QRect(11, 16, 226 - 11, 58 - 16));
    row("edit page: add", "Add1", QRect(226, 24, 303 - 226, 58 - 24));
    row("edit page: export", "Export1", QRect(303, 24, 399 - 303, 58 - 24));
    row("edit page: rename", "Rename1", QRect(399, 24, 509 - 399, 58 - 24));
    row("edit page: delete", "Delete1", QRect(509, 24, 609 - 509, 58 - 24));
    row("edit page: new", "New1", QRect(609, 24, 711 - 609, 58 - 24));
    row("edit page: save", "save1", QRect(741, 416, 854 - 741, 470 - 416));
    row("burn page: browse", "Broswe1", QRect(462, 26, 558 - 462, 83 - 26));
    row("burn page: checksum", "checksum1", QRect(558, 26, 664 - 558, 83 - 26));
    row("burn page: back", "backwhite1", QRect(145, 405, 279 - 145, 472 - 405));
    row("burn page: burn", "burn1", QRect(279, 405, 664 - 279, 472 - 405));
    row("copy page: eject", "refresh1", QRect(508, 147, 664 - 508, 270 - 147));
    row("copy page: browse", "filedialog1", QRect(508, 334, 664 - 508, 417 - 334));
    row("copy page: start", "start1", QRect(546, 417, 664 - 546, 472 - 417));
}

void tst_Pictures::fitsBesideItsNeighbours()
{
    QFETCH(QString, name);
    QFETCH(QRect, room);
    const QSize size = sizeOf(name);
    // The picture is placed at the room's top-left corner; QRect::contains then fails if it runs
    // past the right or bottom edge by even one pixel.
    QVERIFY2(room.contains(QRect(room.topLeft(), size)),
             qPrintable(QStringLiteral("%1x%2 does not fit %3x%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(room.width())
                            .arg(room.height())));
}

void tst_Pictures::applicationIcon()
{
    // The program names its icon without a slash after the colon.
    QCOMPARE(QPixmap(":nwu/logo").size(), QSize(64, 64));
    // The icon is built from the same resource name and must hand back a 64x64 pixmap when asked
    // for that size.
    const QIcon icon(":nwu/logo");
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.pixmap(QSize(64, 64)).size(), QSize(64, 64));
}

QTEST_MAIN(tst_Pictures)
#include "tst_pictures.moc"
