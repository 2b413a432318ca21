#pragma once

#include <functional>

class QWidget;

namespace ModalDriver {

// Runs `act` on the next modal dialog once it is shown, from inside the
// dialog's own event loop, so a test can look at it and click it while the
// code under test is blocked in exec(). When `act` leaves the test failed,
// every modal dialog still open is rejected, so the test ends instead of
// hanging in the event loop.
void OnNextModal(std::function<void(QWidget*)> act);

} // namespace ModalDriver
