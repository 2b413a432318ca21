/*
 * Runs one extraction as a chain of steps, each started when the last ends. Run opens the
 * destination and its staging folder and plans aside; Planned tells or asks about left-out,
 * existing and clashing entries and starts 7-Zip into the staging folder. Extracted looks aside
 * for what 7-Zip did not write, and Checked either removes the staging folder and fails, or places
 * the entries and then removes it. m_dest, m_plan and m_contents are shared by all the steps.
 */
#include "runtime/extract/ExtractJob.h"

#include "runtime/extract/ExtractCommand.h"
#include "runtime/extract/ExtractDestination.h"
#include "runtime/extract/ExtractPlacement.h"
#include "runtime/extract/ExtractProgress.h"
#include "runtime/files/TextFormat.h"
#include "runtime/items/ItemPaths.h"
#include "runtime/tools/ToolPaths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

// tree is held by reference, so it must outlive the job.
ExtractJob::ExtractJob(const QString& image, ItemTree& tree, const QList<const Item*>& ticked,
                       const QString& dest, const QSet<QString>& duplicates,
                       std::shared_ptr<const ImageContents::Result> contents, QObject* parent)
    : Job(parent), m_image(image), m_tree(tree), m_ticked(ticked), m_destPath(dest),
      m_duplicates(duplicates), m_contents(std::move(contents))
{
}

bool ExtractJob::LeaveOutTheUnwritable()
{
    // Without the image's contents nothing is known to leave out, so everything planned goes on.
    if (!m_contents)
        return true;
    QSet<QString> roots;
    for (const ExtractPlan::Entry& entry : m_plan.Entries())
        roots.insert(ItemPathToDisk(entry.inImage));
    // True for a root or anything below one: for "a/b/c" it tries "a/b/c", then "a" and "a/b".
    const auto under = [&roots](const QString& path) {
        if (roots.contains(path))
            return true;
        for (qsizetype at = path.indexOf(QLatin1Char('/')); at > 0;
             at = path.indexOf(QLatin1Char('/'), at + 1))
            if (roots.contains(path.left(at)))
                return true;
        return false;
    };
    QStringList unreachable;
    QStringList unnamable;
    QSet<QString> dropped;
    m_excluded.clear();
    const bool anyName = m_dest->HoldsAnyName();
    for (const Iso9660Reader::Entry& entry : m_contents->volume.entries) {
        if (!under(entry.path))
            continue;
        const bool unreached = m_contents->unreachable.contains(entry.path);
        const QString problem =
            anyName ? QString()
                    : ExtractDestination::NameProblem(entry.path.section(QLatin1Char('/'), -1));
        if (!unreached && problem.isEmpty())
            continue;
        // What lies inside one left out goes with it.
        bool inside = false;
        // Only an entry whose folder was dropped before it, in the volume's order, is caught here.
        for (const QString& gone : std::as_const(dropped))
            inside = inside || entry.path.startsWith(gone + QLatin1Char('/'));
        if (inside)
            continue;
        dropped.insert(entry.path);
        if (unreached)
            unreachable << entry.path;
        else
            unnamable << QStringLiteral("%1 (%2)").arg(entry.path, problem);
        // A chosen entry is taken out of the plan below; only what lies inside a chosen folder has
        // to be excluded from 7-Zip's run by its own path.
        if (roots.contains(entry.path))
            continue;
        // An entry 7-Zip does not list has no path to exclude.
        const QString tool = m_contents->ToolPath(entry.path);
        if (!tool.isEmpty())
            m_excluded << tool;
    }
    // Entries 7-Zip cannot reach are only told of; names the folder cannot hold need the user's
    // consent, and any answer but the first cancels.
    if (!unreachable.isEmpty())
        Tell(QStringLiteral("These entries are not extracted: 7-Zip reads the image's %1 tree, "
                            "which does not hold them: %2.")
                 .arg(ImageContents::TreeName(m_contents->tool), Util::NameList(unreachable)));
    if (!unnamable.isEmpty()) {
        const int choice =
            Choose(QStringLiteral("%1 cannot hold the names of these entries, and they would "
                                  "have to be renamed: %2.\nExtract the rest and leave these "
                                  "out?")
                       .arg(m_destPath, Util::NameList(unnamable)),
                   {QStringLiteral("Extract-The-Rest"), QStringLiteral("Cancel")});
        if (choice != 0)
            return false;
    }
    // The plan keeps its own paths, so dropped disk paths are turned back into them.
    QSet<QString> droppedRoots;
    for (const ExtractPlan::Entry& entry : m_plan.Entries())
        if (dropped.contains(ItemPathToDisk(entry.inImage)))
            droppedRoots.insert(entry.inImage);
    m_plan.Drop(droppedRoots);
    return true;
}

QStringList ExtractJob::ToolNames() const
{
    QStringList names;
    for (const QString& shown : m_plan.NamedPaths(m_tree)) {
        if (!m_contents) {
            names << shown;
            continue;
        }
        // 7-Zip's own names, "\\"-joined as the command takes them; a folder
        // it does not list is made without it.
        const QString tool = m_contents->ToolPath(ItemPathToDisk(shown));
        if (!tool.isEmpty())
            names << QString(tool).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return names;
}

ExtractJob::~ExtractJob() = default;

// Planned reads the answer by its index: 0 replaces, 1 skips existing entries, anything else
// cancels.
QStringList ExtractJob::ExistingChoices()
{
    return {QStringLiteral("Replace-All"), QStringLiteral("Skip-Existing"),
            QStringLiteral("Cancel")};
}

void ExtractJob::Run()
{
    SetStep(QStringLiteral("Extracting files..."));
    SetProgress(0, 100);
    const QString dest = m_destPath;
    if (!QDir().mkpath(dest) || !QFileInfo(dest).isDir()) {
        Fail(QStringLiteral("Cannot extract into %1: the folder cannot be made there.").arg(dest));
        return;
    }
    // From here on the folder is reached through what was opened now, never
    // through its path again.
    QString error;
    m_dest = ExtractDestination::Open(dest, &error);
    if (!m_dest) {
        Fail(error);
        return;
    }
    // ENOSPC gets its own text; any other error number is told as a folder that is not writable.
    if (const int made = m_dest->MakeStaging(); made != 0) {
        Fail(made == ENOSPC
                 ? QStringLiteral("Cannot extract into %1: the folder is full.").arg(dest)
                 : QStringLiteral("Cannot extract into %1: the folder is not writable.").arg(dest));
        return;
    }
    // Looking at the destination for each of many entries takes a while.
    const StagedTree destTree = m_dest->Tree();
    const bool ignoresCase = m_dest->IgnoresCase();
    RunAside(
        [this, destTree, ignoresCase] {
            m_plan = ExtractPlan(m_ticked, destTree, ignoresCase, m_duplicates);
            // 7-Zip's names for the entries, read now that they are needed.
            if (m_contents && !m_contents->paired) {
                // The shared contents are const and may be held elsewhere, so the names are paired
                // into a copy that then replaces m_contents.
                auto paired = std::make_shared<ImageContents::Result>(*m_contents);
                ImageContents::Pair(m_image, *paired);
                m_contents = std::move(paired);
            }
        },
        [this] { Planned(); });
}

void ExtractJob::Planned()
{
    const QString dest = m_destPath;
    if (!m_plan.Refused().isEmpty()) {
        Tell(QStringLiteral("These entries are not extracted: their names in the image would "
                            "lead outside the destination folder: %1.")
                 .arg(Util::NameList(m_plan.Refused())));
    }
    if (!LeaveOutTheUnwritable()) {
        EndCancelled();
        return;
    }
    // Also reached when every planned entry was left out above.
    if (m_plan.Entries().isEmpty()) {
        EndCancelled();
        return;
    }
    if (!m_plan.Existing().isEmpty()) {
        const int choice = Choose(
            QStringLiteral("%1 already in %2: %3.\nReplace them with the image's copies, or keep "
                           "them and extract the rest?")
                .arg(m_plan.Existing().size() == 1
                         ? QStringLiteral("1 entry is")
                         : QStringLiteral("%1 entries are").arg(m_plan.Existing().size()),
                     dest, Util::NameList(m_plan.ExistingShown())),
            ExistingChoices());
        if (choice != 0 && choice != 1) {
            EndCancelled();
            return;
        }
        // Without the question, existing entries are not replaced, since m_replaceExisting stays
        // false.
        m_replaceExisting = choice == 0;
    }
    if (!m_plan.CaseClashes().isEmpty()) {
        QStringList clashes;
        for (const ExtractPlan::CaseClash& clash : m_plan.CaseClashes())
            clashes << clash.paths.join(QStringLiteral(" and "));
        const int choice =
            Choose(QStringLiteral("%1 does not tell apart names that differ only in case, and "
                                  "the image holds such names: %2.\nOnly one of each can be "
                                  "extracted there; the others will be named when the "
                                  "extraction ends.")
                       .arg(dest, Util::NameList(clashes)),
                   {QStringLiteral("Extract-One-Of-Each"), QStringLiteral("Cancel")});
        if (choice != 0) {
            EndCancelled();
            return;
        }
    }
    // A stop asked for during the questions ends the job here, before 7-Zip starts.
    if (IsStopping()) {
        EndStopped();
        return;
    }
    const QStringList names = ToolNames();
    // Made before either path below, so Extracted always has an outcome for this staging folder.
    m_outcome = ExtractOutcome(m_dest->StagingForTool());
    if (names.isEmpty()) {
        // Only folders 7-Zip does not know: without names it would unpack everything.
        RunOutcome none;
        // With no names 7-Zip is not run at all, and the same steps follow as after it ends.
        none.kind = RunOutcome::Exited;
        Extracted(none);
        return;
    }
    const ExtractCommand command(m_image, m_dest->StagingForTool(), QString(), names, true,
                                 m_excluded);
    Tool tool;
    tool.program = ToolPaths::Resolve(ToolPaths::SevenZip);
    tool.arguments = command.Arguments();
    tool.bounds = RunBounds::Image();
    // 7-Zip writes through the staging folder's descriptor, not a path.
    tool.inheritedDescriptor = m_dest->StagingDescriptor();
    // Each output line is kept in the outcome, and the lines ExtractProgress reads as progress
    // move the bar and the step text.
    RunTool(
        tool,
        [this](const QString& line) {
            m_outcome.AddLine(line);
            const ExtractProgress::Update update = ExtractProgress::Parse(line);
            if (!update.valid)
                return;
            SetProgress(update.percent, 100);
            SetStep(update.text);
        },
        [this](const RunOutcome& end) { Extracted(end); });
}

void ExtractJob::Extracted(const RunOutcome& end)
{
    m_outcome.SetEnd(end);
    // The tool has ended: nothing is left to stop.
    SetCanStop(false);
    // The list is filled in the aside step and read in the ending one, so both hold it through a
    // shared pointer.
    auto missing = std::make_shared<QStringList>();
    RunAside([this,
              missing] { *missing = ExtractPlacement::Missing(*m_dest, m_plan, m_contents.get()); },
             [this, missing] { Checked(*missing); }, false);
}

void ExtractJob::Checked(const QStringList& missing)
{
    const QString dest = m_destPath;
    // The missing entries are given only when 7-Zip itself did not fail; Failed is then asked
    // again once the outcome holds them.
    if (!m_outcome.Failed())
        m_outcome.SetMissing(missing);
    if (m_outcome.Failed()) {
        const QString text =
            m_outcome.FailureMessage() + QStringLiteral("\nNothing was written to %1.").arg(dest);
        AddLog(QStringLiteral("Extract files failed :") + dest + QLatin1Char(' ') + text);
        // The staging folder is removed before Fail, so nothing of the run stays in the
        // destination.
        RunAside([this] { m_dest->RemoveStaging(); }, [this, text] { Fail(text); }, false);
        return;
    }
    // Reading the image's links and moving the entries in may take a while
    // for many entries, and it is not stopped halfway.
    SetStep(QStringLiteral("Putting the files in place..."));
    auto placement =
        std::make_shared<ExtractPlacement>(m_image, *m_dest, m_plan, m_replaceExisting, m_contents);
    RunAside(
        [this, placement] {
            placement->Run();
            // The staging folder is removed whether placing succeeded or not.
            m_dest->RemoveStaging();
        },
        [this, placement, dest] {
            if (placement->Failed()) {
                AddLog(QStringLiteral("Extract files failed :") + dest + QLatin1Char(' ') +
                       placement->Text());
                Fail(placement->Text());
                return;
            }
            AddLog(QStringLiteral("Extract files successfully :") + dest);
            m_fixUpMs = placement->FixUpMs();
            AddLog(QStringLiteral("The image's own names, links and modes given back in %1 ms.")
                       .arg(m_fixUpMs));
            Succeed(placement->Text(), dest);
        },
        false);
}

void ExtractJob::CleanUpStopped()
{
    // m_dest is null when the job stopped before the folder was opened.
    if (m_dest)
        m_dest->RemoveStaging();
}

QString ExtractJob::StoppedText() const
{
    return QStringLiteral("The extraction was stopped: 0 entries were written to %1, and the "
                          "partly extracted copy was removed.")
        .arg(m_destPath);
}
