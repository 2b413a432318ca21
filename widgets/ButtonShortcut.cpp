/*
 * Creates a window-wide shortcut, owned by the page, that calls the button's Press() on
 * activation, and does nothing while the button is hidden.
 */
#include "widgets/ButtonShortcut.h"

#include "widgets/CBaseImageCtrl.h"

#include <QShortcut>

namespace ButtonShortcut {

QShortcut* Bind(QWidget* page, const QKeySequence& keys, CBaseImageCtrl* button)
{
    auto* shortcut = new QShortcut(keys, page);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isVisible())
            button->Press();
    });
    return shortcut;
}

} // namespace ButtonShortcut
