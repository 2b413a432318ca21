#include "widgets/CMyTreeWidget.h"

#include <QMouseEvent>

void CMyTreeWidget::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    // The base handles the press first; a point with no row then clears the whole selection.
    if (!indexAt(event->position().toPoint()).isValid())
        clearSelection();
}
