/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that write the signal number as one byte into a
 * socket pair. A QSocketNotifier on the other end calls OnSignal in the event loop. OnSignal emits
 * sigterminate and quits the application if asked to. Only an instance created while no pair is
 * open sets this up.
 */
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to the first descriptor and the notifier reads the second; -1 marks the pair
// as not open.
int g_fds[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignalArrived(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing else is safe in a handler; a full pipe only loses a repeat.
    [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent, bool quit) : QObject(parent), m_quit(quit)
{
    // An open pair means another instance owns the handlers. This one stays uninstalled, and
    // IsInstalled returns false.
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    ::fcntl(g_fds[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::OnSignal);
    for (const int number : kSignals) {
        struct sigaction action = {};
        action.sa_handler = OnSignalArrived;
        sigemptyset(&action.sa_mask);
        // SA_RESTART resumes system calls that the signal interrupts.
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // Default handling is restored before the pair closes, so a late signal never writes to a
    // closed descriptor.
    for (const int number : kSignals)
        std::signal(number, SIG_DFL);
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    // Marked closed so a later instance can install again.
    g_fds[0] = g_fds[1] = -1;
}

void TerminationSignals::OnSignal()
{
    unsigned char byte = 0;
    if (::read(g_fds[1], &byte, 1) != 1)
        return;
    emit sigterminate(byte);
    if (m_quit)
        QCoreApplication::quit();
}
