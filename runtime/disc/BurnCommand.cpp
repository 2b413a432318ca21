/*
 * Builds wodim's argument lists and checks an image path before a burn; nothing here starts a
 * tool.
 */
#include "runtime/disc/BurnCommand.h"

#include <QFileInfo>

namespace BurnCommand {

bool IsValidImage(const QString& path)
{
    const QString trimmed = path.trimmed();
    // The trimmed path is used both for the check and for the lookup. "disc.ISO" passes;
    // "disc.iso.bak" does not.
    if (trimmed.isEmpty() || !trimmed.toLower().endsWith(QLatin1String(".iso")))
        return false;
    // A folder or a missing path is not a file.
    return QFileInfo(trimmed).isFile();
}

QStringList ScanArguments()
{
    return {QStringLiteral("-scanbus")};
}

QStringList DiscBurnArguments(const QString& address, const QString& image)
{
    // The address is joined to "dev=" as one argument, and the image comes last.
    return {QStringLiteral("-v"),
            QStringLiteral("-eject"),
            QStringLiteral("dev=") + address,
            QStringLiteral("-sao"),
            QStringLiteral("driveropts=burnfree"),
            image};
}

} // namespace BurnCommand
