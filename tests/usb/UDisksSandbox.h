#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The real UDisks2 daemon on a private system-like bus (the machine's own bus
// is never touched), with udevd when none runs, and plain files attached as
// loop devices. Unmounts and detaches its loop devices and stops every daemon
// it started, also when a test fails; the daemons die with the test process.
class UDisksSandbox final
{
public:
    UDisksSandbox() = default;
    ~UDisksSandbox();
    UDisksSandbox(const UDisksSandbox&) = delete;
    UDisksSandbox& operator=(const UDisksSandbox&) = delete;

    // Why this machine cannot run the sandbox (not root, a program missing, a
    // udisksd already running); empty when it can.
    static QString Unsupported();

    // Starts the bus, points DBUS_SYSTEM_BUS_ADDRESS at it (call before the
    // process first uses the system bus), and udevd when none runs.
    bool StartBus(QString* why);
    // Starts udisksd on the bus and waits until it holds its name.
    bool StartUDisks(QString* why);

    // A fresh zero-filled file of bytes attached as a loop device; the node,
    // or empty with the reason in why.
    QString AttachLoop(qint64 bytes, QString* why);
    // The daemon has a block object for node.
    static bool Knows(const QString& node);

    // Stops everything in reverse order; the destructor calls it too.
    void Stop();

private:
    bool StartDaemon(QProcess* process, const QString& program, const QStringList& arguments,
                     QString* why);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_udevd;
    std::unique_ptr<QProcess> m_udisks;
    QStringList m_loops;
};
