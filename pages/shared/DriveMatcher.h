#pragma once

#include "platform/ScsiTypes.h"

#include <QString>

class IPlatform;

// Finds the device node of the optical drive that cdrecord reports at a SCSI
// address "bus,target,lun": by the drive's address (host, target, lun; the
// channel is not compared), or, where the address cannot be asked, by the
// product name its INQUIRY reply carries. Empty when no drive matches.
QString FindOpticalDriveNode(const QString& address, const QString& name, IPlatform& platform);

// Sends one SCSI command to an open drive; true when the system carried it
// (the SCSI status is not judged).
bool CarryCdb(IPlatform& platform, int handle, const unsigned char* cdb, int cdbLength,
              unsigned char* data, int dataLength, ScsiDirection direction);
