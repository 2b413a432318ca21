#include "runtime/extract/ExtractCommand.h"

#include "runtime/items/ItemPaths.h"

#include <QFileInfo>

ExtractCommand::ExtractCommand(const QString& image, const QString& dest, const QString& prefix,
                               const QStringList& names)
{
    // An absolute image path cannot be mistaken for a switch.
    m_arguments << QStringLiteral("x") << QFileInfo(image).absoluteFilePath()
                << QStringLiteral("-y") << QStringLiteral("-bb3")
                << QStringLiteral("-bsp2")
                // Names are literal: no "*" or "?" wildcards...
                << QStringLiteral("-spd")
                // ...no search of every sub-folder for the same name (the
                // switch "-r" would also extract a\x.txt for a ticked x.txt; a
                // folder's contents come along without it)...
                << QStringLiteral("-o") + dest
                // ...and a name beginning with "-" or "@" is not a switch or a list file.
                << QStringLiteral("--");
    QStringList entries;
    for (const QString& name : names) {
        const QString inImage = prefix + name;
        if (entries.contains(inImage) || m_refused.contains(name))
            continue;
        if (!IsUsableItemPath(inImage)) {
            m_refused << name;
            continue;
        }
        entries << inImage;
        m_selected << name;
    }
    for (const QString& entry : entries)
        m_arguments << ItemPathToDisk(entry);
}
