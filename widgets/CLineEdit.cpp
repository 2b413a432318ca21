/*
 * Draws an icon over a line edit and emits OnClicked for a release on the icon or for the main
 * Return key. When a pressed icon is set, the icon shown follows the pointer and the left button;
 * otherwise it follows focus. The mouse and hover handlers only repaint, so that choice is made
 * again on each paint.
 */
#include "widgets/CLineEdit.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

CLineEdit::CLineEdit(QWidget* parent) : QLineEdit(parent) {}

void CLineEdit::SetIcon(const QString& normal, const QString& focus, const QString& pressed, int x,
                        int y)
{
    m_normalIcon = normal;
    m_focusIcon = focus;
    m_pressedIcon = pressed;
    m_iconX = x;
    m_iconY = y;
    update();
}

QRect CLineEdit::IconRect() const
{
    // E.g. x -26 in a 200-wide field puts the icon at 174; the side is the height less the margin
    // above and below, so y 4 in a 30-high field gives 22.
    const int x = m_iconX < 0 ? width() + m_iconX : m_iconX;
    const int y = m_iconY < 0 ? height() + m_iconY : m_iconY;
    const int side = height() - 2 * std::abs(m_iconY);
    return QRect(x, y, side, side);
}

QString CLineEdit::CurrentIcon() const
{
    if (!m_pressedIcon.isEmpty()) {
        if (!IconRect().contains(mapFromGlobal(QCursor::pos())))
            return m_normalIcon;
        return (QGuiApplication::mouseButtons() & Qt::LeftButton) ? m_pressedIcon : m_focusIcon;
    }
    return hasFocus() ? m_focusIcon : m_normalIcon;
}

void CLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    const QString icon = CurrentIcon();
    if (icon.isEmpty())
        return;
    const QPixmap picture(icon);
    // A picture that did not load has width 0 and draws nothing.
    if (picture.width() < 1)
        return;
    QPainter painter(this);
    painter.drawPixmap(IconRect().topLeft(), picture);
}

// Presses and drags only repaint: the caret stays where it was.
void CLineEdit::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    update();
}

void CLineEdit::mouseMoveEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    update();
}

void CLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    update();
    if (IconRect().contains(event->position().toPoint()))
        emit OnClicked();
}

void CLineEdit::keyPressEvent(QKeyEvent* event)
{
    // The field handles the key first, so slots read the text as typed.
    QLineEdit::keyPressEvent(event);
    // Only the main Return key searches; the keypad's Enter is Qt::Key_Enter.
    if (event->key() == Qt::Key_Return)
        emit OnClicked();
}

void CLineEdit::enterEvent(QEnterEvent* event)
{
    Q_UNUSED(event)
    update();
}

void CLineEdit::leaveEvent(QEvent* event)
{
    Q_UNUSED(event)
    update();
}
