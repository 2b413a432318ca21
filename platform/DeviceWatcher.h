#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Watches the kernel's block devices through libudev and reports a disk or
// partition that comes or goes. Optical drives stay silent on media changes.
class DeviceWatcher final : public QObject
{
    Q_OBJECT
public:
    explicit DeviceWatcher(QObject* parent = nullptr);
    ~DeviceWatcher() override;

    // Whether the udev monitor could be opened (false in containers without udev).
    bool IsActive() const { return m_notifier != nullptr; }

    // One event as udev reports it ("add"/"remove"/"change", "disk"/"partition", "sdb1").
    // This is the seam tests drive.
    void HandleEvent(const QString& action, const QString& devtype, const QString& sysname);

    // True for the events that change the set of volumes.
    static bool IsVolumeChange(const QString& action, const QString& devtype,
                               const QString& sysname);

signals:
    void sigdrivechange();

private slots:
    void onReadable();

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};
