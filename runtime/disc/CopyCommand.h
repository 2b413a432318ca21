#pragma once

#include <QString>
#include <QStringList>

// Command lines of the disc read, readcd (here readom), and of the
// eject through cdrecord (here wodim).
namespace CopyCommand {

// -dev=ADDRESS -f=FILE
QStringList ReadArguments(const QString& address, const QString& file);

// -dev=ADDRESS -eject
QStringList EjectArguments(const QString& address);

} // namespace CopyCommand
