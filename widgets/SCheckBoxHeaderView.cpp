/*
 * Keeps and paints one check box in a header section. A press on that section flips the stored
 * state, repaints it and emits the new value, unless it lands on a resize border. Painting draws
 * the usual section first, then the box over it.
 */
#include "widgets/SCheckBoxHeaderView.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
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
    // For a section with top 0 and bottom 29: d = (29 - 0 - 20) / 2 = 4, so the box spans x 5..33
    // and y 3..31.
    const int d = (section.bottom() - y1 - 20) / 2;
    return QRect(QPoint(5, y1 + d - 1), QPoint(2 * d + 25, y1 + 3 * d + 19));
}

void SCheckBoxHeaderView::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    const int visual = visualIndexAt(x);
    qDebug().noquote() << QStringLiteral("Click Col %1").arg(visual);
    // The check column's right border resizes it; grabbing it must not tick every row.
    if (visual == m_checkColumn && x >= 0 && !IsOnResizeHandle(x)) {
        // The state is flipped before the repaint and the signal, so both see the new value;
        // returning skips the header's own press handling for this column.
        m_checked = !m_checked;
        updateSection(m_checkColumn);
        emit checkStausChange(m_checked);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

bool SCheckBoxHeaderView::IsOnResizeHandle(int x) const
{
    const int logical = logicalIndexAt(x);
    if (logical < 0)
        return false;
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int start = sectionViewportPosition(logical);
    const int end = start + sectionSize(logical);
    // Only interactive sections can be resized by dragging their border.
    if (x >= end - grip && sectionResizeMode(logical) == QHeaderView::Interactive)
        return true;
    // The left border belongs to the section before, when there is one.
    const int visual = visualIndex(logical);
    // Hidden sections are skipped; the first shown section to the left decides, and the leftmost
    // shown section has no left handle.
    for (int before = visual - 1; before >= 0; --before) {
        const int previous = logicalIndex(before);
        if (isSectionHidden(previous))
            continue;
        return x < start + grip && sectionResizeMode(previous) == QHeaderView::Interactive;
    }
    return false;
}

void SCheckBoxHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // save and restore keep the base painting's pen and brush changes from reaching the check box.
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
