/*
 * Argument lists for the disc read and the eject; each value is joined to its option as a single
 * argument.
 */
#include "runtime/disc/CopyCommand.h"

namespace CopyCommand {

QStringList ReadArguments(const QString& address, const QString& file)
{
    return {QStringLiteral("-dev=") + address, QStringLiteral("-f=") + file};
}

QStringList EjectArguments(const QString& address)
{
    return {QStringLiteral("-dev=") + address, QStringLiteral("-eject")};
}

} // namespace CopyCommand
