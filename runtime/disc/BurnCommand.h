#pragma once

#include <QString>
#include <QStringList>

// Command lines of the disc burn and the drive scan (cdrecord, here wodim).
namespace BurnCommand {

// An image can be burnt when the trimmed path names an existing file whose
// name ends in ".iso" in any case.
bool IsValidImage(const QString& path);

// The drive scan: "-scanbus".
QStringList ScanArguments();

// One uninterrupted pass, ejecting the disc afterwards:
// -v -eject dev=ADDRESS -sao driveropts=burnfree IMAGE.
QStringList DiscBurnArguments(const QString& address, const QString& image);

} // namespace BurnCommand
