#pragma once

#include "platform/ScsiTypes.h"

#include <QString>

// Talks to a SCSI-speaking block device (an optical drive) through its device
// node: its address on the SCSI bus and raw commands through SG_IO.
namespace LinuxScsi {

// Opens the node read-only and non-blocking (no disc needed). Returns the
// file descriptor, or -1 with errno set.
int Open(const QString& node);
void Close(int fd);

// Host number (as port), channel, target and lun of the device. Returns 0 or
// the system error code.
int QueryAddress(int fd, ScsiAddress* address);

// Sends one command block (at most 16 bytes) with a data buffer. Returns 0
// when the kernel accepted and ran the command, else the system error code;
// the SCSI status and sense data are not judged here.
int SendCommand(int fd, const unsigned char* cdb, int cdbLength, unsigned char* data,
                int dataLength, ScsiDirection direction);

} // namespace LinuxScsi
