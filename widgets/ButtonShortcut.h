#pragma once

#include <QKeySequence>

class CBaseImageCtrl;
class QShortcut;
class QWidget;

// A key that presses a page's picture button while the page's window is
// active: only when the button is shown and enabled, as a click would.
namespace ButtonShortcut {

QShortcut* Bind(QWidget* page, const QKeySequence& keys, CBaseImageCtrl* button);

} // namespace ButtonShortcut
