#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// What each source of a build was when the path list was written: its size,
// modification time and which file it is. genisoimage reads a file at the
// size it found first and says nothing when the file grew meanwhile (it
// stops only at one that shrank), so an image is kept only when every
// source is still what it was.
class SourceStamps final
{
public:
    // imagePath: the entry in the image ("a/b"); source: the path
    // genisoimage reads, which leads through no link; info: its lstat.
    void Add(const QString& imagePath, const QString& source, const struct stat& info);
    int Count() const { return static_cast<int>(m_stamps.size()); }

    // The image paths whose source is gone, has another size or time, or is
    // another file now, in the order they were added. Looks at the disk.
    QStringList Changed() const;

    // Whether genisoimage's lines say that a file changed under it.
    static bool ToolSawChange(const QStringList& toolLines);
    // The entries genisoimage's lines name as changed, as image paths (the
    // source path where it is not one of these sources).
    QStringList NamedIn(const QStringList& toolLines) const;

    // The failure for the user, naming the entries.
    static QString FailureText(const QStringList& imagePaths);

private:
    struct Stamp
    {
        QString imagePath;
        QString source;
        qint64 size = 0;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        quint64 device = 0;
        quint64 inode = 0;
    };

    QList<Stamp> m_stamps;
    QHash<QString, qsizetype> m_bySource;
};
