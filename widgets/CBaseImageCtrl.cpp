#include "widgets/CBaseImageCtrl.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

CBaseImageCtrl::CBaseImageCtrl(QWidget* parent) : QWidget(parent)
{
    setEnabled(true);
    setWindowFlags(Qt::FramelessWindowHint);
}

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
    m_frameCount = 0;
    FitSize();
    update();
}

void CBaseImageCtrl::FitSize()
{
    if (m_image1.isEmpty())
        return;
    const QPixmap picture(m_image1);
    QSize size = picture.size();
    if (m_frameCount >= 2)
        size.setWidth(picture.width() / m_frameCount);
    setFixedSize(size);
    update();
}

QString CBaseImageCtrl::ImageForState(State state) const
{
    if (m_frameCount >= 2)
        return m_image1;
    switch (state) {
    case Disabled:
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
    const QPixmap picture(ImageForState(state));
    if (m_frameCount < 2)
        return QRect(0, 0, picture.width(), picture.height());
    const int frameWidth = picture.width() / m_frameCount;
    int frame = 0;
    switch (state) {
    case Disabled:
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
    return m_hovered && QRect(0, 0, width(), height()).contains(mapFromGlobal(QCursor::pos()));
}

CBaseImageCtrl::State CBaseImageCtrl::CurrentState() const
{
    if (!isEnabled())
        return Disabled;
    if (!CursorInside())
        return Normal;
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) ? Pressed : Hover;
}

void CBaseImageCtrl::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const State state = CurrentState();
    const QPixmap picture(ImageForState(state));
    if (picture.isNull())
        return;
    const QRect source = SourceRectForState(state);
    const int x = (width() - source.width()) / 2;
    const int y = (height() - picture.height()) / 2;
    QPainter painter(this);
    painter.drawPixmap(QPoint(x, y), picture, source);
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
    Q_UNUSED(event)
    repaint();
}

void CBaseImageCtrl::mouseMoveEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    update();
}

void CBaseImageCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    repaint();
    // No record of where the press happened: any release inside clicks.
    if (CursorInside()) {
        emit clicked(true);
        emit clicked();
    }
}
