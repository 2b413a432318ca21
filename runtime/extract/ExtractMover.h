#pragma once

#include <QString>
#include <QStringList>

// After an extraction from a folder inside the image, 7-Zip has written each
// chosen entry below dest at its full path (dest/boot/grub/name); this moves
// each up to dest/name and removes the folder chain that the moves emptied.
class ExtractMover final
{
public:
    // prefix: the folder inside the image, "\"-joined with a final "\", or
    // empty; names: the selected names. Both were checked as usable paths.
    ExtractMover(const QString& dest, const QString& prefix, const QStringList& names);

    // Names that 7-Zip did not write (no entry at their extracted place).
    QStringList MissingNames() const;

    // Moves what can be moved. A move that fails (the target exists) leaves
    // the entry where 7-Zip put it, and its folder chain stays.
    void MoveUp();
    QStringList StayedNames() const { return m_stayed; }

    // Where 7-Zip writes a name, and where it belongs.
    QString ExtractedPath(const QString& name) const;
    QString TargetPath(const QString& name) const;

private:
    bool ChainIsPlainFolders() const;
    void RemoveEmptiedChain() const;

    QString m_dest;
    QStringList m_prefixParts;
    QStringList m_names;
    QStringList m_stayed;
};
