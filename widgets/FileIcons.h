#pragma once

#include <QIcon>
#include <QString>

// Icon and type text of a file by its extension, for the item views. Each
// extension is looked up once (GUI thread only) and cached for the program's life.
namespace Util {

// The icon of the extension's MIME type from the icon theme, else the generic file icon.
QIcon FileIcon(const QString& name);

// The MIME type's description ("PDF document"), "<EXT> File" for an unknown
// extension, empty for a name without extension.
QString FileType(const QString& name);

} // namespace Util
