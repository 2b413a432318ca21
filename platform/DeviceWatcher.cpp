/*
 * Turns the kernel's udev events for block devices into one sigdrivechange per burst. The
 * constructor sets up the single-shot burst timer first, so HandleEvent works even without udev.
 * It then opens a netlink monitor filtered to the block subsystem and watches the monitor's
 * descriptor with a QSocketNotifier. onReadable takes one device per wakeup and passes its action,
 * type and name to HandleEvent, which restarts the burst timer for volume changes.
 */
#include "platform/DeviceWatcher.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <libudev.h>

DeviceWatcher::DeviceWatcher(QObject* parent) : QObject(parent), m_burst(new QTimer(this))
{
    m_burst->setSingleShot(true);
    m_burst->setInterval(BurstMs);
    // The signal fires only after BurstMs have passed with no further restart of the timer.
    connect(m_burst, &QTimer::timeout, this, &DeviceWatcher::sigdrivechange);
    m_udev = udev_new();
    // Without a working monitor, m_notifier stays null, so IsActive reports false; HandleEvent
    // still works.
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        qDebug() << "DeviceWatcher: no udev monitor, device changes are not followed";
        return;
    }
    const int fd = udev_monitor_get_fd(m_monitor);
    if (fd < 0)
        return;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceWatcher::onReadable);
}

DeviceWatcher::~DeviceWatcher()
{
    // The notifier is deleted before the monitor whose descriptor it watches is released.
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void DeviceWatcher::onReadable()
{
    // One queued device is read per wakeup; a null result leaves nothing to report.
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return;
    // udev may return null for a missing property. It becomes an empty string, which none of the
    // checks in HandleEvent match.
    const auto text = [](const char* value) { return QString::fromLocal8Bit(value ? value : ""); };
    HandleEvent(text(udev_device_get_action(device)), text(udev_device_get_devtype(device)),
                text(udev_device_get_sysname(device)));
    udev_device_unref(device);
}

bool DeviceWatcher::IsVolumeChange(const QString& action, const QString& devtype,
                                   const QString& sysname)
{
    // Example: "add", "disk", "sdb" is a volume change. "change", "disk", "sr0" is not, and
    // neither is "add", "partition", "loop0p1".
    if (action != QLatin1String("add") && action != QLatin1String("remove"))
        return false;
    if (devtype != QLatin1String("disk") && devtype != QLatin1String("partition"))
        return false;
    // Loop and RAM devices come and go without being drives a user plugs in;
    // an optical drive that comes (a USB burner) is one.
    return !sysname.startsWith(QLatin1String("loop")) &&
           !sysname.startsWith(QLatin1String("ram")) && !sysname.startsWith(QLatin1String("zram"));
}

// Example: events every 100 ms keep restarting the 300 ms timer. Once 2000 ms have passed since
// the burst's first event, further events no longer restart it, so the signal comes at most 300 ms
// after the last restart.
void DeviceWatcher::StartBurst()
{
    // A burst that never pauses is still reported, once it has lasted a while.
    if (!m_burst->isActive())
        m_burstClock.start();
    else if (m_burstClock.elapsed() > LongestBurstMs)
        return;
    m_burst->start();
}

void DeviceWatcher::HandleEvent(const QString& action, const QString& devtype,
                                const QString& sysname)
{
    qDebug() << "收到事件 " << action << devtype << sysname;
    // Only additions and removals of disks and partitions start a burst; change events are just
    // logged.
    const bool volume = IsVolumeChange(action, devtype, sysname);
    if (action == QLatin1String("remove")) {
        if (volume) {
            qDebug() << "USB_设备移除";
            StartBurst();
        }
        qDebug() << "DBT_DEVICEREMOVECOMPLETE";
    } else if (action == QLatin1String("change")) {
        qDebug() << "DBT_DEVICETYPESPECIFIC ";
    } else if (action == QLatin1String("add")) {
        if (volume)
            StartBurst();
        qDebug() << "DBT_DEVICEARRIVAL";
    }
}
