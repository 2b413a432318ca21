#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// How the loaded image boots, as xorriso reports it ("-report_el_torito
// as_mkisofs"), turned into arguments of the save's "xorriso -as mkisofs" run:
// the El Torito entries, the boot catalog and the system area (isohybrid or
// GRUB MBR, GPT, appended partitions). Only options that describe booting and
// the volume are kept; each word is one argument, never a shell's.
//
// Boot files named by their path in the image follow the page's renames and
// are lost with its deletions. Parts of the original read at the save
// ("--interval:local_fs:...") may only name the loaded image itself.
class EditBootSetup final
{
public:
    // One boot entry: an El Torito image with its options.
    struct Entry
    {
        // From "-eltorito-alt-boot" (left out) up to the next one: options for
        // the next image (a platform id), "-b"/"-e" and the image's options.
        QStringList words;
        int pathAt = 1; // the image's word in words
        QString file;   // the image's path in the tree ("a/b", no leading "/"), or empty
                        // when the entry's image is not a file of the tree
    };

    // The options before the first entry (volume, catalog, system area).
    QStringList head;
    // The catalog's path in the tree, empty when the report names none.
    QString catalog;
    QList<Entry> entries;
    // Report lines that were left out, for the log.
    QStringList dropped;
    // Report lines that could not be read for certain (a name broken over
    // two lines, a boot image the save could not name): a save that kept
    // the rest would lose a boot entry unseen.
    QStringList uncertain;

    // Parses the report's lines; imagePath is the file the report was made of
    // (its "local_fs" sources must name exactly that file).
    static EditBootSetup Parse(const QString& report, const QString& imagePath);
    // The words of one option line, unquoted as xorriso quotes them.
    static QStringList SplitWords(const QString& line);

    // A file or folder of the tree was renamed or moved ("a/b" -> "c/b").
    void Renamed(const QString& oldPath, const QString& newPath);
    // A file or folder of the tree was deleted.
    void Deleted(const QString& path);

    // The tree paths (as loaded) of the entries whose image was deleted, or
    // whose current path stagedFile() says is not a staged regular file.
    QStringList LostEntries(const std::function<bool(const QString&)>& stagedFile) const;
    // The arguments for "xorriso -as mkisofs", without the lost entries. A
    // catalog the report names none for gets a name ("/orvane-boot.catalog",
    // "/orvane-boot-2.catalog", ...) for which taken() is false.
    QStringList Arguments(const std::function<bool(const QString&)>& stagedFile,
                          const std::function<bool(const QString&)>& taken = {}) const;
    // The first catalog name ("orvane-boot.catalog", then with "-2", "-3", ...
    // before the dot) for which taken() is false.
    static QString CatalogName(const std::function<bool(const QString&)>& taken);
    // arguments with every part read from imagePath ("--interval:local_fs:
    // ...:imagePath") read from source instead (the held image as the tool
    // inherits it).
    static QStringList ReadingFrom(QStringList arguments, const QString& imagePath,
                                   const QString& source);
    // Names the volume when the report did not (it names it only for images
    // that boot).
    void EnsureVolumeId(const QString& volumeId);
    bool IsEmpty() const { return head.isEmpty() && entries.isEmpty(); }

private:
    // Current path of each path of the tree the setup names ("" once deleted).
    QList<QPair<QString, QString>> m_moves;
    QString Now(const QString& original) const;
    bool Kept(const Entry& entry, const std::function<bool(const QString&)>& stagedFile) const;
    void Track(const QString& path);
};
