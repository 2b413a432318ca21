/*
 * Polls every 5 ms, from a timer owned by the application, for a visible active modal widget and
 * hands the first one found to the callback once. If the callback leaves the current test failed,
 * the active modal dialog is rejected again and again, as long as it is a visible QDialog.
 */
#include "tests/widgets/ModalDriver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>
#include <QTimer>

namespace ModalDriver {

namespace {

void RejectOpenDialogs()
{
    while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        if (!dialog->isVisible())
            break;
        dialog->reject();
    }
}

} // namespace

void OnNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    const QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, act = std::move(act)]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            // After 5 s with no visible modal widget the timer goes away and `act` never runs.
            if (deadline.hasExpired()) {
                timer->deleteLater();
                timer->stop();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(modal);
        if (QTest::currentTestFailed())
            RejectOpenDialogs();
    });
    timer->start();
}

} // namespace ModalDriver
