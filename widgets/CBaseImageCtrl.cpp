/*
 * Draws a picture button in four states and turns mouse input into clicked signals. SetImage or
 * SetImages stores the pictures and the frame count, and FitSize fixes the widget at the size of
 * one frame. Each paint asks CurrentState for the state, ImageForState for the picture and
 * SourceRectForState for the part of it, then centres that part. The state comes from whether the
 * widget is enabled, the hover flag kept by the enter, leave, press and move handlers, and the
 * live pointer position and left button. A release inside the widget, or Press while enabled,
 * emits clicked(true) then clicked().
 */
#include "widgets/CBaseImageCtrl.h"

#include "widgets/Pictures.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CBaseImageCtrl::CBaseImageCtrl(QWidget* parent) : QWidget(parent)
{
    setEnabled(true);
    setWindowFlags(Qt::FramelessWindowHint);
    // Hover follows the pointer's moves as well as enter events: a dialog that
    // opens under the pointer gets no enter event from some window managers.
    setMouseTracking(true);
}

// Index 1 is the normal picture or the strip, 2 hover, 3 pressed, 4 disabled; any other index
// gives an empty string.
QString CBaseImageCtrl::Image(int index) const
{
    switch (index) {
    case 1:
        return m_image1;
    case 2:
        return m_image2;
    case 3:
        return m_image3;
    case 4:
        return m_image4;
    default:
        return {};
    }
}

// With a frame count of 2 or more, every state draws from this one picture; separate pictures set
// earlier stay stored but are not shown.
void CBaseImageCtrl::SetImage(const QString& strip, int frameCount)
{
    m_image1 = strip;
    m_frameCount = frameCount;
    FitSize();
    update();
}

void CBaseImageCtrl::SetImages(const QString& normal, const QString& hover, const QString& pressed,
                               const QString& disabled)
{
    // Nothing changes when the normal picture fails to load, or when another loaded picture
    // differs from it in size; empty names are allowed.
    const QPixmap normalPicture(normal);
    if (normalPicture.isNull())
        return;
    for (const QString& other : {hover, pressed, disabled}) {
        if (other.isEmpty())
            continue;
        const QPixmap picture(other);
        // A picture that does not load is kept but not compared.
        if (!picture.isNull() && picture.size() != normalPicture.size())
            return;
    }
    m_image1 = normal;
    m_image2 = hover;
    m_image3 = pressed;
    m_image4 = disabled;
    // Zero frames selects one separate picture per state.
    m_frameCount = 0;
    FitSize();
    update();
}

void CBaseImageCtrl::FitSize()
{
    if (m_image1.isEmpty())
        return;
    QSize size = Pictures::LogicalSize(m_image1);
    // E.g. a strip 360 pixels wide with 4 frames fixes the widget at 90 pixels wide; with no
    // normal picture, the size is left as it is.
    if (m_frameCount >= 2)
        size.setWidth(size.width() / m_frameCount);
    setFixedSize(size);
    update();
}

QString CBaseImageCtrl::ImageForState(State state) const
{
    if (m_frameCount >= 2)
        return m_image1;
    switch (state) {
    case Disabled:
        // Disabled falls back to the normal picture when none was given; hover and pressed have no
        // such fallback.
        return m_image4.isEmpty() ? m_image1 : m_image4;
    case Pressed:
        return m_image3;
    case Hover:
        return m_image2;
    case Normal:
        break;
    }
    return m_image1;
}

QRect CBaseImageCtrl::SourceRectForState(State state) const
{
    const QSize picture = Pictures::LogicalSize(ImageForState(state));
    if (m_frameCount < 2)
        return QRect(0, 0, picture.width(), picture.height());
    const int frameWidth = picture.width() / m_frameCount;
    int frame = 0;
    switch (state) {
    case Disabled:
        // Frames run normal, hover, pressed, disabled; a strip of fewer than 4 frames shows frame
        // 0 when disabled. E.g. 4 frames over 360 pixels: pressed gives x 180, width 90.
        frame = m_frameCount >= 4 ? 3 : 0;
        break;
    case Pressed:
        frame = 2;
        break;
    case Hover:
        frame = 1;
        break;
    case Normal:
        break;
    }
    return QRect(frame * frameWidth, 0, frameWidth, picture.height());
}

bool CBaseImageCtrl::CursorInside() const
{
    // The hover flag and the pointer's current position must agree, so a flag left set without a
    // leave event does not show hover.
    return m_hovered && QRect(0, 0, width(), height()).contains(mapFromGlobal(QCursor::pos()));
}

CBaseImageCtrl::State CBaseImageCtrl::CurrentState() const
{
    if (!isEnabled())
        return Disabled;
    if (!CursorInside())
        return Normal;
    // Pressed is read from the live button state, not from a stored flag.
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) ? Pressed : Hover;
}

void CBaseImageCtrl::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const State state = CurrentState();
    const QPixmap picture = Pictures::ForScreen(ImageForState(state), devicePixelRatio());
    if (picture.isNull())
        return;
    const QRect source = SourceRectForState(state);
    // The frame is centred, so a widget larger than its picture gets an even margin.
    const int x = (width() - source.width()) / 2;
    const int y = (height() - source.height()) / 2;
    // The source rectangle counts the plain picture's pixels; a sharp one has more.
    const qreal ratio = picture.devicePixelRatio();
    // E.g. a ratio of 2 turns the source 90,0 90x21 into 180,0 180x42 in the pixmap.
    const QRectF pixels(source.x() * ratio, source.y() * ratio, source.width() * ratio,
                        source.height() * ratio);
    QPainter painter(this);
    painter.drawPixmap(QRectF(x, y, source.width(), source.height()), picture, pixels);
}

void CBaseImageCtrl::enterEvent(QEnterEvent* event)
{
    Q_UNUSED(event)
    m_hovered = true;
    repaint();
}

void CBaseImageCtrl::leaveEvent(QEvent* event)
{
    Q_UNUSED(event)
    m_hovered = false;
    repaint();
}

void CBaseImageCtrl::mousePressEvent(QMouseEvent* event)
{
    // A press is proof enough that the pointer is over the control.
    m_hovered = rect().contains(event->position().toPoint());
    repaint();
}

void CBaseImageCtrl::mouseMoveEvent(QMouseEvent* event)
{
    m_hovered = rect().contains(event->position().toPoint());
    update();
}

void CBaseImageCtrl::Press()
{
    if (!isEnabled())
        return;
    // The same order of signals as a real click in mouseReleaseEvent.
    emit clicked(true);
    emit clicked();
}

void CBaseImageCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // Where the release happened decides, not an earlier enter event: a window
    // manager need not send one to a window that opened under the pointer.
    const bool inside = rect().contains(event->position().toPoint());
    m_hovered = inside;
    repaint();
    if (inside) {
        emit clicked(true);
        emit clicked();
    }
}
