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
    // Starts polkitd on the bus with these rules in place of the machine's
    // (bound over /etc/polkit-1/rules.d in a mount namespace of its own), so
    // that users other than root get the answers the test wants. Call before
    // StartUDisks.
    bool StartPolkit(const QByteArray& rules, QString* why);
    // Starts udisksd on the bus and waits until it holds its name.
    bool StartUDisks(QString* why);

    // A fresh zero-filled file of bytes attached as a loop device; the node,
    // or empty with the reason in why.
    QString AttachLoop(qint64 bytes, QString* why);
    // A fresh disk file with one partition (MBR type 0x0c, or a GPT basic
    // data partition), attached as a loop device whose partition the kernel
    // knows too; empty nodes with the reason in why.
    struct Disk
    {
        QString file;
        QString disk;      // /dev/loopN
        QString partition; // /dev/loopNp1
    };
    Disk AttachDisk(qint64 bytes, bool gpt, QString* why);
    // The daemon has a block object for node.
    static bool Knows(const QString& node);
    // The folder other users may read, for images the test builds.
    QString SharedFolder() const { return m_dir.path(); }

    // Stops everything in reverse order; the destructor calls it too.
    void Stop();

private:
    bool StartDaemon(QProcess* process, const QString& program, const QStringList& arguments,
                     QString* why);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_udevd;
    std::unique_ptr<QProcess> m_udisks;
    std::unique_ptr<QProcess> m_polkit;
    QStringList m_loops;
    QStringList m_disks;
};
