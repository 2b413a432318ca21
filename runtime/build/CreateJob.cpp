/*
 * Runs the create build as a chain of steps, each started when the one before it ends. Run sums
 * the sources' bytes aside, checks the output place against that total, and then writes
 * genisoimage's path lists aside. Listed turns a list that is not ready into a failure, asks about
 * unreadable and special entries, and starts genisoimage. ToolEnded and SourcesLookedAt look at
 * the sources again after the run, then drop the image and fail or call Commit with the success
 * text. The Looked record is shared through a shared_ptr between the work done aside and what
 * follows it, and m_root is only a reference, so the collection must outlive the job.
 */
#include "runtime/build/CreateJob.h"

#include "runtime/build/CollectionEntries.h"
#include "runtime/build/LeftOut.h"
#include "runtime/build/MkisofsOutcome.h"
#include "runtime/build/MkisofsProgress.h"
#include "runtime/build/OutputTarget.h"
#include "runtime/build/PathList.h"
#include "runtime/files/TextFormat.h"
#include "runtime/tools/ToolPaths.h"

#include <QFileInfo>

namespace {

// The count of names handed to Util::NameList for every list named in this file's messages.
constexpr int kNamesShown = 8;

QString NameList(const QStringList& names)
{
    return Util::NameList(names, kNamesShown);
}

// Picks one message by priority: a write error first, then entries gone from disk, and otherwise
// the changed entries, whatever listed.changed holds.
QString ListProblem(const PathList::Result& listed)
{
    if (!listed.error.isEmpty())
        return listed.error;
    if (!listed.missing.isEmpty())
        return QStringLiteral("Creating the ISO file failed: these entries no longer exist on "
                              "disk: %1. Put them back or remove them, then press \"create\" "
                              "again.")
            .arg(NameList(listed.missing));
    return QStringLiteral("Creating the ISO file failed: these entries are no longer the files "
                          "or links that were added: %1. Remove them and add them again.")
        .arg(NameList(listed.changed));
}

// Said after a build whose image has a Joliet tree: it cannot hold links.
QString LinkNote(MkisofsCommand::ImageType type, const QStringList& links)
{
    // One link gives "1 link is kept as a link" and three give "3 links are kept as links".
    const QString count = links.size() == 1
                              ? QStringLiteral("1 link is kept as a link")
                              : QStringLiteral("%1 links are kept as links").arg(links.size());
    // A UDF image also has a Joliet tree, so both of its parts that Windows reads are named.
    const QString parts = type == MkisofsCommand::Udf ? QStringLiteral("Joliet and UDF parts")
                                                      : QStringLiteral("Joliet part");
    return QStringLiteral("%1 for Linux and macOS (Rock Ridge) and left out of the image's %2, "
                          "which Windows reads: %3.")
        .arg(count, parts, NameList(links));
}

} // namespace

// Written by the work handed to RunAside and read by what runs after it; every lambda holds a copy
// of the shared_ptr, so the record outlives Run's frame.
struct CreateJob::Looked
{
    qint64 total = 0;
    PathList::Result listed;
};

CreateJob::CreateJob(const Item& root, const Settings& settings, QObject* parent)
    : BuildJob(parent), m_root(root), m_settings(settings)
{
}

void CreateJob::Run()
{
    SetStep(QStringLiteral("Creating ISO file..."));
    // The range is hundredths of a percent, matching the values MkisofsProgress::Parse returns.
    SetProgress(0, MkisofsProgress::kRange);
    // A fresh record on each Run, so nothing found by an earlier run is read again.
    m_looked = std::make_shared<Looked>();
    auto looked = m_looked;
    // Captured by reference because m_root is itself a reference; it stays valid only while the
    // collection is alive.
    const Item& root = m_root;
    RunAside([looked, &root] { looked->total = CollectionEntries::TotalSize(root); },
             [this, looked] {
                 // Fails early if the output's folder is missing, the output is a folder, a part
                 // file cannot be made there, or the folder's volume has fewer free bytes than the
                 // total, for example 3 GB free for 5 GB of sources.
                 const QString problem = OutputTarget::Problem(m_settings.output, looked->total);
                 if (!problem.isEmpty()) {
                     Fail(problem);
                     return;
                 }
                 // Only a note: the build goes on, and the arguments later allow limited sizes for
                 // a UDF image.
                 if (!m_settings.largeFiles.isEmpty())
                     Tell(QStringLiteral("These files are 4 GiB - 1 byte or larger: %1. The image "
                                         "keeps them whole in its UDF file system, which "
                                         "Windows, macOS and Linux read; programs that read only "
                                         "its ISO 9660 or Joliet part see them cut short.")
                              .arg(NameList(m_settings.largeFiles)));
                 // Every source is looked at once.
                 const Item& items = m_root;
                 // The folder is copied so the second piece of aside work does not read
                 // m_settings.
                 const QString folder = m_settings.listFolder;
                 RunAside(
                     [looked, &items, folder] { looked->listed = PathList::Write(items, folder); },
                     [this] { Listed(); });
             });
}

void CreateJob::Listed()
{
    const PathList::Result& listed = m_looked->listed;
    // Not ready means the lists could not be written or some source vanished or changed since it
    // was added; nothing is built.
    if (!listed.Ready()) {
        Fail(ListProblem(listed));
        return;
    }
    if (listed.LeavesOut()) {
        // With no entries that can be placed there is nothing to ask about, so the build fails
        // instead of asking.
        if (listed.entries == 0) {
            Fail(LeftOut::NothingLeft(listed.unreadable, listed.special));
            return;
        }
        if (!Ask(LeftOut::Question(listed.unreadable, listed.special))) {
            EndCancelled();
            return;
        }
    }
    // Kept in members because SuccessText and SourcesLookedAt read them after this step.
    m_links = listed.links;
    m_unreadable = listed.unreadable;
    m_special = listed.special;
    m_stamps = listed.stamps;
    const QString folder = m_settings.listFolder;
    // Copies are captured so the arguments lambda does not depend on this job's members when it is
    // called.
    const Settings settings = m_settings;
    const bool links = !m_links.isEmpty();
    Build build;
    build.output = m_settings.output;
    build.program = ToolPaths::Resolve(ToolPaths::Mkisofs);
    // The lambda gets the part file's path as genisoimage's output, so the tool never writes the
    // chosen file itself.
    build.arguments = [settings, folder, links](const QString& part) {
        return MkisofsCommand::Arguments(settings.type, part, PathList::ListFile(folder),
                                         links ? PathList::JolietHiddenFile(folder) : QString(),
                                         !settings.largeFiles.isEmpty(), settings.label);
    };
    build.progress = [](const QString& line) { return MkisofsProgress::Parse(line); };
    build.range = MkisofsProgress::kRange;
    StartBuild(build);
}

void CreateJob::ToolEnded(const RunOutcome& end, qint64 imageSize)
{
    const MkisofsOutcome::Cause cause = MkisofsOutcome::CauseOf(end, ToolLines(), imageSize);
    // Causes such as NotStarted, Crashed or DiskFull are reported without looking at the sources
    // again, with an empty changed list.
    if (cause != MkisofsOutcome::NoCause && cause != MkisofsOutcome::ToolError) {
        SourcesLookedAt(end, imageSize, {});
        return;
    }
    // A source that changed while genisoimage read it leaves an image that
    // holds part of it, or not what was shown: looked at again.
    SetCanStop(false);
    // Shared so the work done aside can fill the list that the follow-up reads.
    auto changed = std::make_shared<QStringList>();
    // Copied so the work done aside does not read m_stamps.
    const SourceStamps stamps = m_stamps;
    RunAside([changed, stamps] { *changed = stamps.Changed(); },
             [this, end, imageSize, changed] { SourcesLookedAt(end, imageSize, *changed); }, false);
}

void CreateJob::SourcesLookedAt(const RunOutcome& end, qint64 imageSize, QStringList changed)
{
    const MkisofsOutcome::Cause cause = MkisofsOutcome::CauseOf(end, ToolLines(), imageSize);
    if (cause == MkisofsOutcome::NoCause || cause == MkisofsOutcome::ToolError) {
        // Adds the sources that genisoimage's own lines name, skipping ones the stamps already
        // found changed.
        for (const QString& named : m_stamps.NamedIn(ToolLines()))
            if (!changed.contains(named))
                changed << named;
        // The tool's lines can report a change even when no source is named, and that alone fails
        // the build; for a ToolError run this message replaces the tool error.
        if (!changed.isEmpty() || SourceStamps::ToolSawChange(ToolLines())) {
            AddLog(QStringLiteral("Create: sources changed during the build: %1")
                       .arg(changed.join(QStringLiteral(", "))));
            DropAndFail(SourceStamps::FailureText(changed));
            return;
        }
    }
    if (cause != MkisofsOutcome::NoCause) {
        AddLog(QStringLiteral("Create: genisoimage failed, exit code %1").arg(end.exitCode));
        // LargeFile gets a type-specific text because the file grew after the page's check; every
        // other cause names the output's folder.
        DropAndFail(cause == MkisofsOutcome::LargeFile
                        ? MkisofsCommand::ToolRefusedLargeFile(m_settings.type)
                        : MkisofsOutcome::Message(
                              cause, QFileInfo(m_settings.output).absolutePath(), end.exitCode));
        return;
    }
    // Only a run with NoCause and no changed source reaches here.
    Commit(SuccessText());
}

QString CreateJob::SuccessText() const
{
    QString text = QStringLiteral("Create ISO successfully!");
    // Each note is set off from the sentence before it by an empty line.
    if (!m_unreadable.isEmpty() || !m_special.isEmpty())
        text += QStringLiteral("\n\n") + LeftOut::Note(m_unreadable, m_special);
    // HasJoliet is true for every type here, so the link note follows whenever links were kept.
    if (!m_links.isEmpty() && MkisofsCommand::HasJoliet(m_settings.type))
        text += QStringLiteral("\n\n") + LinkNote(m_settings.type, m_links);
    return text;
}
