#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// Reads the file tree of an image's UDF file system (the one 7-Zip prefers
// where an image has both, as Windows install images do): names, sizes,
// folders and links, not the files' data. Physical, sparable and metadata
// partitions. The image is outside input: every read is capped, odd records
// become warnings and names that could leave a folder are skipped.
class UdfReader final
{
public:
    struct Entry
    {
        QString path; // relative, '/'-separated
        quint64 size = 0;
        bool isDir = false;
        bool isLink = false;
        // The permission bits as POSIX writes them (0 when none were read).
        quint32 mode = 0;
        QDateTime time; // the last change of its content; invalid when unknown
        // Where a file's first recorded bytes lie in the image (-1: embedded
        // in its entry, no data, or not a simple partition).
        qint64 dataOffset = -1;
        QString linkTarget; // a link's text, never resolved here
    };

    struct Volume
    {
        QList<Entry> entries; // in the order of the folders' records, depth first
        QStringList warnings;
    };

    struct Limits
    {
        int maxDepth = 64;
        int maxEntries = 1000000;
        quint64 maxDirectoryBytes = 16ull * 1024 * 1024;
        int maxAllocationExtents = 4096; // per file entry, continuations included
    };

    // Nothing when the image has no UDF file system it can read (reason in *error).
    static std::optional<Volume> Read(QIODevice& image, QString* error = nullptr);
    static std::optional<Volume> Read(QIODevice& image, const Limits& limits,
                                      QString* error = nullptr);
};
