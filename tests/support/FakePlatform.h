#pragma once

#include "platform/IPlatform.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Stands in for the machine in tests: installs itself as the platform for its
// lifetime and holds drives the test describes. Optical drives answer the
// address question and INQUIRY as configured; removable drives are device
// nodes with a capacity.
//
//   FakePlatform machine;
//   machine.AddOpticalDrive(FakePlatform::Optical("/dev/sr0", 1, 0, 0, "DVD WRITER 123"));
//   machine.AddRemovableDrive("/dev/sdb1", 8 * GiB);
class FakePlatform final : public IPlatform
{
public:
    struct OpticalDrive
    {
        QString node;
        ScsiAddress address;
        QString vendor;
        QString model;
        QString revision;
        QByteArray product;         // INQUIRY bytes 16-31, as the drive sends them
        bool opens = true;          // false: opening fails as without access rights
        bool answersAddress = true; // false: the address question is not supported
        bool answersInquiry = true; // false: the INQUIRY fails
    };

    // A drive that answers everything; product defaults to the model.
    static OpticalDrive Optical(const QString& node, int port, int target, int lun,
                                const QString& model, int path = 0);

    FakePlatform();
    ~FakePlatform() override;
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    void AddOpticalDrive(const OpticalDrive& drive);
    void AddRemovableDrive(const QString& node, quint64 capacity = 0);
    // Adding a drive again changes its capacity.
    // Unplugs a drive of either kind.
    void RemoveDrive(const QString& node);
    void ClearDrives();
    // Capacity reported for a path that is not a removable drive node.
    void SetCapacity(const QString& path, quint64 bytes);

    // Drive handles opened and not closed yet.
    int OpenHandleCount() const { return int(m_handles.size()); }
    // Every SCSI command block sent, in order.
    const QList<QByteArray>& SentCommands() const { return m_commands; }

    // Sticks: a folder stands for the mounted file system of a node. Formatting
    // empties the folder and hands it back; a failure text set for a step
    // ("format", "bootsector", "unmount") makes that step fail with it;
    // "bootcheck" is the refusal a write with a boot sector gets, "rights" the
    // refusal every write gets.
    void SetStickFolder(const QString& node, const QString& folder);
    void FailStep(const QString& step, const QString& error);
    // A held step ("format", "bootsector") waits until the write is stopped.
    void HoldStep(const QString& step) { m_held << step; }
    // Every stick call as "format <node> <file system> <label>",
    // "bootsector <node> <file system>" or "unmount <node>".
    const QStringList& StickCalls() const { return m_stickCalls; }
    // Between the write's question to the platform and its end.
    bool HoldsStick() const { return m_holdsStick; }
    // Called with each stick call as it is made (on the caller's thread), e.g.
    // to look at the page at that moment.
    void OnStickCall(std::function<void(const QString&)> observer) { m_observer = observer; }

    quint64 VolumeCapacity(const QString& path) override;
    QList<OpticalDriveInfo> OpticalDrives() override;
    QStringList RemovableDrives() override;
    DriveType TypeOfDrive(const QString& node) override;
    int OpenDrive(const QString& node) override;
    void CloseDrive(int handle) override;
    int DriveScsiAddress(int handle, ScsiAddress* address) override;
    int SendScsiCommand(int handle, const unsigned char* cdb, int cdbLength, unsigned char* data,
                        int dataLength, ScsiDirection direction) override;
    QString StickWriteRefusal(const QString& node, bool bootSector) override;
    FormatOutcome FormatVolume(const QString& node, const QString& fileSystem, const QString& label,
                               const StopFlag* stop) override;
    bool UnmountVolume(const QString& node, QString* error) override;
    bool WriteBootSector(const QString& node, const QString& fileSystem, QString* error,
                         const StopFlag* stop) override;
    void EndStickWrite() override;

private:
    const OpticalDrive* DriveOf(int handle) const;
    void RecordStickCall(const QString& call);
    // Waits while step is held and no stop came; true when stopped.
    bool Hold(const QString& step, const StopFlag* stop);

    QList<OpticalDrive> m_optical;
    QStringList m_removable;
    QMap<QString, quint64> m_capacities;
    QHash<int, QString> m_handles;
    int m_nextHandle = 3;
    QList<QByteArray> m_commands;
    QMap<QString, QString> m_stickFolders;
    QMap<QString, QString> m_failures;
    QStringList m_stickCalls;
    QStringList m_held;
    bool m_holdsStick = false;
    std::function<void(const QString&)> m_observer;
};
