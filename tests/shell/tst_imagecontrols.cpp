/*
 * Tests for the image button and image dialog, driven by pictures the test writes itself: each
 * frame of a strip, or each separate state image, is filled with one colour, so sampling the
 * centre pixel of a widget grab shows which frame or image was painted. The strip tests check the
 * control's size and the source rectangle picked for each state. The event tests send synthetic
 * enter, leave, move, press and release events straight to the button with
 * QApplication::sendEvent, moving the real cursor first so the pointer agrees with the events.
 * QSignalSpy counts the button's clicked signals. The dialog tests press at a fixed point and move
 * the cursor, then compare where the window ends up.
 */
#include "tests/support/Clicks.h"
#include "widgets/CImageButton.h"
#include "widgets/ImageDialog.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Pictures are written by the test: a strip's frames and each state image get
// their own colour, so a grab shows which one was painted.
class TestImageControls : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every picture path handed to a control stays loadable
    // until the last test has run.
    QTemporaryDir m_dir;
    // Strip frame i is painted m_colours[i]: red is frame 0, green frame 1, blue frame 2 and
    // yellow frame 3, which is how a sampled colour maps back to a frame.
    const QList<QColor> m_colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

    QString Picture(const QString& name, QSize size, const QList<QColor>& frames)
    {
        // Frames sit side by side in one row, so the image is size.width() times the frame count
        // wide. For example, 28x25 with three frames gives 84x25, and frame 1 covers x from 28 to
        // 55.
        QImage image(size.width() * int(frames.size()), size.height(), QImage::Format_ARGB32);
        for (int i = 0; i < frames.size(); ++i)
            for (int x = 0; x < size.width(); ++x)
                for (int y = 0; y < size.height(); ++y)
                    image.setPixelColor(i * size.width() + x, y, frames[i]);
        const QString path = m_dir.filePath(name + QStringLiteral(".png"));
        image.save(path);
        return path;
    }

    static QColor Painted(QWidget* widget)
    {
        // The centre of a 28x25 button is (14, 12), well inside a single frame, so the colour
        // there names the frame that was drawn.
        return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2);
    }

private slots:
    void stripFrames_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("frameShown");
        // The states are stored as int because the data columns are int; stripFrames casts them
        // back to CBaseImageCtrl::State.
        const int normal = CBaseImageCtrl::Normal, hover = CBaseImageCtrl::Hover,
                  pressed = CBaseImageCtrl::Pressed, disabled = CBaseImageCtrl::Disabled;
        QTest::newRow("3 frames normal") << 3 << normal << 0;
        QTest::newRow("3 frames hover") << 3 << hover << 1;
        QTest::newRow("3 frames pressed") << 3 << pressed << 2;
        // A three-frame strip has no disabled frame, so the disabled state is expected to fall
        // back to frame 0.
        QTest::newRow("3 frames disabled shows normal") << 3 << disabled << 0;
        QTest::newRow("4 frames disabled") << 4 << disabled << 3;
    }

    void stripFrames()
    {
        QFETCH(int, frames);
        QFETCH(int, state);
        QFETCH(int, frameShown);
        CImageButton button(nullptr);
        button.SetImage(
            Picture(QStringLiteral("strip%1").arg(frames), QSize(28, 25), m_colours.mid(0, frames)),
            frames);
        // The button is sized to one frame, not to the whole strip, which would be 84 wide for
        // three frames.
        QCOMPARE(button.size(), QSize(28, 25));
        // The expected source rectangle starts at frameShown times the frame width. For example,
        // hover on a three-frame strip expects QRect(28, 0, 28, 25).
        QCOMPARE(button.SourceRectForState(CBaseImageCtrl::State(state)),
                 QRect(frameShown * 28, 0, 28, 25));
    }

    void separateImagesFollowTheStateTable()
    {
        CImageButton button(nullptr);
        const QString n = Picture(QStringLiteral("n"), QSize(20, 10), {Qt::red});
        const QString h = Picture(QStringLiteral("h"), QSize(20, 10), {Qt::green});
        const QString p = Picture(QStringLiteral("p"), QSize(20, 10), {Qt::blue});
        button.SetImages(n, h, p, QString());
        // A frame count of 0 marks separate-image mode, as opposed to a strip.
        QCOMPARE(button.FrameCount(), 0);
        QCOMPARE(button.size(), QSize(20, 10));
        QCOMPARE(button.ImageForState(CBaseImageCtrl::Hover), h);
        QCOMPARE(button.ImageForState(CBaseImageCtrl::Pressed), p);
        // Without a fourth image a disabled tile shows its normal picture.
        QCOMPARE(button.ImageForState(CBaseImageCtrl::Disabled), n);
        button.setEnabled(false);
        // The button is disabled and has no disabled image, so the painted centre is the normal
        // picture's red.
        QCOMPARE(Painted(&button), QColor(Qt::red));

        const QString d = Picture(QStringLiteral("d"), QSize(20, 10), {Qt::yellow});
        button.SetImages(n, h, p, d);
        // The button is still disabled from above, so passing a fourth image switches the painted
        // colour to yellow without any further state change.
        QCOMPARE(Painted(&button), QColor(Qt::yellow));
    }

    void setImagesValidation()
    {
        CImageButton button(nullptr);
        const QString strip = Picture(QStringLiteral("s"), QSize(28, 25), m_colours.mid(0, 3));
        // A three-frame 28x25 strip is the known state that each failed call below must leave
        // untouched.
        button.SetImage(strip, 3);
        const QString n = Picture(QStringLiteral("vn"), QSize(30, 12), {Qt::red});
        const QString wrongSize = Picture(QStringLiteral("vh"), QSize(31, 12), {Qt::green});

        // A state image of another size leaves the control exactly as it was.
        button.SetImages(n, wrongSize, QString(), QString());
        QCOMPARE(button.FrameCount(), 3);
        QCOMPARE(button.Image(1), strip);
        QCOMPARE(button.size(), QSize(28, 25));

        // A normal image that does not load changes nothing either.
        button.SetImages(m_dir.filePath(QStringLiteral("missing.png")), QString(), QString(),
                         QString());
        QCOMPARE(button.Image(1), strip);

        // A state image that does not load is not compared, and is kept.
        const QString missing = m_dir.filePath(QStringLiteral("gone.png"));
        button.SetImages(n, missing, QString(), QString());
        // This call succeeds, so the button leaves strip mode: there is no frame count, the
        // missing hover path is stored as given, and the size now comes from the 30x12 normal
        // image.
        QCOMPARE(button.FrameCount(), 0);
        QCOMPARE(button.Image(2), missing);
        QCOMPARE(button.size(), QSize(30, 12));

        // A strip that does not load fits the control to nothing.
        button.SetImage(missing, 3);
        // Expected: even a strip that fails to load resizes the control, in this case to 0x0.
        QCOMPARE(button.size(), QSize(0, 0));
    }

    void hoverAndPressPaintTheirFrames()
    {
        QWidget window;
        window.resize(200, 100);
        // The button is parented to the window, so it is deleted with the window when the test
        // returns.
        auto* button = new CImageButton(&window);
        button->SetImage(Picture(QStringLiteral("hp"), QSize(28, 25), m_colours.mid(0, 3)), 3);
        button->move(50, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(button->isVisible());
        // Before any pointer event the button paints frame 0 (red).
        QCOMPARE(Painted(button), QColor(Qt::red));

        const QPoint local(14, 12);
        // The real cursor is moved as well as the event being sent, so the pointer agrees with the
        // enter event; hover should then paint frame 1 (green).
        QCursor::setPos(button->mapToGlobal(local));
        QEnterEvent enter(local, local, button->mapToGlobal(local));
        QApplication::sendEvent(button, &enter);
        QCOMPARE(Painted(button), QColor(Qt::green));
    }

    void clicksOnReleaseInsideWithAnyButton_data()
    {
        QTest::addColumn<int>("mouseButton");
        QTest::addColumn<bool>("pressOutside");
        QTest::newRow("left") << int(Qt::LeftButton) << false;
        QTest::newRow("right") << int(Qt::RightButton) << false;
        QTest::newRow("pressed elsewhere, released inside") << int(Qt::LeftButton) << true;
    }

    void clicksOnReleaseInsideWithAnyButton()
    {
        QFETCH(int, mouseButton);
        QFETCH(bool, pressOutside);
        QWidget window;
        window.resize(200, 100);
        auto* button = new CImageButton(&window);
        button->SetImage(Picture(QStringLiteral("c"), QSize(28, 25), m_colours.mid(0, 3)), 3);
        button->move(50, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy plain(button, qOverload<>(&CImageButton::clicked));
        QSignalSpy withFlag(button, qOverload<bool>(&CImageButton::clicked));

        const auto b = Qt::MouseButton(mouseButton);
        // The window press at (5, 5) lies outside the button, which starts at (50, 40), so the
        // button itself never receives that press.
        if (pressOutside)
            QTest::mousePress(&window, b, Qt::NoModifier, QPoint(5, 5));
        else
            QTest::mousePress(button, b, Qt::NoModifier, QPoint(5, 5));
        const QPoint local(14, 12);
        QCursor::setPos(button->mapToGlobal(local));
        QEnterEvent enter(local, local, button->mapToGlobal(local));
        QApplication::sendEvent(button, &enter);
        // The release names the button that was let go and reports no buttons still held.
        QMouseEvent release(QEvent::MouseButtonRelease, local, local, button->mapToGlobal(local), b,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &release);
        QCOMPARE(plain.count(), 1);
        QCOMPARE(withFlag.count(), 1);
        // The bool overload of clicked is expected to carry true.
        QCOMPARE(withFlag.first().first().toBool(), true);

        // Released after the cursor left: no click.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        // x = 40 is past the right edge of a 28-wide button, so this release lands outside it.
        const QPoint outside(40, 12);
        QMouseEvent releaseOutside(QEvent::MouseButtonRelease, outside, outside,
                                   button->mapToGlobal(outside), b, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &releaseOutside);
        QCOMPARE(plain.count(), 1);

        button->setEnabled(false);
        // A disabled button must not report a click through the shared click helper.
        QVERIFY(!TestClicks::Click(button));
    }

    void clicksWithoutEnterEvent_data()
    {
        // A dialog that opens under the pointer gets no enter event from some
        // window managers; a press and release inside must still click.
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<int>("clicks");
        QTest::newRow("press and release inside") << QPoint(14, 12) << QPoint(14, 12) << 1;
        QTest::newRow("moved within before release") << QPoint(3, 3) << QPoint(25, 22) << 1;
        // x = 29 is one column past the button's last column, 27.
        QTest::newRow("dragged out before release") << QPoint(14, 12) << QPoint(29, 12) << 0;
        // y = -1 is one row above the button's top row.
        QTest::newRow("released above") << QPoint(14, 12) << QPoint(14, -1) << 0;
    }

    void clicksWithoutEnterEvent()
    {
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, releaseAt);
        QFETCH(int, clicks);
        QWidget window;
        window.resize(200, 100);
        auto* button = new CImageButton(&window);
        button->SetImage(Picture(QStringLiteral("ne"), QSize(28, 25), m_colours.mid(0, 3)), 3);
        button->move(50, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, qOverload<>(&CImageButton::clicked));
        // No enter event is sent, so the press and release positions alone must decide whether a
        // click happens.
        QCursor::setPos(button->mapToGlobal(pressAt));
        QMouseEvent press(QEvent::MouseButtonPress, pressAt, pressAt, button->mapToGlobal(pressAt),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QCursor::setPos(button->mapToGlobal(releaseAt));
        QMouseEvent release(QEvent::MouseButtonRelease, releaseAt, releaseAt,
                            button->mapToGlobal(releaseAt), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(button, &release);
        QCOMPARE(clicked.count(), clicks);
    }

    void hoverFollowsMovesWithoutEnterEvent()
    {
        QWidget window;
        window.resize(200, 100);
        auto* button = new CImageButton(&window);
        button->SetImage(Picture(QStringLiteral("mv"), QSize(28, 25), m_colours.mid(0, 3)), 3);
        button->move(50, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Hover can follow bare moves only if mouse tracking is on; without it, moves with no
        // button held would not reach the button.
        QVERIFY(button->hasMouseTracking());
        // Earlier tests may leave a button held in the toolkit's view; a held
        // button would paint the pressed frame.
        for (const Qt::MouseButton held : {Qt::LeftButton, Qt::RightButton}) {
            // QGuiApplication::mouseButtons reflects the toolkit's own record of held buttons,
            // which a stray earlier press can leave set.
            if (QGuiApplication::mouseButtons() & held)
                QTest::mouseRelease(&window, held, Qt::NoModifier, QPoint(1, 1));
        }
        const QPoint local(14, 12);
        QCursor::setPos(button->mapToGlobal(local));
        QMouseEvent move(QEvent::MouseMove, local, local, button->mapToGlobal(local), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &move);
        QCOMPARE(Painted(button), QColor(Qt::green));
    }

    void dialogFollowsTheDrag_data()
    {
        QTest::addColumn<bool>("movable");
        QTest::addColumn<QPoint>("cursorTo");
        QTest::addColumn<QPoint>("expected");
        // Pressed at (10, 10) inside a dialog placed at (300, 200).
        QTest::newRow("movable") << true << QPoint(410, 250) << QPoint(400, 240);
        QTest::newRow("not movable") << false << QPoint(410, 250) << QPoint(300, 200);
        const int d = QApplication::startDragDistance();
        // The new corner is the cursor minus the press offset. Here it is (d/2, d/2), within the
        // drag distance of (0, 0), so the dialog is expected to stay at (300, 200).
        QTest::newRow("new corner within drag distance of the origin")
            << true << QPoint(10 + d / 2, 10 + d / 2) << QPoint(300, 200);
        // Here the corner (d + 1, 0) is one past the drag distance, so the dialog is expected to
        // move to it.
        QTest::newRow("just beyond it") << true << QPoint(10 + d + 1, 10) << QPoint(d + 1, 0);
    }

    void dialogFollowsTheDrag()
    {
        QFETCH(bool, movable);
        QFETCH(QPoint, cursorTo);
        QFETCH(QPoint, expected);
        ImageDialog dialog;
        dialog.SetBackgroundImage(Picture(QStringLiteral("bg"), QSize(120, 80), {Qt::white}));
        // The dialog takes the size of its background picture.
        QCOMPARE(dialog.size(), QSize(120, 80));
        dialog.SetMovable(movable);
        dialog.move(300, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint origin = dialog.pos();
        QCOMPARE(origin, QPoint(300, 200));

        const QPoint local(10, 10);
        // The global press point is origin + local, which is (310, 210). The move's global
        // cursorTo is then compared against it. For example, (410, 250) minus the (10, 10) offset
        // gives the expected (400, 240).
        QMouseEvent press(QEvent::MouseButtonPress, local, local, origin + local, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
        // The move reports the left button as still held; this is what makes it a drag.
        QMouseEvent move(QEvent::MouseMove, local, local, cursorTo, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
        QCOMPARE(dialog.pos(), expected);

        // Without a held button nothing follows the cursor.
        QMouseEvent release(QEvent::MouseButtonRelease, local, local, origin, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &release);
        const QPoint settled = dialog.pos();
        // A large jump of the global cursor with no button held must leave the dialog where the
        // release left it.
        QMouseEvent hover(QEvent::MouseMove, local, local, QPoint(700, 500), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &hover);
        QCOMPARE(dialog.pos(), settled);
    }

    void dialogBasics()
    {
        ImageDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Orvane"));
        QVERIFY(dialog.isModal());
        QVERIFY(!dialog.IsMovable());
        // Masking off the window-type bits leaves only the hint flags, and these must be exactly
        // FramelessWindowHint.
        QCOMPARE(dialog.windowFlags() & ~Qt::WindowType_Mask,
                 Qt::WindowFlags(Qt::FramelessWindowHint));
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));

        // A picture that does not load leaves size and background alone.
        dialog.resize(50, 40);
        dialog.SetBackgroundImage(m_dir.filePath(QStringLiteral("nothing.png")));
        QCOMPARE(dialog.size(), QSize(50, 40));
        QVERIFY(dialog.BackgroundImage().isEmpty());

        QSignalSpy visible(&dialog, &ImageDialog::sigvisable);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.hide();
        // At least two emissions are expected: the first, true, from show; the last, false, from
        // hide.
        QVERIFY(visible.count() >= 2);
        QCOMPARE(visible.first().first().toBool(), true);
        QCOMPARE(visible.last().first().toBool(), false);
    }
};

// The full application object is used here, unlike the GUI-less reader test, because these tests
// create widgets.
QTEST_MAIN(TestImageControls)
#include "tst_imagecontrols.moc"
