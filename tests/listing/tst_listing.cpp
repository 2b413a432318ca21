/*
 * Unit checks for the listing pipeline without running 7-Zip. They cover ListingParser on single
 * fixed-column lines, the backslash path helpers, and ItemTree insertion, lookup, removal, copying
 * and size. They also cover deferred freeing through ItemDisposal, and LineSplitter with
 * ImageListing on output cut into arbitrary parts. Listings are built with Line, FileLine and
 * DirLine, fed into a tree either directly by Feed or through a splitter as the runner reads them,
 * and compared as text with Dump.
 */
#include "runtime/items/ImageListing.h"
#include "runtime/items/Item.h"
#include "runtime/items/ItemDisposal.h"
#include "runtime/items/ItemPaths.h"
#include "runtime/items/ItemTree.h"
#include "runtime/items/ListingParser.h"
#include "runtime/tools/LineSplitter.h"

#include <QBuffer>

#include <thread>

#include <QTest>

// A listing line in 7-Zip's fixed columns.
static QString Line(const QString& time, const QString& attributes, const QString& size,
                    const QString& name)
{
    // The fields take 19, 5, 12 and 12 characters, with single blanks between them and two before
    // the name, so the name starts at column 53. The size fills both the size and compressed
    // columns. Fields longer than their width are not cut.
    QString line = time.leftJustified(19) + QLatin1Char(' ') + attributes.leftJustified(5) +
                   QLatin1Char(' ') + size.rightJustified(12) + QLatin1Char(' ') +
                   size.rightJustified(12) + QStringLiteral("  ");
    return line + name;
}

static QString FileLine(const QString& name, const QString& size = QStringLiteral("3"))
{
    // Every FileLine shares this time, which the expected rows below repeat.
    return Line(QStringLiteral("2024-05-01 10:20:30"), QStringLiteral("....."), size, name);
}

static QString DirLine(const QString& name)
{
    // Folder rows have an empty size.
    return Line(QStringLiteral("2024-05-01 10:20:30"), QStringLiteral("D...."), QString(), name);
}

// Runs lines through the parser into a tree the way the pages do.
static void Feed(ItemTree& tree, const QStringList& lines)
{
    // Inserts every entry line wherever the separators stand, unlike the pages, which take only
    // the lines between them.
    for (const QString& text : lines) {
        ListingParser::Line line = ListingParser::Parse(text);
        if (line.kind == ListingParser::Entry)
            tree.Insert(line.item);
    }
}

// The tree as text, one "path|dir|size|time" per Item, depth first, in order.
static void Dump(const Item& item, QStringList& out)
{
    for (const Item& child : item.children) {
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(child.path, child.isDir ? QStringLiteral("D") : QStringLiteral("F"),
                        child.size, child.time);
        Dump(child, out);
    }
}

static QStringList Dump(const ItemTree& tree)
{
    QStringList out;
    Dump(tree.root, out);
    return out;
}

class TestListing : public QObject
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("time");

        // Separators count as such with or without a line end; for them only the kind is checked.
        const QString sep = QStringLiteral(
            "------------------- ----- ------------ ------------  ------------------------");
        const QString t = QStringLiteral("2024-05-01 10:20:30");
        const int E = ListingParser::Entry;
        const int S = ListingParser::Separator;
        const int N = ListingParser::Nothing;

        QTest::newRow("separator") << sep << S << "" << true << ""
                                   << "";
        QTest::newRow("separator with line end") << sep + "\r\n"
                                                 << S << "" << true << ""
                                                 << "";
        // A rule that let such a name end the listing would misread it; an image's names are
        // outside input, so it is an entry like any other.
        QTest::newRow("19 dashes in a name") << FileLine("a-------------------b.txt") << E
                                             << "a-------------------b.txt" << false << "3" << t;
        // The name is 19 dashes, but the line still starts with the date column, so it stays an
        // entry.
        QTest::newRow("name of 19 dashes")
            << FileLine("-------------------") << E << "-------------------" << false << "3" << t;
        QTest::newRow("18 dashes in a name") << FileLine("a------------------b.txt") << E
                                             << "a------------------b.txt" << false << "3" << t;
        QTest::newRow("file") << FileLine("readme.txt", "1234") << E << "readme.txt" << false
                              << "1234" << t;
        QTest::newRow("folder") << DirLine("boot") << E << "boot" << true << "" << t;
        QTest::newRow("slash becomes path")
            << FileLine("boot/grub/grub.cfg") << E << "boot/grub/grub.cfg" << false << "3" << t;
        QTest::newRow("blanks in a name")
            << FileLine("my file .txt") << E << "my file .txt" << false << "3" << t;
        QTest::newRow("non-ASCII name") << FileLine(QStringLiteral("Übersicht ä ö.txt")) << E
                                        << QStringLiteral("Übersicht ä ö.txt") << false << "3" << t;
        QTest::newRow("name beginning with -") << FileLine("-r") << E << "-r" << false << "3" << t;
        // FileLine("") is exactly 53 characters, the name column's start, so nothing follows and
        // the line is no entry; one more character gives a one-letter name.
        QTest::newRow("53 characters: no name") << FileLine("").left(53) << N << "" << true << ""
                                                << "";
        QTest::newRow("54 characters: one-letter name")
            << FileLine("x") << E << "x" << false << "3" << t;
        QTest::newRow("line end removed") << FileLine("x") + "\r\n"
                                          << E << "x" << false << "3" << t;
        // A capital D in any of the five attribute places makes a folder; a lower-case d does not.
        QTest::newRow("upper-case D anywhere")
            << Line(t, "...D.", "", "d1") << E << "d1" << true << "" << t;
        QTest::newRow("lower-case d is no folder")
            << Line(t, "d....", "5", "f1") << E << "f1" << false << "5" << t;
        // With a blank date the time comes out empty, while the rest of the entry is still read.
        QTest::newRow("boot pseudo entry, empty date")
            << Line("", ".....", "2048", "[BOOT]/Boot-NoEmul.img") << E << "[BOOT]/Boot-NoEmul.img"
            << false << "2048"
            << "";
        QTest::newRow("short line") << QStringLiteral("Path = x.iso") << N << "" << true << ""
                                    << "";
        QTest::newRow("empty line") << QString() << N << "" << true << ""
                                    << "";
        QTest::newRow("large size") << FileLine("big.bin", "123456789012") << E << "big.bin"
                                    << false << "123456789012" << t;
    }

    void lines()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        const ListingParser::Line parsed = ListingParser::Parse(line);
        QCOMPARE(int(parsed.kind), kind);
        if (kind != ListingParser::Entry)
            return;
        QTEST(parsed.item.path, "path");
        QTEST(parsed.item.isDir, "isDir");
        QTEST(parsed.item.size, "size");
        QTEST(parsed.item.time, "time");
        // Parsed entries carry no source path and tag 0.
        QVERIFY(parsed.item.sourcePath.isEmpty());
        QCOMPARE(parsed.item.tag, 0);
    }

    void pathFunctions_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("replaced"); // with "new"
        // For "a\\b" the last part is "b" and the parent "a", and replacing the last part gives
        // "a\\new". A trailing separator leaves an empty last part, and a leading one an empty
        // parent.
        QTest::newRow("one part") << "a"
                                  << "a"
                                  << ""
                                  << "new";
        QTest::newRow("two parts") << "a\\b"
                                   << "b"
                                   << "a"
                                   << "a\\new";
        QTest::newRow("three parts") << "a\\b\\c"
                                     << "c"
                                     << "a\\b"
                                     << "a\\b\\new";
        QTest::newRow("ends in separator") << "a\\"
                                           << ""
                                           << "a"
                                           << "a\\new";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "new";
        QTest::newRow("leading separator") << "\\x"
                                           << "x"
                                           << ""
                                           << "\\new";
    }

    void pathFunctions()
    {
        QFETCH(QString, path);
        QTEST(LastComponent(path), "last");
        QTEST(ParentPath(path), "parent");
        ReplaceLastComponent(path, QStringLiteral("new"));
        QTEST(path, "replaced");
    }

    void usablePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("usable");
        QTest::newRow("name") << "a.txt" << true;
        QTest::newRow("nested") << "boot\\grub\\x" << true;
        QTest::newRow("dash") << "-r" << true;
        QTest::newRow("dots inside") << "a..b" << true;
        // Rejected are empty paths, "." or ".." as any part, a leading separator, and an empty
        // part from two separators in a row or one at the end.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("dot dot inside") << "a\\..\\b" << false;
        QTest::newRow("absolute") << "\\etc\\passwd" << false;
        QTest::newRow("empty part") << "a\\\\b" << false;
        QTest::newRow("trailing separator") << "a\\" << false;
    }

    void usablePaths()
    {
        QFETCH(QString, path);
        QTEST(IsUsableItemPath(path), "usable");
    }

    void insertKeepsOrderAndRefusesDuplicates()
    {
        ItemTree tree;
        // A fresh tree has a null rootName and a null spare; Clear() makes spare non-null.
        QVERIFY(tree.rootName.isNull());
        QVERIFY(tree.spare.isNull());
        tree.Clear();
        QVERIFY(!tree.spare.isNull());
        Item a;
        a.path = QStringLiteral("zeta");
        a.isDir = false;
        // zeta goes in first and stays first in the dump, so children keep insertion order, not
        // name order.
        QVERIFY(tree.Insert(a));
        Item b;
        b.path = QStringLiteral("alpha");
        // A default Item dumps as a folder with empty size and time.
        QVERIFY(tree.Insert(b));
        Item again;
        again.path = QStringLiteral("zeta");
        again.size = QStringLiteral("99");
        // A second "zeta" is refused and the first one's empty size stays; an empty path is
        // refused as well.
        QVERIFY(!tree.Insert(again));
        Item empty;
        QVERIFY(!tree.Insert(empty));
        QCOMPARE(Dump(tree), QStringList({"zeta|F||", "alpha|D||"}));
    }

    void insertNormalisesSlashes()
    {
        ItemTree tree;
        Item item;
        item.path = QStringLiteral("a/b/c.txt");
        item.isDir = false;
        // Insert rewrites the caller's item, turning its slashes into backslashes, and makes the
        // missing folder a\\b.
        QVERIFY(tree.Insert(item));
        QCOMPARE(item.path, QStringLiteral("a\\b\\c.txt"));
        QVERIFY(tree.Find(QStringLiteral("a\\b\\c.txt")));
        QVERIFY(tree.Find(QStringLiteral("a\\b"))->isDir);
    }

    // The same tree whether folders come before their contents or after.
    void fileBeforeItsFolders()
    {
        const QString sep = QStringLiteral("------------------- -----");
        ItemTree inOrder;
        Feed(inOrder,
             {sep, DirLine("boot"), DirLine("boot/grub"), FileLine("boot/grub/x.cfg"), sep});
        ItemTree late;
        Feed(late, {sep, FileLine("boot/grub/x.cfg"), DirLine("boot/grub"), DirLine("boot"), sep});
        const QString t = QStringLiteral("2024-05-01 10:20:30");
        QCOMPARE(Dump(inOrder),
                 QStringList({"boot|D||" + t, "boot\\grub|D||" + t, "boot\\grub\\x.cfg|F|3|" + t}));
        // Folders made for a file keep empty size and time; their late lines change nothing.
        QCOMPARE(Dump(late),
                 QStringList({"boot|D||", "boot\\grub|D||", "boot\\grub\\x.cfg|F|3|" + t}));
    }

    void findWalk()
    {
        ItemTree tree;
        Item odd;
        odd.path = QStringLiteral("a\\b");
        // Appended straight to the root: a top-level Item whose path has a separator.
        tree.root.children.Append(odd);
        // Find returns the address of that exact top-level Item for its full path. It returns
        // nothing for an empty path, for "a", or for a path below "a\\b".
        QCOMPARE(tree.Find(QStringLiteral("a\\b")), &*tree.root.children.begin());
        QVERIFY(!tree.Find(QString()));
        QVERIFY(!tree.Find(QStringLiteral("a")));
        QVERIFY(!tree.Find(QStringLiteral("a\\b\\c")));
    }

    void removeAndAddressesStay()
    {
        ItemTree tree;
        Feed(tree, {QStringLiteral("-------------------"), FileLine("d/one"), FileLine("d/two"),
                    FileLine("d/three"), FileLine("top")});
        // Pointers taken before the removal and insertion below must still point at the same Items
        // afterwards.
        Item* two = tree.Find(QStringLiteral("d\\two"));
        Item* three = tree.Find(QStringLiteral("d\\three"));
        QVERIFY(two && three);
        tree.Remove(QStringLiteral("d\\one"));
        // Removing a path that is not there changes nothing.
        tree.Remove(QStringLiteral("nothing"));
        Item more;
        more.path = QStringLiteral("d/four");
        QVERIFY(tree.Insert(more));
        QCOMPARE(tree.Find(QStringLiteral("d\\two")), two);
        QCOMPARE(tree.Find(QStringLiteral("d\\three")), three);
        QVERIFY(!tree.Find(QStringLiteral("d\\one")));
        // Removing a folder takes its contents with it, leaving only "top".
        tree.Remove(QStringLiteral("d"));
        QVERIFY(!tree.Find(QStringLiteral("d\\two")));
        QCOMPARE(Dump(tree), QStringList({"top|F|3|2024-05-01 10:20:30"}));
    }

    void copyIsDeepAndIndexed()
    {
        ItemTree tree;
        Feed(tree, {FileLine("a/b/c")});
        // The copy owns its children: clearing the tree leaves it whole, and Find works on the
        // copy's children as it does on the tree's.
        Item copy = *tree.Find(QStringLiteral("a"));
        tree.Clear();
        QCOMPARE(copy.children.size(), 1);
        const Item* b = copy.children.Find(QStringLiteral("a\\b"));
        QVERIFY(b);
        QVERIFY(b->children.Find(QStringLiteral("a\\b\\c")));
        QVERIFY(!tree.Find(QStringLiteral("a")));
        QCOMPARE(tree.root.children.size(), 0);
    }

    // A cleared or destroyed tree is empty and usable at once; its entries
    // are freed in slices while events run.
    void entriesFreedLater()
    {
        QStringList lines{QStringLiteral("-------------------")};
        // 20000 files over folders d0 to d6.
        for (int i = 0; i < 20000; ++i)
            lines << FileLine(QStringLiteral("d%1/f%2").arg(i % 7).arg(i));
        ItemTree tree;
        Feed(tree, lines);
        tree.rootName = QStringLiteral("a.iso");
        // Clear() empties the tree and its rootName at once, and the same tree takes new entries
        // straight after.
        tree.Clear();
        QVERIFY(tree.root.children.isEmpty());
        QVERIFY(tree.rootName.isEmpty());
        QVERIFY(!tree.Find(QStringLiteral("d1\\f1")));
        Feed(tree, {FileLine("d1/f1")});
        QCOMPARE(Dump(tree), QStringList({"d1|D||", "d1\\f1|F|3|2024-05-01 10:20:30"}));
        {
            ItemTree gone;
            Feed(gone, lines);
        }
        // The tree destroyed in the inner block leaves work pending, and running events drains it
        // to zero.
        QVERIFY(ItemDisposal::Pending() > 0);
        QTRY_COMPARE(ItemDisposal::Pending(), 0);
        // Off the application's thread nothing waits.
        std::thread([&lines]() {
            // Built and destroyed on another thread; afterwards nothing is pending.
            ItemTree elsewhere;
            Feed(elsewhere, lines);
        }).join();
        QCOMPARE(ItemDisposal::Pending(), 0);
        tree.Clear();
        // Clearing the small two-entry tree leaves Pending() at 1; Flush() drains it without
        // running events.
        QCOMPARE(ItemDisposal::Pending(), 1);
        ItemDisposal::Flush();
        QCOMPARE(ItemDisposal::Pending(), 0);
    }

    void totalSize()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("f")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
        file.close();
        ItemTree tree;
        Item onDisk;
        onDisk.path = QStringLiteral("x/f");
        onDisk.isDir = false;
        onDisk.sourcePath = file.fileName();
        Item gone = onDisk;
        gone.path = QStringLiteral("g");
        gone.sourcePath = dir.filePath(QStringLiteral("missing"));
        Item listed;
        listed.path = QStringLiteral("l");
        listed.isDir = false;
        listed.size = QStringLiteral("500");
        tree.Insert(onDisk);
        tree.Insert(gone);
        tree.Insert(listed);
        // Only the file on disk counts. The missing source adds nothing, and the listed size of
        // 500 on an Item without a source path is not added either.
        QCOMPARE(tree.TotalSize(), qint64(1000));
    }

    // What the runner makes of a listing that reaches it in the given parts
    // (each part read as it comes), parsed into a tree.
    static QStringList ListThroughReads(const QByteArray& output, const QList<qsizetype>& cuts)
    {
        LineSplitter splitter;
        QStringList lines;
        qsizetype from = 0;
        QList<qsizetype> ends = cuts;
        ends << output.size();
        for (qsizetype end : ends) {
            // Each part is read through its own QBuffer, so the splitter must carry an unfinished
            // line from one part to the next; Finish() gives whatever line is left at the end.
            QByteArray part = output.mid(from, end - from);
            from = end;
            QBuffer device(&part);
            device.open(QIODevice::ReadOnly);
            lines += splitter.ReadPieces(device);
        }
        lines += splitter.Finish();
        ItemTree tree;
        bool listing = false;
        for (const QString& line : lines) {
            ListingParser::Line parsed = ListingParser::Parse(line);
            // Lines count only between a pair of separators, so the header and the summary line
            // after the second separator are ignored.
            if (parsed.kind == ListingParser::Separator)
                listing = !listing;
            else if (listing && parsed.kind == ListingParser::Entry)
                tree.Insert(parsed.item);
        }
        return Dump(tree);
    }

    static QByteArray SmallListing()
    {
        const QString sep = QStringLiteral(
            "------------------- ----- ------------ ------------  ------------------------");
        QStringList lines{
            QStringLiteral("Path = /tmp/x.iso"),
            QStringLiteral("Type = Iso"),
            QString(),
            QStringLiteral("   Date      Time    Attr         Size   Compressed  Name"),
            sep,
            FileLine("boot.catalog", "2048"),
            DirLine("isolinux"),
            FileLine("isolinux/isolinux.bin", "24576"),
            FileLine("my file.txt"),
            Line("", ".....", "2048", "[BOOT]/Boot-NoEmul.img"),
            sep,
            QStringLiteral("2024-05-01 10:20:30   26624   26624  3 files, 1 folders")};
        // Five entries between the separators, with header lines before them and a summary after.
        return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    }

    // One cut at every position of a listing: each entry still arrives whole,
    // also when the cut leaves a piece of only the line end or only blanks.
    void listingCutAnywhere()
    {
        const QByteArray output = SmallListing();
        const QStringList whole = ListThroughReads(output, {});
        QCOMPARE(whole.size(), 6); // with the "[BOOT]" folder made for the boot entry
        QVERIFY(whole.contains(QStringLiteral("[BOOT]\\Boot-NoEmul.img|F|2048|")));
        // Every single cut, from after the first byte to before the last, must give the same six
        // rows as the uncut listing.
        for (qsizetype cut = 1; cut < output.size(); ++cut)
            QVERIFY2(ListThroughReads(output, {cut}) == whole, qPrintable(QString::number(cut)));
    }

    void listingInPipeSizedParts_data()
    {
        QTest::addColumn<int>("part");
        QTest::newRow("97 bytes") << 97;
        QTest::newRow("1000 bytes") << 1000;
        QTest::newRow("4096 bytes") << 4096;
        QTest::newRow("65536 bytes") << 65536;
    }

    void listingInPipeSizedParts()
    {
        QFETCH(int, part);
        QStringList lines{QStringLiteral("-------------------")};
        for (int i = 0; i < 3000; ++i)
            lines << FileLine(QStringLiteral("dir/name %1.bin").arg(i));
        lines << QStringLiteral("-------------------");
        const QByteArray output = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        QList<qsizetype> cuts;
        // Cuts at every multiple of part, such as 97, 194, 291 and on for the 97-byte case.
        for (qsizetype at = part; at < output.size(); at += part)
            cuts << at;
        const QStringList tree = ListThroughReads(output, cuts);
        // 3000 files plus the folder "dir" they share.
        QCOMPARE(tree.size(), 3001);
        QCOMPARE(tree, ListThroughReads(output, {}));
    }

    // The runner cuts lines at "\r": a name holding one arrives in pieces,
    // and the listing puts it together again; the rows after it stay.
    void carriageReturnsInNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("listed");
        // The slash turns into a backslash while the carriage return stays in the name.
        QTest::newRow("one") << QStringLiteral("d/a\rb.txt") << QStringLiteral("d\\a\rb.txt");
        // Two in a row: kept, and the rows after it stay.
        QTest::newRow("two") << QStringLiteral("d/a\r\rb.txt") << QStringLiteral("d\\a\r\rb.txt");
        // A trailing one is a line end to the runner.
        QTest::newRow("at the end") << QStringLiteral("d/ab.txt\r") << QStringLiteral("d\\ab.txt");
        QTest::newRow("rest looks like a line start")
            << QStringLiteral("d/x\r2024-05-01 10:20:30 ..... y")
            << QStringLiteral("d\\x\r2024-05-01 10:20:30 ..... y");
    }

    void carriageReturnsInNames()
    {
        QFETCH(QString, name);
        const QString sep =
            QStringLiteral("------------------- ----- ------------ ------------  ----");
        const QStringList lines{
            sep, DirLine("d"), FileLine(name), FileLine("d/yy.txt"), FileLine("d/zz.txt"), sep};
        ItemTree tree;
        ImageListing listing(tree);
        bool complete = false;
        LineSplitter splitter; // fed line by line, as the runner reads
        for (const QString& line : lines) {
            // Each line goes to the splitter with its own "\n". Pieces split at a "\r" reach
            // TakeLine separately, and complete becomes true once any call reports the listing
            // finished.
            for (const QString& piece : splitter.Feed((line + QLatin1Char('\n')).toUtf8()))
                complete |= listing.TakeLine(piece);
        }
        QVERIFY(complete);
        QStringList names;
        for (const Item& child : tree.Find(QStringLiteral("d"))->children)
            names << child.path;
        QFETCH(QString, listed);
        QCOMPARE(names, QStringList({listed, "d\\yy.txt", "d\\zz.txt"}));
        // A name put together again is not counted as listed twice.
        QVERIFY(listing.Duplicates().isEmpty());
    }

    // A path listed twice is remembered; a folder listed after its contents is not.
    void pathsListedTwice()
    {
        const QString sep = QStringLiteral("-------------------");
        ItemTree tree;
        ImageListing listing(tree);
        for (const QString& line : {sep, FileLine("d/same.txt"), DirLine("d"),
                                    FileLine("d/same.txt"), FileLine("e"), DirLine("e"), sep})
            listing.TakeLine(line);
        // d\\same.txt appears twice, and "e" comes as a file and then as a folder, so both are
        // remembered; "d" listed after its contents is not.
        QCOMPARE(listing.Duplicates(), QSet<QString>({"d\\same.txt", "e"}));
    }

    // 50,000 files in one folder (its time is measured in bench/).
    void manySiblings()
    {
        QStringList lines;
        lines << QStringLiteral("-------------------");
        lines << DirLine("big");
        // Names are padded to six digits, so i = 49999 gives file049999.dat.
        for (int i = 0; i < 50000; ++i)
            lines << FileLine(QStringLiteral("big/file%1.dat").arg(i, 6, 10, QLatin1Char('0')));
        ItemTree tree;
        Feed(tree, lines);
        // All 50000 siblings land in the one folder, and the last is found by its full path.
        QCOMPARE(tree.Find(QStringLiteral("big"))->children.size(), 50000);
        QCOMPARE(tree.Find(QStringLiteral("big\\file049999.dat"))->path,
                 QStringLiteral("big\\file049999.dat"));
    }
};

QTEST_GUILESS_MAIN(TestListing)
#include "tst_listing.moc"
