#include "widgets/CMyComboBox.h"

#include <QMouseEvent>

void CMyComboBox::mousePressEvent(QMouseEvent* event)
{
    // Emitted before the base handler, whose press opens the list.
    if (event->button() == Qt::LeftButton)
        emit dropdownclicked();
    QComboBox::mousePressEvent(event);
}
