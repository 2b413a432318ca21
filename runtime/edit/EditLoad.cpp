/*
 * Reads an image for the edit page and decides whether it may be edited. Read opens the file and
 * gets the boot plan and the ISO 9660 volume with the page's limits. It counts the UDF files the
 * ISO tree lacks and refuses a looping tree. When entries of a folder share a name, it runs
 * xorriso over the image to learn the names it gives them, and reads the volume again with them.
 * It refuses a tree the reader cut short, then builds the items. Each refusal is a text in
 * Result::refusal, and the later checks see the volume as read again.
 */
#include "runtime/edit/EditLoad.h"

#include "runtime/edit/NodeBound.h"
#include "runtime/image/UdfReader.h"
#include "runtime/tools/ToolPaths.h"
#include "runtime/tools/ToolRun.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString Cannot(const QString& why)
{
    return QStringLiteral("The image cannot be edited: ") + why;
}

// The page reads as deep and as many entries as a save can write: paths of
// up to 4094 bytes hold up to 2047 folders.
Iso9660Reader::Limits EditLimits()
{
    // These numbers are handed to the reader with the names the reader takes, so a save can write
    // whatever the page can load.
    Iso9660Reader::Limits limits;
    limits.maxDepth = 2048;
    limits.maxEntries = 1000000;
    return limits;
}

// True when the reader left part of the tree out for a limit of its own.
bool CutShort(const Iso9660Reader::Volume& volume)
{
    // The match is on the start of the reader's warning texts. Any warning that starts otherwise
    // lets the load go on.
    for (const QString& warning : volume.warnings)
        if (warning.startsWith(QLatin1String("Too many entries")) ||
            warning.startsWith(QLatin1String("Folder too deep")) ||
            warning.startsWith(QLatin1String("Folder record too large")))
            return true;
    return false;
}

} // namespace

qint64 EditLoad::Entries(const Iso9660Reader::Volume& volume)
{
    // Unsafe names are not among the entries but are still in the image, so they are added to the
    // count.
    return volume.entries.size() + volume.unsafeNames.size();
}

QHash<QString, QStringList> EditLoad::SharedRenames(const QString& output)
{
    // Example: for a line "...resolved with /a . Now: a______", rest is "a . Now: a______" and cut
    // is 1. The key is "a" and the value is "a______". The head ends in "/", so keys have no
    // leading slash.
    static const QString head = QStringLiteral("File name collision resolved with /");
    static const QString now = QStringLiteral(" . Now: ");
    QHash<QString, QStringList> renames;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(head);
        if (at < 0)
            continue;
        const QString rest = line.mid(at + head.size());
        // A name holding the separator itself cannot be read for certain.
        if (rest.count(now) != 1)
            continue;
        const qsizetype cut = rest.indexOf(now);
        // Several lines with the same shared name add their new names to one list, in output
        // order.
        renames[rest.left(cut)] << rest.mid(cut + now.size());
    }
    return renames;
}

EditLoad::Result EditLoad::Read(const QString& readPath, const QString& imagePath,
                                const StopFlag* stop)
{
    Result result;
    QFile file(readPath);
    // Messages name the image's own file, not the path the file is read through.
    const QString name = QFileInfo(imagePath).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        result.refusal = Cannot(QStringLiteral("%1 could not be read.").arg(name));
        return result;
    }
    QString error;
    // ForImage also fills result.volume. Its error text goes only to the debug log.
    result.plan = BootPlan::ForImage(file, &result.volume, &error, EditLimits());
    if (!result.plan) {
        qDebug() << "EditLoad: no boot plan:" << error;
        result.refusal =
            Cannot(QStringLiteral("%1 is not an ISO image, or it is damaged.").arg(name));
        return result;
    }
    Iso9660Reader::Volume& volume = result.volume;
    // Each further reader is given the same file, which is rewound first.
    file.seek(0);
    if (const std::optional<UdfReader::Volume> udf = UdfReader::Read(file)) {
        result.udf = true;
        // Example: 120 UDF files against 100 ISO 9660 files gives 20; more ISO files gives 0. Only
        // files are counted, and their paths are not matched.
        int udfFiles = 0;
        for (const UdfReader::Entry& entry : udf->entries)
            udfFiles += entry.isDir ? 0 : 1;
        for (const Iso9660Reader::Entry& entry : volume.entries)
            udfFiles -= entry.isDir ? 0 : 1;
        result.udfOnlyFiles = qMax(0, udfFiles);
    }
    // A loop is refused before any xorriso run.
    if (!volume.loopFolder.isEmpty()) {
        result.refusal =
            Cannot(QStringLiteral("in %1 the folder %2 leads back to a folder read before, so "
                                  "its folders loop. It is damaged or made to trap the programs "
                                  "that read it.")
                       .arg(name, EditImageTree::Shown(volume.loopFolder)));
        return result;
    }
    if (!volume.sharedNames.isEmpty()) {
        // xorriso renames all but one of the entries that share a name; its
        // own words say which name each one gets.
        const NodeBound bound(Entries(volume));
        ToolRun::Options options;
        options.stop = stop;
        options.bounds = RunBounds::Image();
        options.progresses = bound.Check();
        options.readsOnly = true;
        const ToolRun run = ToolRun::Run(ToolPaths::Resolve(ToolPaths::Xorriso),
                                         {QStringLiteral("-no_rc"), QStringLiteral("-indev"),
                                          QStringLiteral("stdio:") + imagePath},
                                         options);
        Iso9660Reader::Limits limits = EditLimits();
        // Only a successful run's output is parsed. A bounded run is logged, and any other outcome
        // leaves sharedRenames empty for the second read.
        if (run.outcome.Succeeded())
            limits.sharedRenames = SharedRenames(QString::fromUtf8(run.output));
        else if (run.outcome.kind == RunOutcome::Bounded)
            qDebug() << "EditLoad:" << run.outcome.BoundText(QStringLiteral("xorriso"));
        file.seek(0);
        const std::optional<Iso9660Reader::Volume> renamed = Iso9660Reader::Read(file, limits);
        // The load is refused when the second read fails, leaves any shared name unresolved or
        // finds a loop.
        if (!renamed || !renamed->unresolved.isEmpty() || !renamed->loopFolder.isEmpty()) {
            QStringList shared;
            for (const QString& path : std::as_const(volume.sharedNames))
                shared << EditImageTree::Shown(path);
            result.refusal = Cannot(QStringLiteral("in %1 two or more entries of one folder "
                                                   "share a name (%2), and the names xorriso "
                                                   "would give them could not be learnt.")
                                        .arg(name, shared.join(QStringLiteral(", "))));
            return result;
        }
        // volume refers to result.volume, so the result carries the renamed tree.
        volume = *renamed;
    }
    // The check runs on the final volume, after any second read.
    if (CutShort(volume)) {
        result.refusal = Cannot(QStringLiteral("%1 holds more entries, deeper folders or larger "
                                               "folders than the page can show.")
                                    .arg(name));
        return result;
    }
    // The old boot catalog is hidden from the items because the save rebuilds it.
    result.tree = EditImageTree::Build(volume, result.plan->oldCatalog);
    return result;
}
