#pragma once

#include "runtime/image/Iso9660Reader.h"
#include "runtime/items/Item.h"

#include <QString>
#include <QStringList>

// The edit page's items for a loaded image: the tree the image's reader gives
// (Rock Ridge, else Joliet, else ISO 9660 names), which is the tree xorriso
// loads and the save edits. Entries the item tree cannot show truly (a name
// holding its separator "\", a name no path can hold) are left out and named.
class EditImageTree final
{
public:
    struct Result
    {
        Item root; // the top folder; its children are the shown entries
        // Shown as a message names them: quoted, control characters written out.
        QStringList backslashNames;
        QStringList unsafeNames;
        QStringList renamedNames;
    };

    // hiddenPath: an entry of the image the page never shows (the old boot
    // catalog, which the save rebuilds); empty for none.
    static Result Build(const Iso9660Reader::Volume& volume, const QString& hiddenPath);

    // A path of the image ("a/b", "" for the top folder) as a message shows it.
    static QString Shown(const QString& path);
    // The messages the load shows for what was left out or renamed; empty
    // texts for none.
    static QStringList Notes(const Result& result);
};
