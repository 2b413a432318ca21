#pragma once

#include <QString>

// The folder each kind of file dialog opened last, kept between runs in the
// user's settings (the XDG config folder, orvane/orvane.conf).
namespace RecentFolders {

enum Kind
{
    Images,       // ISO images opened or saved
    Destinations, // folders that receive extracted or exported files
    Sources       // files and folders put into an image
};

// The remembered folder when it still exists, else the home folder.
QString StartFolder(Kind kind);
// Remembers folder (a folder, not a file) for the next dialog of that kind.
void Remember(Kind kind, const QString& folder);

} // namespace RecentFolders
