/*
 * Stores one folder per dialog kind under a fixed settings key. StartFolder reads it back and
 * falls back to the home folder when the stored path no longer names a directory, while Remember
 * stores only existing directories, as absolute paths.
 */
#include "widgets/RecentFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace RecentFolders {

namespace {

QString Key(Kind kind)
{
    switch (kind) {
    case Images:
        return QStringLiteral("folders/images");
    case Destinations:
        return QStringLiteral("folders/destinations");
    case Sources:
        return QStringLiteral("folders/sources");
    }
    // Reached only for a value outside the three kinds.
    return QString();
}

// Named here rather than through the application's names: an organisation
// name set on the application would also move the data folder.
const char* const kOrganisation = "orvane";
const char* const kApplication = "orvane";

} // namespace

QString StartFolder(Kind kind)
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QLatin1String(kOrganisation), QLatin1String(kApplication));
    const QString folder = settings.value(Key(kind)).toString();
    // A folder deleted or moved since it was stored falls back to home.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

void Remember(Kind kind, const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kOrganisation),
                       QLatin1String(kApplication));
    // Absolute, so a relative path stays valid whatever the working directory.
    settings.setValue(Key(kind), QFileInfo(folder).absoluteFilePath());
}

} // namespace RecentFolders
