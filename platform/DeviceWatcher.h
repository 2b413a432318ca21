#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;
struct udev;
struct udev_monitor;

// Watches the kernel's block devices through libudev and reports a disk or
// partition that comes or goes, an optical drive too. Optical drives stay
// silent on media changes. One stick raises a burst of events (the disk, then
// each partition): a burst is reported once, when it has been quiet for
// BurstMs, so that the pages scan once.
class DeviceWatcher final : public QObject
{
    Q_OBJECT
public:
    static constexpr int BurstMs = 300;
    static constexpr int LongestBurstMs = 2000;

    explicit DeviceWatcher(QObject* parent = nullptr);
    ~DeviceWatcher() override;

    // Whether the udev monitor could be opened (false in containers without udev).
    bool IsActive() const { return m_notifier != nullptr; }

    // One event as udev reports it ("add"/"remove"/"change", "disk"/"partition", "sdb1").
    // This is the seam tests drive.
    void HandleEvent(const QString& action, const QString& devtype, const QString& sysname);

    // True for the events that change the set of drives and volumes.
    static bool IsVolumeChange(const QString& action, const QString& devtype,
                               const QString& sysname);

signals:
    void sigdrivechange();

private slots:
    void onReadable();

private:
    void StartBurst();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_burst = nullptr;
    QElapsedTimer m_burstClock;
};
