/*
 * Moves the cursor to the centre of a picture button and sends enter, left press, left release and
 * leave straight to it, the same order a real pointer makes. sendEvent delivers each one at once,
 * so the button has reacted before Click returns.
 */
#include "tests/support/Clicks.h"

#include "widgets/CBaseImageCtrl.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>

namespace TestClicks {

bool Click(CBaseImageCtrl* button)
{
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    const QPoint local(button->width() / 2, button->height() / 2);
    const QPoint global = button->mapToGlobal(local);
    QCursor::setPos(global);
    QEnterEvent enter(local, local, global);
    QApplication::sendEvent(button, &enter);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    // Leave ends the hover, so the next click starts from an unhovered button.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    return true;
}

} // namespace TestClicks
