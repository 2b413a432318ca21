/*
 * Sets up a private UDisks2 stack for root-run tests: a dbus-daemon serving as the process's
 * system bus, udevd when the machine runs none, a polkitd that sees test rules through a bind
 * mount in its own mount namespace, and udisksd, plus loop-device disks backed by files in a
 * temporary folder. Unsupported reports whether the machine allows this. StartBus comes first,
 * since it points this process's system bus at the private daemon that the later starts and
 * queries use. Stop unmounts and detaches each attached device, then stops the daemons in reverse
 * order; the destructor calls it.
 */
#include "tests/usb/UDisksSandbox.h"

#include "platform/UsbFormatter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QVariantMap>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The name udisksd takes on the bus; StartUDisks waits for it and Knows sends to it.
const QString kService = QStringLiteral("org.freedesktop.UDisks2");
// Unsupported requires udisksd at this path; udevd's path matters only when no udevd already runs.
const QString kUDisksd = QStringLiteral("/usr/libexec/udisks2/udisksd");
const QString kUdevd = QStringLiteral("/lib/systemd/systemd-udevd");
// Bounds each daemon start and each wait for readiness: 10000 ms, shown as 10 s in messages.
constexpr int kStartMs = 10000;

// Open to everyone and without service activation, so that the daemon runs
// only when the test starts it.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// Searches only these system folders, not PATH, so tools in sbin are found whatever the
// environment; empty when absent.
QString Find(const QString& name)
{
    return QStandardPaths::findExecutable(name,
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// A live (not zombie) process with this command name runs.
bool Running(const QByteArray& command)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ..."
        const QByteArray line = stat.readAll();
        // comm lies between the first '(' and the last ')', since the name may itself hold
        // parentheses or spaces; the state follows one space later, e.g. "812 (udisksd) S 1" gives
        // udisksd and S.
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        // Skips lines too short to hold a state character after the ')'.
        if (open < 0 || close < open || close + 2 >= line.size())
            continue;
        if (line.mid(open + 1, close - open - 1) == command && line.at(close + 2) != 'Z')
            return true;
    }
    return false;
}

// Sends SIGTERM, waits 5 s, then kills and waits up to 5 s more; a null pointer is a no-op, so
// Stop works after a partial start or when called twice.
void StopProcess(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

} // namespace

UDisksSandbox::~UDisksSandbox()
{
    Stop();
}

QString UDisksSandbox::Unsupported()
{
    // Root is checked first; the checks stop at the first missing requirement, and an empty result
    // means all are present.
    if (geteuid() != 0)
        return QStringLiteral("needs root: loop devices and a root-owned udisksd");
    for (const QString& program : {QStringLiteral("dbus-daemon"), QStringLiteral("udevadm"),
                                   QStringLiteral("losetup"), QStringLiteral("blkid")}) {
        if (Find(program).isEmpty())
            return QStringLiteral("%1 is not installed").arg(program);
    }
    if (!QFile::exists(kUDisksd))
        return QStringLiteral("udisksd is not installed (package udisks2)");
    if (!Running("systemd-udevd") && !QFile::exists(kUdevd))
        return QStringLiteral("no udevd runs and none is installed (package udev)");
    // A second daemon would share /run/udisks2 with the machine's own.
    if (Running("udisksd"))
        return QStringLiteral("a udisksd already runs on this machine");
    return {};
}

// Only waits for the process to start, not for it to be ready; callers wait for readiness in their
// own way.
bool UDisksSandbox::StartDaemon(QProcess* process, const QString& program,
                                const QStringList& arguments, QString* why)
{
    process->setProgram(program);
    process->setArguments(arguments);
    // The daemons go with the test process, even when it crashes.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start();
    if (!process->waitForStarted(kStartMs)) {
        *why = QStringLiteral("%1 could not be started: %2").arg(program, process->errorString());
        return false;
    }
    return true;
}

bool UDisksSandbox::StartBus(QString* why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    // Other users reach the bus's socket, and read the images made here.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    // The socket is the file bus inside the temporary folder, filled into kBusConfig's %1 listen
    // address.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(
            QString::fromLatin1(kBusConfig).arg(m_dir.filePath(QStringLiteral("bus"))).toUtf8()) <
            0) {
        *why = QStringLiteral("the bus configuration cannot be written");
        return false;
    }
    file.close();

    // --print-address makes the daemon print its address as one line on standard output once it
    // listens.
    m_bus = std::make_unique<QProcess>();
    if (!StartDaemon(m_bus.get(), Find(QStringLiteral("dbus-daemon")),
                     {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                      QStringLiteral("--config-file=") + config, QStringLiteral("--print-address")},
                     why))
        return false;
    // The address line shows that the bus listens.
    QByteArray output;
    const QDeadlineTimer deadline(kStartMs);
    // Reads until a whole line arrives or the deadline passes; an exited daemon ends the wait
    // early and leaves the address empty.
    while (!output.contains('\n') && m_bus->waitForReadyRead(int(deadline.remainingTime())))
        output += m_bus->readAllStandardOutput();
    const QByteArray address = output.trimmed();
    if (address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon did not come up: %1")
                   .arg(QString::fromLocal8Bit(m_bus->readAllStandardError()).trimmed());
        return false;
    }
    // Set before this function's systemBus() call so that connection goes to the private bus; the
    // check below proves it did.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

    // The process's system bus must be this one, not the machine's: the bus
    // daemon tells its own process id.
    const QDBusConnection bus = QDBusConnection::systemBus();
    // Asked about org.freedesktop.DBus, the bus reports the process id of the bus daemon itself,
    // so only a match with m_bus proves the connection reaches it; no connection yields an empty
    // message and so an invalid reply.
    const QDBusReply<uint> pid =
        bus.isConnected() ? bus.interface()->call(QStringLiteral("GetConnectionUnixProcessID"),
                                                  QStringLiteral("org.freedesktop.DBus"))
                          : QDBusMessage();
    if (!pid.isValid() || qint64(pid.value()) != m_bus->processId()) {
        *why = QStringLiteral("the test process does not reach the private bus %1 (%2)")
                   .arg(QString::fromLatin1(address),
                        pid.isValid() ? QString::number(pid.value()) : pid.error().message());
        return false;
    }

    // A udevd already running on the machine is used; only otherwise is one started, and then
    // stopped with the sandbox.
    if (Running("systemd-udevd"))
        return true;
    m_udevd = std::make_unique<QProcess>();
    // Its output is never read, so it goes to the null device instead of filling pipes.
    m_udevd->setStandardOutputFile(QProcess::nullDevice());
    m_udevd->setStandardErrorFile(QProcess::nullDevice());
    if (!StartDaemon(m_udevd.get(), kUdevd, {}, why))
        return false;
    // Its control socket answers once it listens; until then a ping is refused.
    const QDeadlineTimer ready(kStartMs);
    QString failure;
    // Pings until udevd answers, each ping allowed up to 5 s; failure holds the last error for the
    // message.
    while (!UsbFormatter::Run(
        QStringLiteral("udevadm"),
        {QStringLiteral("control"), QStringLiteral("--ping"), QStringLiteral("--timeout=5")},
        &failure)) {
        // Waiting on its end also notices a udevd that gave up.
        if (ready.hasExpired() || m_udevd->waitForFinished(50)) {
            *why = QStringLiteral("udevd did not come up: %1").arg(failure);
            return false;
        }
    }
    return true;
}

bool UDisksSandbox::StartPolkit(const QByteArray& rules, QString* why)
{
    // Both must exist: the rules folder is the target of the bind mount below.
    const QString polkitd = QStringLiteral("/usr/lib/polkit-1/polkitd");
    const QString rulesDir = QStringLiteral("/etc/polkit-1/rules.d");
    if (!QFile::exists(polkitd) || !QFileInfo(rulesDir).isDir()) {
        *why = QStringLiteral("polkitd or %1 is missing (package polkitd)").arg(rulesDir);
        return false;
    }
    // The test's rules go into their own folder under the temporary folder, which is later mounted
    // over the system one.
    const QString own = m_dir.filePath(QStringLiteral("rules.d"));
    QDir().mkpath(own);
    QFile file(own + QStringLiteral("/10-orvane-test.rules"));
    if (!file.open(QIODevice::WriteOnly) || file.write(rules) != rules.size()) {
        *why = QStringLiteral("the polkit rules cannot be written");
        return false;
    }
    file.close();
    // Owner rwx, others read and search; the group gets nothing.
    QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                   QFileDevice::ExeOther);

    m_polkit = std::make_unique<QProcess>();
    // Merged channels so readAll in the failure message holds both its output and its errors.
    m_polkit->setProcessChannelMode(QProcess::MergedChannels);
    m_polkit->setProgram(polkitd);
    m_polkit->setArguments({QStringLiteral("--no-debug")});
    const QByteArray from = QFile::encodeName(own);
    const QByteArray onto = QFile::encodeName(rulesDir);
    // The machine's rules stay as they are: only this polkitd sees ours.
    m_polkit->setChildProcessModifier([from, onto] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Runs in the child between fork and exec: a new mount namespace, every mount made private
        // recursively so the bind does not propagate to the machine, then the bind; any failure
        // exits with 111, which the message below shows as exit 111. PR_SET_PDEATHSIG is set here
        // because this modifier is set directly rather than through StartDaemon.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(from.constData(), onto.constData(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(111);
    });
    const QDBusConnection bus = QDBusConnection::systemBus();
    const QString service = QStringLiteral("org.freedesktop.PolicyKit1");
    // The loop quits on the name's registration, on polkitd's exit or after kStartMs, whichever
    // comes first.
    QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(m_polkit.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    // The timer counts from here, so waitForStarted's time is part of the same 10 s.
    QTimer::singleShot(kStartMs, &loop, &QEventLoop::quit);
    m_polkit->start();
    if (!m_polkit->waitForStarted(kStartMs)) {
        *why = QStringLiteral("polkitd could not be started: %1").arg(m_polkit->errorString());
        return false;
    }
    // The loop runs only when the name is not there yet; the check after it is needed because the
    // loop also quits on exit or timeout.
    if (!bus.interface()->isServiceRegistered(service))
        loop.exec();
    if (!bus.interface()->isServiceRegistered(service)) {
        *why = QStringLiteral("polkitd did not take its name within %1 s (exit %2): %3")
                   .arg(kStartMs / 1000)
                   .arg(m_polkit->exitCode())
                   .arg(QString::fromLocal8Bit(m_polkit->readAll()).trimmed());
        return false;
    }
    return true;
}

bool UDisksSandbox::StartUDisks(QString* why)
{
    // Same pattern as StartPolkit, with the watcher and timer set up before StartDaemon starts
    // udisksd.
    m_udisks = std::make_unique<QProcess>();
    m_udisks->setProcessChannelMode(QProcess::MergedChannels);
    const QDBusConnection bus = QDBusConnection::systemBus();
    QDBusServiceWatcher watcher(kService, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(m_udisks.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kStartMs, &loop, &QEventLoop::quit);
    if (!StartDaemon(m_udisks.get(), kUDisksd, {}, why))
        return false;
    if (!bus.interface()->isServiceRegistered(kService))
        loop.exec();
    if (!bus.interface()->isServiceRegistered(kService)) {
        *why = QStringLiteral("udisksd did not take its name within %1 s: %2")
                   .arg(kStartMs / 1000)
                   .arg(QString::fromLocal8Bit(m_udisks->readAll()).trimmed());
        return false;
    }
    return true;
}

QString UDisksSandbox::AttachLoop(qint64 bytes, QString* why)
{
    // Named by the count of loops so far: the first is disk0.img; the image gets no partition
    // table, the loop device is the whole disk.
    const QString path = m_dir.filePath(QStringLiteral("disk%1.img").arg(m_loops.size()));
    QFile image(path);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(bytes)) {
        *why = QStringLiteral("the disk file cannot be made");
        return {};
    }
    image.close();
    QProcess losetup;
    losetup.start(Find(QStringLiteral("losetup")),
                  {QStringLiteral("-f"), QStringLiteral("--show"), path});
    if (!losetup.waitForFinished(-1) || losetup.exitCode() != 0) {
        *why = QStringLiteral("losetup failed: %1")
                   .arg(QString::fromLocal8Bit(losetup.readAllStandardError()).trimmed());
        return {};
    }
    const QString node = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    m_loops << node;
    QString ignored;
    // Waits up to 10 s for udev to handle the new device's events before the test goes on; a
    // failed settle is ignored.
    UsbFormatter::Run(QStringLiteral("udevadm"),
                      {QStringLiteral("settle"), QStringLiteral("--timeout=10")}, &ignored);
    return node;
}

UDisksSandbox::Disk UDisksSandbox::AttachDisk(qint64 bytes, bool gpt, QString* why)
{
    Disk disk;
    // Numbered after loops and disks so far, e.g. one loop and one disk give disk2.img.
    disk.file = m_dir.filePath(QStringLiteral("disk%1.img").arg(m_loops.size() + m_disks.size()));
    QFile image(disk.file);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(bytes)) {
        *why = QStringLiteral("the disk file cannot be made");
        return {};
    }
    image.close();
    // The last MiB stays free for GPT's backup table.
    const QByteArray table = gpt ? QStringLiteral("label: gpt\nstart=2048, size=%1, "
                                                  "type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n")
                                       .arg((bytes - 2 * 1024 * 1024) / 512)
                                       .toUtf8()
                                 : QByteArray("start=2048, type=c\n");
    // For GPT with 64 MiB: (64 - 2) MiB / 512 = 126976 sectors from sector 2048, ending at 63 MiB;
    // MBR uses type c and runs to the end.
    QProcess sfdisk;
    // The script goes in on standard input; closing it lets sfdisk apply it.
    sfdisk.start(Find(QStringLiteral("sfdisk")), {QStringLiteral("-q"), disk.file});
    sfdisk.write(table);
    sfdisk.closeWriteChannel();
    if (!sfdisk.waitForFinished(-1) || sfdisk.exitCode() != 0) {
        *why = QStringLiteral("sfdisk failed: %1")
                   .arg(QString::fromLocal8Bit(sfdisk.readAllStandardError()).trimmed());
        return {};
    }
    QProcess losetup;
    losetup.start(Find(QStringLiteral("losetup")),
                  {QStringLiteral("-f"), QStringLiteral("--show"), disk.file});
    if (!losetup.waitForFinished(-1) || losetup.exitCode() != 0) {
        *why = QStringLiteral("losetup failed: %1")
                   .arg(QString::fromLocal8Bit(losetup.readAllStandardError()).trimmed());
        return {};
    }
    disk.disk = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    // Recorded before partx so Stop detaches the device even when a later step fails.
    m_disks << disk.disk;
    // This kernel's loop devices scan no partition table; partx tells it.
    QString failure;
    // A failed partx is tolerated when the p1 node exists anyway; /dev/loop4 gives /dev/loop4p1.
    if (!UsbFormatter::Run(QStringLiteral("partx"), {QStringLiteral("-a"), disk.disk}, &failure) &&
        !QFile::exists(disk.disk + QStringLiteral("p1"))) {
        *why = failure;
        return {};
    }
    disk.partition = disk.disk + QStringLiteral("p1");
    QString ignored;
    UsbFormatter::Run(QStringLiteral("udevadm"),
                      {QStringLiteral("settle"), QStringLiteral("--timeout=10")}, &ignored);
    return disk;
}

bool UDisksSandbox::Knows(const QString& node)
{
    // ResolveDevice with a path spec returns the object paths udisksd holds for that node; an
    // error reply or an empty list means it does not know the node, so tests can poll this after
    // attaching.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
        QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("ResolveDevice"));
    call << QVariantMap{{QStringLiteral("path"), node}} << QVariantMap();
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    return reply.type() == QDBusMessage::ReplyMessage &&
           !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)).isEmpty();
}

void UDisksSandbox::Stop()
{
    QString ignored;
    for (const QString& node : std::as_const(m_loops)) {
        // The mount table is read again for each device because earlier unmounts changed it.
        QFile table(QStringLiteral("/proc/self/mounts"));
        const QString mounts =
            table.open(QIODevice::ReadOnly) ? QString::fromUtf8(table.readAll()) : QString();
        // Each mount point of the loop is unmounted; the rmdir below removes the folder only if it
        // is empty.
        for (const QString& point : UsbFormatter::MountPointsOf(node, mounts)) {
            UsbFormatter::Run(QStringLiteral("umount"), {QStringLiteral("--"), point}, &ignored);
            // Only an emptied folder goes; the daemon's own are gone already.
            QDir().rmdir(point);
        }
        UsbFormatter::Run(QStringLiteral("losetup"), {QStringLiteral("-d"), node}, &ignored);
    }
    m_loops.clear();
    for (const QString& node : std::as_const(m_disks)) {
        QFile table(QStringLiteral("/proc/self/mounts"));
        const QString mounts =
            table.open(QIODevice::ReadOnly) ? QString::fromUtf8(table.readAll()) : QString();
        // For disks the partition's mount points are searched, not the whole device's.
        const QString partition = node + QStringLiteral("p1");
        for (const QString& point : UsbFormatter::MountPointsOf(partition, mounts)) {
            UsbFormatter::Run(QStringLiteral("umount"), {QStringLiteral("--"), point}, &ignored);
            QDir().rmdir(point);
        }
        // partx -d removes the partition node before the loop device itself is detached.
        UsbFormatter::Run(QStringLiteral("partx"), {QStringLiteral("-d"), node}, &ignored);
        UsbFormatter::Run(QStringLiteral("losetup"), {QStringLiteral("-d"), node}, &ignored);
    }
    // Cleared so a second Stop finds nothing left to detach.
    m_disks.clear();
    // Daemons stop after the devices are gone, in the reverse order of starting, the bus last
    // since the others are connected to it.
    StopProcess(m_udisks);
    StopProcess(m_polkit);
    StopProcess(m_udevd);
    StopProcess(m_bus);
}
