/*
 * Carries out the LinuxScsi functions with ioctl() on a descriptor that needs no disc. The address
 * comes from SCSI_IOCTL_GET_IDLUN or, failing that, from the sg driver's SG_GET_SCSI_ID. Each
 * command goes through one SG_IO header with its own sense buffer.
 */
#include "platform/LinuxScsi.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// SCSI_IOCTL_GET_IDLUN packs the address into one word:
// bits 0-7 target, 8-15 lun, 16-23 channel, 24-31 host number.
struct IdLun
{
    int dev_id;
    int host_unique_id;
};

constexpr int kSenseLength = 96;
// SG_IO's timeout is in milliseconds: 6000 × 1000 ms is 100 minutes.
constexpr unsigned kTimeoutMs = 6000u * 1000u;

} // namespace

namespace LinuxScsi {

int Open(const QString& node)
{
    const QByteArray path = node.toLocal8Bit();
    int fd;
    // An open() interrupted by a signal is retried; other failures return -1 with errno kept.
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

int QueryAddress(int fd, ScsiAddress* address)
{
    IdLun idlun{};
    if (::ioctl(fd, SCSI_IOCTL_GET_IDLUN, &idlun) == 0) {
        address->target = idlun.dev_id & 0xff;
        address->lun = (idlun.dev_id >> 8) & 0xff;
        address->path = (idlun.dev_id >> 16) & 0xff;
        address->port = (idlun.dev_id >> 24) & 0xff;
        return 0;
    }
    const int idlunError = errno;
    // The sg driver answers the same question in its own structure.
    sg_scsi_id id{};
    if (::ioctl(fd, SG_GET_SCSI_ID, &id) == 0) {
        address->port = id.host_no;
        address->path = id.channel;
        address->target = id.scsi_id;
        address->lun = id.lun;
        return 0;
    }
    // The first ioctl's error is reported when it set one, else the second's.
    return idlunError ? idlunError : errno;
}

int SendCommand(int fd, const unsigned char* cdb, int cdbLength, unsigned char* data,
                int dataLength, ScsiDirection direction)
{
    if (cdbLength <= 0 || cdbLength > 16 || dataLength < 0)
        return EINVAL;
    // cdbLength was checked to be 1 to 16, so the copy stays inside this zeroed buffer.
    unsigned char command[16] = {};
    std::memcpy(command, cdb, static_cast<size_t>(cdbLength));
    unsigned char sense[kSenseLength] = {};

    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = static_cast<unsigned char>(cdbLength);
    io.cmdp = command;
    io.mx_sb_len = kSenseLength;
    io.sbp = sense;
    io.timeout = kTimeoutMs;
    io.dxfer_len = static_cast<unsigned>(dataLength);
    io.dxferp = dataLength > 0 ? data : nullptr;
    switch (direction) {
    case ScsiDataIn:
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        break;
    case ScsiDataOut:
        io.dxfer_direction = SG_DXFER_TO_DEV;
        break;
    case ScsiDataNone:
        io.dxfer_direction = SG_DXFER_NONE;
        break;
    }
    // With no bytes to move, the transfer is marked as none whatever direction was asked.
    if (dataLength == 0)
        io.dxfer_direction = SG_DXFER_NONE;
    // The sense buffer and io.status are dropped: 0 only says the kernel carried the command.
    return ::ioctl(fd, SG_IO, &io) == 0 ? 0 : errno;
}

} // namespace LinuxScsi
