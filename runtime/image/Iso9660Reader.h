#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// Reads the volume descriptors and the directory tree of an ISO 9660 image.
// The image is outside input: every read is capped, odd records become warnings
// and names that could leave a folder are skipped.
class Iso9660Reader final
{
public:
    struct Entry
    {
        QString path;       // relative, '/'-separated, without ";1" or a trailing '.'
        quint32 extent = 0; // logical block of the first byte
        quint64 size = 0;   // bytes
        bool isDir = false;
        // Rock Ridge: the POSIX mode (0 when none was recorded) and, for a
        // symbolic link, the text it points at (never resolved here).
        quint32 mode = 0;
        bool isLink = false;
        QString linkTarget;
        QDateTime time; // the record's date; invalid when it holds none
    };

    struct Volume
    {
        QString volumeId;
        quint32 blockSize = 2048;
        quint32 volumeBlocks = 0; // volume space size in logical blocks
        bool rockRidge = false;   // the primary tree carries Rock Ridge names
        bool joliet = false;      // a Joliet supplementary descriptor exists
        QList<Entry> entries;     // directories before their contents
        QStringList warnings;
        // Entries left out for names that cannot be names of a path ("",
        // ".", "..", holding "/" or NUL): their folder's path and the name.
        QList<QPair<QString, QString>> unsafeNames;
        // A folder whose record leads to a folder read before (the folders
        // loop or share their contents); empty when none does.
        QString loopFolder;
        // Paths that two or more entries of one folder share.
        QStringList sharedNames;
        // Entries that took another name (Limits::sharedRenames): the path
        // they share and the path they now have.
        QList<QPair<QString, QString>> renamed;
        // Shared paths the renames given did not resolve.
        QStringList unresolved;
    };

    struct Limits
    {
        int maxDepth = 64;
        int maxEntries = 200000;
        quint64 maxDirectoryBytes = 16ull * 1024 * 1024;
        int maxContinuations = 16; // Rock Ridge continuation areas per record
        // Other names for entries that share a path, in the order they are
        // handed out: the folder's records from the last to the first, the
        // last keeping the name (what xorriso does when it loads the image).
        QHash<QString, QStringList> sharedRenames;
        // Rock Ridge's folders moved away from deep down are shown where they
        // belong; false reads them where they lie, as 7-Zip lists them.
        bool relocate = true;
        // Rock Ridge names only as far as the directory record holds them,
        // without their continuation areas: the names 7-Zip gives an image
        // that has neither Joliet nor UDF.
        bool namesInRecordOnly = false;
    };

    // Nothing when the image has no primary volume descriptor (reason in *error).
    // Names come from Rock Ridge when present, else from Joliet, else ISO 9660.
    static std::optional<Volume> Read(QIODevice& image, QString* error = nullptr);
    static std::optional<Volume> Read(QIODevice& image, const Limits& limits,
                                      QString* error = nullptr);

    // The tree as Joliet names it, also where Rock Ridge is present (7-Zip lists
    // and unpacks such an image by these names). Nothing without Joliet.
    static std::optional<Volume> ReadJoliet(QIODevice& image, QString* error = nullptr);
    static std::optional<Volume> ReadJoliet(QIODevice& image, const Limits& limits,
                                            QString* error = nullptr);

    // The non-empty file whose extent starts at the block, or nothing.
    static const Entry* AtExtent(const Volume& volume, quint32 block);

private:
    static std::optional<Volume> ReadTree(QIODevice& image, const Limits& limits, bool joliet,
                                          QString* error);
};

// Entries move in memory as bytes: a list of 100,000 grows without copying them.
Q_DECLARE_TYPEINFO(Iso9660Reader::Entry, Q_RELOCATABLE_TYPE);
