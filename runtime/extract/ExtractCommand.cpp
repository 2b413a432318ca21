#include "runtime/extract/ExtractCommand.h"

#include "runtime/items/ItemPaths.h"

#include <QFileInfo>
#include <QSet>

ExtractCommand::ExtractCommand(const QString& image, const QString& dest, const QString& prefix,
                               const QStringList& names, bool keepFirst,
                               const QStringList& excluded)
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
                << QStringLiteral("-o") + dest;
    if (keepFirst)
        m_arguments << QStringLiteral("-aos");
    // Literal as the names are (-spd), each one entry and all it holds.
    for (const QString& path : excluded)
        m_arguments << QStringLiteral("-x!") + path;
    m_arguments
        // ...and a name beginning with "-" or "@" is not a switch or a list file.
        << QStringLiteral("--");
    QStringList entries;
    QSet<QString> seen;
    for (const QString& name : names) {
        const QString inImage = prefix + name;
        if (seen.contains(inImage))
            continue;
        seen.insert(inImage);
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
