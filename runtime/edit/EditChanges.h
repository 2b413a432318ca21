#pragma once

#include <QString>
#include <QStringList>

// The edit page's changes to a loaded image in the order the user made them,
// as xorriso commands that make them on the image's own tree: a save then
// reads every unchanged file from the image itself, nothing is unpacked.
// Paths are the item tree's ("a\b"); every word is one argument, and patterns
// are off in the command, so no name can become an option or a wildcard.
class EditChanges final
{
public:
    void Added(const QString& diskPath, const QString& itemPath);
    void Deleted(const QString& itemPath);
    void Renamed(const QString& oldItemPath, const QString& newItemPath);
    void MadeFolder(const QString& itemPath);
    void Clear() { m_words.clear(); }
    bool IsEmpty() const { return m_words.isEmpty(); }

    // The commands, each list ended by "--" (every image path starts with "/",
    // so none can be taken for the end of a list).
    QStringList Commands() const { return m_words; }
    // "a\b" as the image's absolute path "/a/b".
    static QString ImagePath(const QString& itemPath);

private:
    QStringList m_words;
};
