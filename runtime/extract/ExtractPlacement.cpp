/*
 * Finishes an extraction after 7-Zip has ended. It gives back the image's own names, links and
 * modes in the staging folder, moves the planned entries into the destination through
 * ExtractPlacer, and writes the message. Run() checks that the chosen folder is still in place
 * both before any work and after placing, so a folder swapped during either phase fails the
 * result. Case clashes found by the plan are settled from what the staging folder actually holds,
 * before anything is placed. The fix-up then makes a second pass in the destination over what the
 * placer moved. Missing() is a static check that needs no instance.
 */
#include "runtime/extract/ExtractPlacement.h"

#include "runtime/extract/ExtractDestination.h"
#include "runtime/extract/ExtractFixUp.h"
#include "runtime/extract/ExtractPlacer.h"
#include "runtime/files/TextFormat.h"
#include "runtime/items/ItemPaths.h"

#include <QElapsedTimer>

#include <optional>

namespace {

// Example: 1 gives "1 entry" and 3 gives "3 entries".
QString Entries(int count)
{
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
}

// Example: "a/b/c" gives "a/b", and "c" gives an empty string, meaning the top of the staging
// folder.
QString FolderOf(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.left(cut);
}

} // namespace

ExtractPlacement::ExtractPlacement(const QString& image, const ExtractDestination& dest,
                                   const ExtractPlan& plan, bool replaceExisting,
                                   std::shared_ptr<const ImageContents::Result> contents)
    : m_image(image), m_dest(dest), m_plan(plan), m_replace(replaceExisting),
      m_contents(std::move(contents))
{
}

// Checks each plan entry at the place 7-Zip wrote it. With contents, that place can differ from
// the image's name, and an empty ToolPath result counts as missing. Entries the fix-up made itself
// are skipped.
QStringList ExtractPlacement::Missing(const ExtractDestination& dest, const ExtractPlan& plan,
                                      const ImageContents::Result* contents)
{
    QStringList missing;
    for (const ExtractPlan::Entry& entry : plan.Entries()) {
        // Where 7-Zip wrote it: under its name for the entry.
        const QString shown = ItemPathToDisk(entry.inImage);
        if (contents && contents->madeHere.contains(shown))
            continue; // made after 7-Zip, by the fix-up
        const QString staged = contents ? contents->ToolPath(shown) : shown;
        if (staged.isEmpty() || dest.Staging().KindOf(staged) == StagedTree::Missing)
            missing << ExtractPlan::Shown(entry.inImage);
    }
    return missing;
}

// Of names that only differ in case 7-Zip wrote the first and left the
// others (it never replaces): which one is there is read from the staging
// folder, which keeps the case it was made with.
void ExtractPlacement::ResolveCaseClashes(QSet<QString>* leftOut, QSet<QString>* together,
                                          QStringList* notes) const
{
    QStringList notExtracted;
    QStringList merged;
    for (const ExtractPlan::CaseClash& clash : m_plan.CaseClashes()) {
        // All paths of one clash share one folder, because FindCaseClashes builds them from one
        // prefix. Example: clash "Boot" and "BOOT" at the top, staging holds "BOOT", so kept is
        // "BOOT".
        const QString folder = FolderOf(clash.paths.first());
        const QStringList there = m_dest.Staging().Names(folder);
        QString kept;
        for (const QString& path : clash.paths) {
            if (there.contains(path.section(QLatin1Char('/'), -1))) {
                kept = path;
                break;
            }
        }
        // Of ticked entries of the top folder only the one that is there is
        // moved; the others' names lead to it too.
        for (const QString& path : clash.paths) {
            // Only top-level twins are left out, because only top-level entries are placed by name
            // and deeper ones travel inside their folder. If no spelling is found, kept stays
            // empty and nothing is left out.
            if (folder.isEmpty() && path != kept && !kept.isEmpty())
                leftOut->insert(path);
        }
        // Twin folders already share one staging folder, so none of their names is reported as not
        // extracted. At the top, the one that is there is marked so the placer counts its merged
        // tree itself.
        if (clash.folders) {
            merged << QStringLiteral("%1 became one folder")
                          .arg(clash.paths.join(QStringLiteral(" and ")));
            if (folder.isEmpty())
                together->insert(kept);
            continue;
        }
        for (const QString& path : clash.paths) {
            if (path != kept)
                notExtracted << (kept.isEmpty()
                                     ? path
                                     : QStringLiteral("%1 (%2 was extracted)").arg(path, kept));
        }
    }
    // The same reason text is shared by both notes.
    const QString why =
        QStringLiteral("%1 does not tell apart names that differ only in case").arg(m_dest.Path());
    if (!notExtracted.isEmpty())
        *notes << QStringLiteral("Not extracted, %1: %2.").arg(why, Util::NameList(notExtracted));
    if (!merged.isEmpty())
        *notes << QStringLiteral("Folders put together, %1: %2.").arg(why, Util::NameList(merged));
}

void ExtractPlacement::Run()
{
    const QString dest = m_dest.Path();
    // The folder the user chose was moved or replaced while 7-Zip ran: the
    // entries stay out of whatever is at its path now.
    if (!m_dest.StillThere()) {
        m_failed = true;
        m_text = QStringLiteral("Extracting files failed: %1 was moved or replaced while the "
                                "files were extracted, so nothing was put in place.")
                     .arg(dest);
        return;
    }
    // The image's own names, links and files' bits first: the rest works on them.
    std::optional<ExtractFixUp> fixUp;
    ExtractLinks::Result links;
    QElapsedTimer fixUpClock;
    fixUpClock.start();
    // With the load-time listing, the fix-up works over the ticked roots in disk form. Without it,
    // only links are restored, by reading the image again. The fix-up's skipped links are
    // "/"-joined and are turned into "\"-joined image paths so they match entry.inImage below.
    if (m_contents) {
        QStringList roots;
        for (const QString& path : m_plan.InImagePaths())
            roots << ItemPathToDisk(path);
        fixUp.emplace(*m_contents, roots);
        fixUp->InStaging(m_dest.Staging(), m_dest.HoldsModes(), true);
        for (const QString& path : fixUp->LinksSkipped())
            links.skipped << QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    } else {
        links = ExtractLinks::Restore(m_image, m_dest.Staging(), m_plan.InImagePaths());
    }
    // The timer covers the first fix-up pass here; the pass after placing is added to it later.
    m_fixUpMs = fixUpClock.elapsed();
    const QSet<QString> skippedLinks(links.skipped.cbegin(), links.skipped.cend());

    QSet<QString> leftOut;
    QSet<QString> together;
    QStringList notes;
    // This must come before placing, because leftOut and together decide which entries are placed
    // and how they are counted.
    ResolveCaseClashes(&leftOut, &together, &notes);
    ExtractPlacer placer(m_dest.Staging(), m_dest.Tree(),
                         m_replace ? ExtractPlacer::ReplaceExisting : ExtractPlacer::KeepExisting,
                         m_plan.Existing());
    placer.SetFolders(m_plan.MergedFolders());
    for (const ExtractPlan::Entry& entry : m_plan.Entries()) {
        // A skipped link has nothing in staging to move. A left-out twin would otherwise be placed
        // under a name that already leads to the kept one.
        if (skippedLinks.contains(entry.inImage) || leftOut.contains(entry.name))
            continue;
        int count = 0;
        qint64 bytes = 0;
        // The count from the image listing spares the placer a walk of the staging tree when the
        // entry moves whole. A merged twin folder holds more than its own listing, so it gets -1
        // instead.
        ExtractPlan::Count(*entry.item, &count, &bytes);
        // A folder that took in its twin's entries is counted as it is.
        placer.Place(ItemPathToDisk(entry.inImage), entry.name,
                     together.contains(entry.name) ? -1 : count);
    }

    // The second pass works on what moved whole, at its new place in the destination.
    if (fixUp) {
        fixUpClock.restart();
        fixUp->InDestination(m_dest.Tree(), placer.Moved(), m_dest.HoldsModes());
        m_fixUpMs += fixUpClock.elapsed();
        if (!fixUp->ModesLost().isEmpty())
            notes << QStringLiteral("Permissions not kept, %1 does not hold them (every file "
                                    "there has the same ones): %2.")
                         .arg(dest, Util::NameList(fixUp->ModesLost()));
        if (!fixUp->NotRenamed().isEmpty())
            notes << QStringLiteral("Left under the name 7-Zip gave them, the image's own could "
                                    "not be given: %1.")
                         .arg(Util::NameList(fixUp->NotRenamed()));
    }
    if (!placer.Replaced().isEmpty())
        notes << QStringLiteral("Replaced: %1.").arg(Util::NameList(placer.Replaced()));
    if (!placer.Kept().isEmpty()) {
        QStringList kept;
        for (const QString& path : placer.Kept())
            kept << m_plan.ShownOnDisk(path);
        notes << QStringLiteral("Kept as they were: %1.").arg(Util::NameList(kept));
    }
    if (!links.skipped.isEmpty()) {
        QStringList shown;
        for (const QString& path : links.skipped)
            shown << ExtractPlan::Shown(path);
        notes << QStringLiteral("Links skipped, the folder cannot hold links: %1.")
                     .arg(Util::NameList(shown));
    }
    if (!m_plan.Duplicates().isEmpty())
        notes << QStringLiteral("The image holds more than one entry named %1; only the first "
                                "of each was extracted.")
                     .arg(Util::NameList(m_plan.Duplicates()));
    if (!m_plan.SameName().isEmpty())
        notes << QStringLiteral("Not extracted, another ticked entry has the same name: %1.")
                     .arg(Util::NameList(m_plan.SameName()));

    // Checked again after placing, so a swap during the moves fails the result even when every
    // entry was placed.
    const bool moved = !m_dest.StillThere();
    if (!placer.Failed().isEmpty() || moved) {
        m_failed = true;
        // The first sentence is picked in this order: folder moved, link met, not writable, then a
        // plain failure. The written count and the notes follow in every case.
        QString text =
            moved ? QStringLiteral("Extracting files failed: %1 was moved or replaced while the "
                                   "files were put in place; what was put in place is in the "
                                   "folder that was chosen, wherever it is now.")
                        .arg(dest)
            : placer.MetLink()
                ? QStringLiteral("Extracting files failed: folders in %1 were replaced by links "
                                 "while extracting; nothing was written through them.")
                      .arg(dest)
            : placer.NotWritable()
                ? QStringLiteral("Extracting files failed: folders in %1 are not writable.")
                      .arg(dest)
                : QStringLiteral("Extracting files failed.");
        if (!placer.Failed().isEmpty())
            text += QStringLiteral("\nNot extracted: %1.").arg(Util::NameList(placer.Failed()));
        text += QStringLiteral("\n%1 written to %2.").arg(Entries(placer.Placed()), dest);
        if (!notes.isEmpty())
            text += QLatin1Char('\n') + notes.join(QLatin1Char('\n'));
        m_text = text;
        return;
    }
    // The sentence stands alone on its line; what was done follows below it.
    m_text = QStringLiteral("Extract files successfully.\n") +
             (placer.Placed() > 0
                  ? QStringLiteral("%1 written to %2.").arg(Entries(placer.Placed()), dest)
                  : QStringLiteral("Nothing new was written to %1.").arg(dest));
    if (!notes.isEmpty())
        m_text += QLatin1Char('\n') + notes.join(QLatin1Char('\n'));
}
