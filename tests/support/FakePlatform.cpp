/*
 * Fakes the machine's drives for tests, driven entirely by what the test adds. Optical drives hand
 * out integer handles mapped to their node; the address question and INQUIRY look the drive up
 * again through the handle on every call. Stick calls are logged in order, can be made to fail
 * with a set text, and can be held until the caller's stop flag is raised.
 */
#include "tests/support/FakePlatform.h"

#include "platform/Platform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <cerrno>
#include <cstring>

namespace {

// Standard INQUIRY reply layout.
constexpr int kPeripheralType = 0;  // 5: CD/DVD device
constexpr int kVendorOffset = 8;    // 8 bytes
constexpr int kProductOffset = 16;  // 16 bytes
constexpr int kRevisionOffset = 32; // 4 bytes

// Writes bytes at offset, cut or padded with blanks to width, and never past replyLength, so a
// short reply buffer gets only what fits. Example: "VENDORX" (7 bytes) at width 8 fills bytes 8-15
// with "VENDORX ".
void PutField(unsigned char* reply, int replyLength, int offset, const QByteArray& bytes, int width)
{
    for (int i = 0; i < width && offset + i < replyLength; ++i)
        reply[offset + i] = i < bytes.size() ? static_cast<unsigned char>(bytes.at(i)) : ' ';
}

} // namespace

// Vendor and revision are fixed; a test that needs other INQUIRY bytes or a failing drive changes
// product or the flags on the returned copy before adding it.
FakePlatform::OpticalDrive FakePlatform::Optical(const QString& node, int port, int target, int lun,
                                                 const QString& model, int path)
{
    OpticalDrive drive;
    drive.node = node;
    drive.address.port = port;
    drive.address.path = path;
    drive.address.target = target;
    drive.address.lun = lun;
    drive.vendor = QStringLiteral("VENDORX");
    drive.model = model;
    drive.revision = QStringLiteral("1.00");
    drive.product = model.toLatin1();
    return drive;
}

FakePlatform::FakePlatform()
{
    Platform::Install(this);
}

// Installs nullptr, not whatever platform was installed before this one.
FakePlatform::~FakePlatform()
{
    Platform::Install(nullptr);
}

void FakePlatform::AddOpticalDrive(const OpticalDrive& drive)
{
    m_optical.append(drive);
}

// A node already present is not listed twice; only its capacity is replaced.
void FakePlatform::AddRemovableDrive(const QString& node, quint64 capacity)
{
    if (!m_removable.contains(node))
        m_removable.append(node);
    m_capacities.insert(node, capacity);
}

void FakePlatform::RemoveDrive(const QString& node)
{
    m_removable.removeAll(node);
    m_capacities.remove(node);
    // Walks backwards so removeAt does not skip the entry after a removed one.
    for (int i = m_optical.size() - 1; i >= 0; --i) {
        if (m_optical.at(i).node == node)
            m_optical.removeAt(i);
    }
}

// Only capacities of removable nodes go; those set with SetCapacity for other paths, stick folders
// and open handles stay.
void FakePlatform::ClearDrives()
{
    m_optical.clear();
    for (const QString& node : std::as_const(m_removable))
        m_capacities.remove(node);
    m_removable.clear();
}

void FakePlatform::SetCapacity(const QString& path, quint64 bytes)
{
    m_capacities.insert(path, bytes);
}

// Any unknown path reports 0.
quint64 FakePlatform::VolumeCapacity(const QString& path)
{
    return m_capacities.value(path, 0);
}

QList<OpticalDriveInfo> FakePlatform::OpticalDrives()
{
    QList<OpticalDriveInfo> drives;
    for (const OpticalDrive& drive : std::as_const(m_optical))
        drives.append({drive.node, drive.vendor, drive.model, drive.revision});
    return drives;
}

QStringList FakePlatform::RemovableDrives()
{
    return m_removable;
}

DriveType FakePlatform::TypeOfDrive(const QString& node)
{
    for (const OpticalDrive& drive : std::as_const(m_optical)) {
        if (drive.node == node)
            return DriveType::Optical;
    }
    return m_removable.contains(node) ? DriveType::Removable : DriveType::Unknown;
}

int FakePlatform::OpenDrive(const QString& node)
{
    for (const OpticalDrive& drive : std::as_const(m_optical)) {
        if (drive.node != node)
            continue;
        if (!drive.opens)
            return -1;
        // Handles start at 3 and only grow, so a closed handle is never handed out again.
        const int handle = m_nextHandle++;
        m_handles.insert(handle, node);
        return handle;
    }
    return -1;
}

void FakePlatform::CloseDrive(int handle)
{
    m_handles.remove(handle);
}

// Handles map to a node, not to a list entry, so once the drive is removed its handle finds
// nothing. The returned pointer is valid only until m_optical next changes.
const FakePlatform::OpticalDrive* FakePlatform::DriveOf(int handle) const
{
    const auto it = m_handles.constFind(handle);
    if (it == m_handles.constEnd())
        return nullptr;
    for (const OpticalDrive& drive : m_optical) {
        if (drive.node == it.value())
            return &drive;
    }
    return nullptr;
}

// Returns an errno value, 0 on success: EBADF for a handle that is unknown, closed or whose drive
// was removed, ENOTTY when the drive does not answer.
int FakePlatform::DriveScsiAddress(int handle, ScsiAddress* address)
{
    const OpticalDrive* drive = DriveOf(handle);
    if (!drive)
        return EBADF;
    if (!drive->answersAddress)
        return ENOTTY;
    *address = drive->address;
    return 0;
}

int FakePlatform::SendScsiCommand(int handle, const unsigned char* cdb, int cdbLength,
                                  unsigned char* data, int dataLength, ScsiDirection direction)
{
    // Recorded before the handle is checked, so even failed sends appear in SentCommands.
    m_commands.append(QByteArray(reinterpret_cast<const char*>(cdb), cdbLength));
    const OpticalDrive* drive = DriveOf(handle);
    if (!drive)
        return EBADF;
    if (!drive->answersInquiry)
        return EIO;
    // Only a 6-byte INQUIRY with incoming data fills the buffer; any other command succeeds and
    // leaves data untouched.
    if (cdbLength == 6 && cdb[0] == 0x12 && direction == ScsiDataIn && dataLength > 0) {
        std::memset(data, 0, static_cast<size_t>(dataLength));
        data[kPeripheralType] = 5;
        PutField(data, dataLength, kVendorOffset, drive->vendor.toLatin1(), 8);
        // Drives pad the product with blanks; an empty one stays all zero bytes.
        if (!drive->product.isEmpty())
            PutField(data, dataLength, kProductOffset, drive->product, 16);
        PutField(data, dataLength, kRevisionOffset, drive->revision.toLatin1(), 4);
    }
    return 0;
}

void FakePlatform::SetStickFolder(const QString& node, const QString& folder)
{
    m_stickFolders.insert(node, folder);
}

void FakePlatform::FailStep(const QString& step, const QString& error)
{
    m_failures.insert(step, error);
}

void FakePlatform::RecordStickCall(const QString& call)
{
    m_stickCalls << call;
    if (m_observer)
        m_observer(call);
}

// Returns false at once when step is not held. Otherwise polls every 10 ms for at most 30 s; if no
// stop comes in that time it returns false and the step carries on as normal.
bool FakePlatform::Hold(const QString& step, const StopFlag* stop)
{
    if (!m_held.contains(step))
        return false;
    const QDeadlineTimer patience(30000);
    while (!IsStopped(stop) && !patience.hasExpired())
        QThread::msleep(10);
    return IsStopped(stop);
}

QString FakePlatform::StickWriteRefusal(const QString& /*node*/, bool bootSector)
{
    // Set before any refusal is returned, so HoldsStick is true even for a refused write.
    m_holdsStick = true;
    // "rights" wins over "bootcheck"; a missing key yields an empty string, which means no
    // refusal.
    if (m_failures.contains(QStringLiteral("rights")))
        return m_failures.value(QStringLiteral("rights"));
    return bootSector ? m_failures.value(QStringLiteral("bootcheck")) : QString();
}

FormatOutcome FakePlatform::FormatVolume(const QString& node, const QString& fileSystem,
                                         const QString& label, const StopFlag* stop)
{
    // Logged before any failure check, so failed steps still appear in StickCalls.
    RecordStickCall(QStringLiteral("format %1 %2 %3").arg(node, fileSystem, label));
    FormatOutcome outcome;
    if (m_failures.contains(QStringLiteral("format"))) {
        outcome.error = m_failures.value(QStringLiteral("format"));
        return outcome;
    }
    const QString folder = m_stickFolders.value(node);
    QDir dir(folder);
    // The folder is wiped and made again so every format hands back an empty mount point; a node
    // with no folder fails here.
    if (folder.isEmpty() || !dir.removeRecursively() || !QDir().mkpath(folder)) {
        outcome.error = QStringLiteral("Formatting failed: no folder stands for %1.").arg(node);
        return outcome;
    }
    // The hold comes after the wipe, so a stopped format still leaves the folder empty.
    if (Hold(QStringLiteral("format"), stop)) {
        outcome.error = QStringLiteral("mkfs.vfat was stopped.");
        return outcome;
    }
    outcome.ok = true;
    outcome.mountPoint = folder;
    return outcome;
}

bool FakePlatform::WriteBootSector(const QString& node, const QString& fileSystem, QString* error,
                                   const StopFlag* stop)
{
    RecordStickCall(QStringLiteral("bootsector %1 %2").arg(node, fileSystem));
    // Unlike FormatVolume, the hold is checked before the failure text, so a held step that is
    // stopped reports the stop even when a failure is also set.
    if (Hold(QStringLiteral("bootsector"), stop)) {
        *error = QStringLiteral("syslinux was stopped.");
        return false;
    }
    if (m_failures.contains(QStringLiteral("bootsector"))) {
        *error = m_failures.value(QStringLiteral("bootsector"));
        return false;
    }
    return true;
}

bool FakePlatform::UnmountVolume(const QString& node, QString* error)
{
    RecordStickCall(QStringLiteral("unmount %1").arg(node));
    if (m_failures.contains(QStringLiteral("unmount"))) {
        *error = m_failures.value(QStringLiteral("unmount"));
        return false;
    }
    return true;
}

void FakePlatform::EndStickWrite()
{
    m_holdsStick = false;
}
