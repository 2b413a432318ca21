#include "widgets/ImageDialog.h"

#include "widgets/Messages.h"
#include "widgets/Pictures.h"

#include <QApplication>
#include <QBitmap>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

QPointer<QWidget> g_homeWindow;

} // namespace

ImageDialog::ImageDialog(QWidget* parent) : QDialog(nullptr, Qt::WindowFlags())
{
    Q_UNUSED(parent)
    setWindowTitle(QStringLiteral("Orvane"));
    setModal(true);
    SetMovable(false);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setAutoFillBackground(false);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImageDialog::SetBackgroundImage(const QString& path)
{
    if (path.isEmpty())
        return;
    const QPixmap picture(path);
    if (picture.isNull()) {
        qDebug() << "Can not load the image file " << path;
        return;
    }
    setFixedSize(Pictures::LogicalSize(path));
    m_backgroundImage = path;
    // Without a compositing window manager translucent pixels show black; a
    // mask from the alpha channel keeps the window's shape clean either way.
    if (picture.hasAlphaChannel()) {
        const QImage alpha = picture.toImage().createAlphaMask(Qt::ThresholdAlphaDither);
        setMask(QBitmap::fromImage(alpha));
    } else {
        clearMask();
    }
}

void ImageDialog::SetBackgroundColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(color));
    setAutoFillBackground(true);
    setPalette(pal);
}

void ImageDialog::SetMovable(bool movable)
{
    m_movable = movable;
}

void ImageDialog::SetHomeWindow(QWidget* home)
{
    g_homeWindow = home;
}

QWidget* ImageDialog::HomeWindow()
{
    return g_homeWindow.data();
}

void ImageDialog::setVisible(bool visible)
{
    if (visible && isWindow() && !isVisible())
        PlaceOverHomeWindow();
    QDialog::setVisible(visible);
}

void ImageDialog::PlaceOverHomeWindow()
{
    QWidget* home = g_homeWindow.data();
    if (!home || home == this || !home->isVisible() || !home->isWindow())
        return;
    // Without a parent the toolkit would centre on the screen, and some window
    // managers put a window without a position in a corner.
    // The home window is frameless, its client area is all of it.
    const QRect over = home->geometry();
    QPoint topLeft(over.x() + (over.width() - width()) / 2,
                   over.y() + (over.height() - height()) / 2);
    if (const QScreen* screen = home->screen()) {
        const QRect room = screen->availableGeometry();
        topLeft.setX(qBound(room.left(), topLeft.x(), qMax(room.left(), room.right() - width())));
        topLeft.setY(qBound(room.top(), topLeft.y(), qMax(room.top(), room.bottom() - height())));
    }
    // A dialog of the home window to the window manager: kept above it (a click
    // on the home window cannot hide a modal dialog behind it) and left out of
    // the task bar.
    if (windowType() != Qt::Dialog)
        setWindowFlags(windowFlags() | Qt::Dialog);
    move(topLeft);
    if (!windowHandle())
        create();
    if (QWindow* window = windowHandle())
        window->setTransientParent(home->windowHandle());
}

void ImageDialog::reject()
{
    const QString question = LeaveQuestion();
    if (!question.isEmpty() && AskWithImage(question) != 1)
        return;
    QDialog::reject();
}

void ImageDialog::slot_minWindow()
{
    showMinimized();
}

void ImageDialog::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_dragOffset = event->globalPosition().toPoint() - pos();
    QDialog::mousePressEvent(event);
}

void ImageDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QDialog::mouseReleaseEvent(event);
}

void ImageDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || event->buttons() == Qt::NoButton)
        return;
    const QPoint globalPos = event->globalPosition().toPoint();
    const QPoint target = globalPos - m_dragOffset;
    // The rule measures the new position itself, not the distance dragged.
    if (target.manhattanLength() <= QApplication::startDragDistance() || !m_movable)
        return;
    move(target);
    m_dragOffset = globalPos - pos();
}

void ImageDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    if (m_backgroundImage.isEmpty())
        return;
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), height()),
                       Pictures::ForScreen(m_backgroundImage, devicePixelRatio()));
}

void ImageDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    emit sigmove();
}

void ImageDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    emit sigmove();
}

void ImageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    repaint();
    emit sigvisable(true);
}

void ImageDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A page that hides hands the keyboard back to the window it sits in, or
    // the hidden page would keep swallowing its keys (Escape among them).
    QWidget* focus = QApplication::focusWidget();
    if (!isWindow() && parentWidget() && focus && (focus == this || isAncestorOf(focus)))
        parentWidget()->setFocus(Qt::OtherFocusReason);
    // Without a window manager nobody gives the home window the keyboard back
    // when a dialog closes, and its shortcuts would stay dead.
    if (isWindow() && g_homeWindow && g_homeWindow != this) {
        QTimer::singleShot(0, g_homeWindow.data(), [] {
            QWidget* home = g_homeWindow.data();
            // The home window is modal itself; any other modal window keeps the keyboard.
            const QWidget* modal = QApplication::activeModalWidget();
            if (home && home->isVisible() && !QApplication::activeWindow() &&
                (!modal || modal == home))
                home->activateWindow();
        });
    }
    emit sigvisable(false);
}

void ImageDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange && event->type() != QEvent::ActivationChange)
        return;
    const Qt::WindowStates state = windowState();
    if (state == Qt::WindowMinimized)
        return;
    if (state == Qt::WindowActive)
        emit sigvisable(true);
}
