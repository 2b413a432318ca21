/*
 * Checks three helpers. Util::FileType gives a type text from a name's extension, ignoring case
 * and any folder part. Util::FileIcon gives one shared icon for each extension, including for
 * names with none. BeginWaitCursor and EndWaitCursor nest as pairs.
 */
#include "widgets/FileIcons.h"
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QTest>

class TestFileIcons final : public QObject
{
    Q_OBJECT
private slots:
    void fileType_data();
    void fileType();
    void fileIcon_data();
    void fileIcon();
    void waitCursorPairsNest();
};

// An unknown extension gives the extension in upper case followed by " File". A name with no
// extension, or only a leading dot, gives an empty type. Backslash paths are also accepted.
void TestFileIcons::fileType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("pdf") << "manual.pdf"
                         << "PDF document";
    QTest::newRow("path, upper case") << "/media/disc/MANUAL.PDF"
                                      << "PDF document";
    QTest::newRow("image path") << "docs\\readme.txt"
                                << "plain text document";
    QTest::newRow("unknown extension") << "data.qqzz"
                                       << "QQZZ File";
    QTest::newRow("no extension") << "README"
                                  << "";
    QTest::newRow("leading dot only") << ".profile"
                                      << "";
}

void TestFileIcons::fileType()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(Util::FileType(name), type);
    // The second call must give the same text as the first.
    QCOMPARE(Util::FileType(name), type);
}

void TestFileIcons::fileIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sameExtension");
    QTest::newRow("known") << "a.iso"
                           << "/other/folder/b.iso";
    QTest::newRow("unknown") << "a.qqzz"
                             << "b.qqzz";
    QTest::newRow("none") << "Makefile"
                          << "README";
}

void TestFileIcons::fileIcon()
{
    QFETCH(QString, name);
    QFETCH(QString, sameExtension);
    const QIcon icon = Util::FileIcon(name);
    QVERIFY(!icon.isNull());
    // Equal cache keys show that names with the same extension get the same icon, whatever their
    // folder.
    QCOMPARE(Util::FileIcon(sameExtension).cacheKey(), icon.cacheKey());
}

// Two Begin calls need two End calls before the override cursor is gone. An End with no wait
// cursor set changes nothing.
void TestFileIcons::waitCursorPairsNest()
{
    QVERIFY(!QApplication::overrideCursor());
    Util::EndWaitCursor();
    QVERIFY(!QApplication::overrideCursor());

    Util::BeginWaitCursor();
    Util::BeginWaitCursor();
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Util::EndWaitCursor();
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Util::EndWaitCursor();
    QVERIFY(!QApplication::overrideCursor());
    Util::EndWaitCursor();
    QVERIFY(!QApplication::overrideCursor());
}

QTEST_MAIN(TestFileIcons)
#include "tst_fileicons.moc"
