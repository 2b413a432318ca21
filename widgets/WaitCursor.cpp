/*
 * Pushes and pops the application's override-cursor stack; popping an empty stack is skipped.
 */
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace Util {

void BeginWaitCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndWaitCursor()
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace Util
