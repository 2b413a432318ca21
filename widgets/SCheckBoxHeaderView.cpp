#include "widgets/SCheckBoxHeaderView.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

SCheckBoxHeaderView::SCheckBoxHeaderView(int checkColumn, Qt::Orientation orientation,
                                         QWidget* parent)
    : QHeaderView(orientation, parent), m_checkColumn(checkColumn)
{
}

QRect SCheckBoxHeaderView::CheckBoxRect(const QRect& section)
{
    // A square as high as the section (one less when that is even), at x = 5.
    const int y1 = section.top();
    const int d = (section.bottom() - y1 - 20) / 2;
    return QRect(QPoint(5, y1 + d - 1), QPoint(2 * d + 25, y1 + 3 * d + 19));
}

void SCheckBoxHeaderView::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    const int visual = visualIndexAt(x);
    qDebug().noquote() << QStringLiteral("Click Col %1").arg(visual);
    if (visual == m_checkColumn && x >= 0) {
        m_checked = !m_checked;
        updateSection(m_checkColumn);
        emit checkStausChange(m_checked);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void SCheckBoxHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_checkColumn)
        return;
    QStyleOptionButton option;
    option.rect = CheckBoxRect(rect);
    option.state = QStyle::State_Enabled | (m_checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawControl(QStyle::CE_CheckBox, &option, painter);
}
