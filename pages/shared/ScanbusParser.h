#pragma once

#include <QString>
#include <QStringList>

class IPlatform;

// Reading the drive scan of cdrecord ("-scanbus"). A drive line looks like
//   "\t1,0,0\t  100) 'VENDORX' 'DVD WRITER 123 ' '1.00' Removable CD-ROM"

// The SCSI address ("1,0,0") and the device name ("VENDORX DVD WRITER 123 1.00",
// quotes removed, runs of blanks collapsed) of a drive line. False, with a log
// line, for empty slots, headers and everything else.
bool SplitScanbusLine(const QString& line, QString* address, QString* name);

// The drive row for a scan line: [device node + ": " + name, address] when the
// line reports a drive that the platform can find; otherwise an empty list.
QStringList ParseScanbusLine(const QString& line, IPlatform& platform);
// The same against the installed platform.
QStringList ParseScanbusLine(const QString& line);
