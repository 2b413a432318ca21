/*
 * Tests the custom widgets NoFocusDelegate, CMyTreeWidget, SCheckBoxHeaderView, CLineEdit and
 * CMyComboBox by sending QTest mouse and key events to shown windows. Results are read from
 * emitted signals, selection state and grabbed pixels. PaintItem renders one item to an image, so
 * two delegates or two states can be compared pixel for pixel. Picture writes single-colour PNGs
 * into a temporary directory, so the colour found on screen tells which icon the field drew.
 * ShowActive is called first by the key and focus tests, because they need an active window.
 */
#include "widgets/CLineEdit.h"
#include "widgets/CMyComboBox.h"
#include "widgets/CMyTreeWidget.h"
#include "widgets/NoFocusDelegate.h"
#include "widgets/SCheckBoxHeaderView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Paints one "disc.iso" item into a 160x24 white image using the application palette and font. Two
// calls therefore differ only in delegate and state flags.
QImage PaintItem(const QStyledItemDelegate& delegate, QStyle::State state)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("disc.iso"));
    QImage image(160, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | state;
    option.palette = QApplication::palette();
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    return image;
}

} // namespace

class TestWidgetKit : public QObject
{
    Q_OBJECT

private:
    // Holds the PNG files made by Picture. QTemporaryDir removes them when the test object is
    // destroyed.
    QTemporaryDir m_dir;

    // Writes a 15x14 image filled with one colour and returns its path, so a pixel read from the
    // widget shows which file was drawn.
    QString Picture(const QString& name, const QColor& colour)
    {
        QImage image(15, 14, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = m_dir.filePath(name + QStringLiteral(".png"));
        image.save(path);
        return path;
    }

    // Shows the widget and waits for its window to become active, because key events and focus
    // changes need keyboard focus.
    static void ShowActive(QWidget* widget)
    {
        widget->show();
        QApplication::setActiveWindow(widget->window());
        QVERIFY(QTest::qWaitForWindowActive(widget->window()));
    }

private slots:
    void noFocusDelegateDropsTheFocusFrame()
    {
        const QStyledItemDelegate plain;
        const NoFocusDelegate delegate;
        const QImage unfocused = PaintItem(plain, QStyle::State_Selected);
        // Guard: the style in use does draw a focus frame, so the test can see one missing.
        QVERIFY(PaintItem(plain, QStyle::State_Selected | QStyle::State_HasFocus) != unfocused);
        // With focus set, the delegate paints exactly what the plain delegate paints without
        // focus. This shows it removes only the focus frame and keeps the selected look.
        QCOMPARE(PaintItem(delegate, QStyle::State_Selected | QStyle::State_HasFocus), unfocused);
    }

    void treeClearsSelectionOnEmptySpace_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("single selection") << int(QAbstractItemView::SingleSelection);
        QTest::newRow("extended selection") << int(QAbstractItemView::ExtendedSelection);
        QTest::newRow("multi selection") << int(QAbstractItemView::MultiSelection);
        QTest::newRow("contiguous selection") << int(QAbstractItemView::ContiguousSelection);
    }

    // Selects the second item, then clicks below the last row. The tree must end with nothing
    // selected in every mode from the data table, including MultiSelection.
    void treeClearsSelectionOnEmptySpace()
    {
        QFETCH(int, mode);
        CMyTreeWidget tree;
        tree.setSelectionMode(QAbstractItemView::SelectionMode(mode));
        tree.resize(300, 300);
        for (const char* name : {"boot", "efi", "readme.txt"})
            tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QLatin1String(name)}));
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));

        QTreeWidgetItem* second = tree.topLevelItem(1);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree.visualItemRect(second).center());
        QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem*>{second});

        // A point 40 pixels below the third row is still inside the 300-pixel viewport but on no
        // item.
        const QRect last = tree.visualItemRect(tree.topLevelItem(2));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(last.center().x(), last.bottom() + 40));
        QVERIFY(tree.selectedItems().isEmpty());
    }

    // Column 0 is the check column. Three clicks there give states true, false, true, and each
    // click emits checkStausChange once with the new state.
    void headerCheckBoxTogglesOnlyOnItsColumn()
    {
        QTableWidget table(2, 3);
        auto* header = new SCheckBoxHeaderView(0, Qt::Horizontal, &table);
        header->setSectionsClickable(true);
        table.setHorizontalHeader(header);
        table.resize(400, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QSignalSpy changes(header, &SCheckBoxHeaderView::checkStausChange);
        QSignalSpy pressed(header, &QHeaderView::sectionPressed);
        const auto sectionCentre = [header](int section) {
            return QPoint(header->sectionViewportPosition(section) +
                              header->sectionSize(section) / 2,
                          header->height() / 2);
        };

        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, sectionCentre(0));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, sectionCentre(0));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, sectionCentre(0));
        QCOMPARE(changes.count(), 3);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
        QCOMPARE(changes.at(2).at(0).toBool(), true);
        QVERIFY(header->IsChecked());
        // The check column's presses never reach the header's own handling.
        QCOMPARE(pressed.count(), 0);

        // A click on column 2 leaves the check state and the signal count unchanged, but it does
        // emit sectionPressed with index 2.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, sectionCentre(2));
        QCOMPARE(changes.count(), 3);
        QVERIFY(header->IsChecked());
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toInt(), 2);
    }

    void headerBorderResizesWithoutTicking_data()
    {
        // Offsets from the check column's right border, where the resize handle is.
        QTest::addColumn<int>("offset");
        QTest::newRow("just left of the border") << -2;
        QTest::newRow("on the border") << 0;
        QTest::newRow("just right of the border") << 1;
    }

    // For each offset the grab point must count as the resize handle. The test presses there,
    // moves 40 pixels right and releases.
    void headerBorderResizesWithoutTicking()
    {
        QFETCH(int, offset);
        QTableWidget table(2, 3);
        auto* header = new SCheckBoxHeaderView(0, Qt::Horizontal, &table);
        table.setHorizontalHeader(header);
        header->setSectionResizeMode(QHeaderView::Interactive);
        table.setColumnWidth(0, 120);
        table.resize(400, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QSignalSpy changes(header, &SCheckBoxHeaderView::checkStausChange);
        // With column 0 at 120 wide and starting at 0, the border is at 120, so the grab x is 118,
        // 120 or 121.
        const int border = header->sectionViewportPosition(0) + header->sectionSize(0);
        const QPoint grab(border + offset, header->height() / 2);
        QVERIFY(header->IsOnResizeHandle(grab.x()));

        // Dragging the border resizes the column and leaves the check box alone.
        QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, grab);
        // The move event is built by hand with Qt::LeftButton as the held button, so the header
        // sees a drag rather than a hover.
        QMouseEvent move(QEvent::MouseMove, grab + QPoint(40, 0),
                         header->viewport()->mapToGlobal(grab + QPoint(40, 0)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &move);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                            grab + QPoint(40, 0));
        QCOMPARE(changes.count(), 0);
        QVERIFY(!header->IsChecked());
        // The width growing past 120 shows the drag resized the column, not just that the click
        // was ignored.
        QVERIFY(header->sectionSize(0) > 120);
    }

    void headerCheckBoxIsASquareAsHighAsTheSection_data()
    {
        QTest::addColumn<QRect>("section");
        QTest::addColumn<int>("side");
        QTest::newRow("odd height") << QRect(0, 0, 80, 25) << 25;
        QTest::newRow("even height") << QRect(0, 0, 80, 24) << 23;
        QTest::newRow("lower section") << QRect(0, 40, 80, 31) << 31;
    }

    // CheckBoxRect returns a square whose side follows the section height. A height of 25 gives 25
    // and 31 gives 31, but 24 gives 23. In every row the left edge is 5, whatever the top is.
    void headerCheckBoxIsASquareAsHighAsTheSection()
    {
        QFETCH(QRect, section);
        QFETCH(int, side);
        const QRect box = SCheckBoxHeaderView::CheckBoxRect(section);
        QCOMPARE(box.size(), QSize(side, side));
        QCOMPARE(box.left(), 5);
    }

    void headerPaintsTheCheckState()
    {
        QTableWidget table(1, 2);
        auto* header = new SCheckBoxHeaderView(0, Qt::Horizontal, &table);
        header->setFixedHeight(27);
        table.setHorizontalHeader(header);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QRect section(0, 0, header->sectionSize(0), header->height());
        // Clipping to the section means copy() reads only pixels that are inside the grabbed
        // viewport.
        const QRect box = SCheckBoxHeaderView::CheckBoxRect(section) & section;

        const QImage off = header->viewport()->grab().toImage();
        // Column 0 is the check column, so clicking its centre ticks the box.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, section.center());
        const QImage on = header->viewport()->grab().toImage();
        QVERIFY(off.copy(box) != on.copy(box));
        // Nothing right of the box changes.
        const QRect rest(box.right() + 2, 0, off.width() - box.right() - 2, off.height());
        QCOMPARE(off.copy(rest), on.copy(rest));
    }

    // Only Return with no modifier emits OnClicked. Keypad Enter and ordinary letters emit
    // nothing.
    void searchFieldKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0;
        QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
    }

    void searchFieldKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, clicks);
        CLineEdit field;
        ShowActive(&field);
        QSignalSpy clicked(&field, &CLineEdit::OnClicked);
        QTest::keyClick(&field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked.count(), clicks);
    }

    // A click on the text area gives focus without moving the caret or selecting text, and it does
    // not emit OnClicked. Typing then inserts at position 0, which turns "boot" into "efi/boot"
    // with one textChanged per character.
    void searchFieldClickFocusesWithoutMovingCaret()
    {
        CLineEdit field;
        field.resize(200, 28);
        field.SetIcon(QStringLiteral(":/nwu/zoom"), QStringLiteral(":/nwu/zoom"),
                      QStringLiteral(":/nwu/zoom"), 7, 7);
        field.setText(QStringLiteral("boot"));
        field.setCursorPosition(0);
        ShowActive(&field);
        field.clearFocus();
        QVERIFY(!field.hasFocus());
        QSignalSpy clicked(&field, &CLineEdit::OnClicked);

        // The icon is at (7,7,14,14), so x=180 is well away from it.
        QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, QPoint(180, 14));
        QVERIFY(field.hasFocus());
        QCOMPARE(field.cursorPosition(), 0);
        QVERIFY(!field.hasSelectedText());
        QCOMPARE(clicked.count(), 0);

        QSignalSpy edited(&field, &QLineEdit::textChanged);
        QTest::keyClicks(&field, QStringLiteral("efi/"));
        QCOMPARE(field.text(), QStringLiteral("efi/boot"));
        QCOMPARE(edited.count(), 4);

        // A click on the icon's centre emits OnClicked exactly once.
        QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, field.IconRect().center());
        QCOMPARE(clicked.count(), 1);
    }

    // A negative x is counted from the right edge and a negative y from the bottom. In the 200x28
    // field, x -30 gives left 170 and y -6 gives top 22. Positive offsets are used as given.
    void searchFieldIconRect_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("from the left") << 7 << 7 << QRect(7, 7, 14, 14);
        QTest::newRow("from the right") << -30 << 4 << QRect(170, 4, 20, 20);
        QTest::newRow("from the bottom") << 2 << -6 << QRect(2, 22, 16, 16);
    }

    void searchFieldIconRect()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QRect, rect);
        CLineEdit field;
        field.resize(200, 28);
        field.SetIcon(QString(), QString(), QString(), x, y);
        QCOMPARE(field.IconRect(), rect);
    }

    void searchFieldIcon_data()
    {
        QTest::addColumn<bool>("withPressed");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("cursorOnIcon");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("idle") << false << false << false << QColor(Qt::red);
        QTest::newRow("focused") << false << true << false << QColor(Qt::green);
        QTest::newRow("pressed set, cursor away") << true << true << false << QColor(Qt::red);
        QTest::newRow("pressed set, cursor on icon") << true << false << true << QColor(Qt::green);
    }

    // With no pressed picture, the field shows red when idle and green when focused. With a
    // pressed picture set, focus alone shows red and the cursor on the icon shows green. No row
    // expects the blue pressed picture, because no button is held.
    void searchFieldIcon()
    {
        QFETCH(bool, withPressed);
        QFETCH(bool, focused);
        QFETCH(bool, cursorOnIcon);
        QFETCH(QColor, shown);
        CLineEdit field;
        field.resize(200, 28);
        field.SetIcon(Picture(QStringLiteral("normal"), Qt::red),
                      Picture(QStringLiteral("focus"), Qt::green),
                      withPressed ? Picture(QStringLiteral("pressed"), Qt::blue) : QString(), 7, 7);
        ShowActive(&field);
        if (focused)
            field.setFocus();
        else
            field.clearFocus();
        // Reads 3 pixels inside the icon so the colour comes from the icon and not its edge. The
        // away position (150,14) is in the text area.
        const QPoint onIcon = field.IconRect().topLeft() + QPoint(3, 3);
        QCursor::setPos(field.mapToGlobal(cursorOnIcon ? onIcon : QPoint(150, 14)));
        QCOMPARE(field.grab().toImage().pixelColor(onIcon), shown);
    }

    // A right press and release emit nothing. A left click emits dropdownclicked once, and the
    // list is still hidden when the signal arrives.
    void comboReportsLeftPressBeforeTheListOpens()
    {
        CMyComboBox combo;
        combo.addItems(
            {QStringLiteral("/dev/sr0: HL-DT-ST DVDRAM 1.00"), QStringLiteral("/dev/sr1")});
        ShowActive(&combo);
        QList<bool> listOpenAtSignal;
        connect(&combo, &CMyComboBox::dropdownclicked, this,
                [&]() { listOpenAtSignal.append(combo.view()->isVisible()); });

        QTest::mousePress(&combo, Qt::RightButton);
        QTest::mouseRelease(&combo, Qt::RightButton);
        QVERIFY(listOpenAtSignal.isEmpty());

        QTest::mouseClick(&combo, Qt::LeftButton);
        QCOMPARE(listOpenAtSignal, QList<bool>{false});
        // The combo box's own handling still runs: the list opens.
        QTRY_VERIFY(combo.view()->isVisible());
        combo.hidePopup();
    }
};

QTEST_MAIN(TestWidgetKit)
#include "tst_widgetkit.moc"
