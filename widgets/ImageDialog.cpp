#include "widgets/ImageDialog.h"

#include <QApplication>
#include <QBitmap>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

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
    setFixedSize(picture.size());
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
    painter.drawPixmap(QRect(0, 0, width(), height()), QPixmap(m_backgroundImage));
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
