/*
 * Runs a tool that writes an image into a part file and then moves that file over the output.
 * StartBuild() gets the part file's place from OutputTarget and starts the tool with two handlers:
 * one for each output line and one for the end, which hands the outcome to the subclass's
 * ToolEnded(). The subclass then calls Commit() or DropAndFail(); a stopped job or one destroyed
 * while running drops the part file.
 */
#include "runtime/build/BuildJob.h"

#include "runtime/build/OutputTarget.h"

#include <QFileInfo>

#include <memory>

namespace {

// Enough of the tool's own words to tell why it failed.
constexpr int kToolLinesKept = 200;

} // namespace

BuildJob::~BuildJob()
{
    // Its tool and steps aside end before the members they use go.
    const bool running = IsRunning();
    EndNow();
    // A build still under way leaves no part file.
    if (running && !m_part.isEmpty())
        OutputTarget::DropPart(m_part);
}

void BuildJob::StartBuild(const Build& build)
{
    m_output = build.output;
    m_lines.clear();
    QString error;
    m_part = OutputTarget::NewPartPlace(build.output, &error);
    // An empty place means OutputTarget could not make one; its error ends the job before any tool
    // starts.
    if (m_part.isEmpty()) {
        Fail(error);
        return;
    }
    Tool tool;
    tool.program = build.program;
    tool.arguments = build.arguments(m_part);
    tool.bounds = build.bounds;
    tool.inheritedDescriptor = build.inheritedDescriptor;
    // Copied out of build so the line handler does not refer to build after StartBuild() returns.
    const auto progress = build.progress;
    const int range = build.range;
    SetProgress(0, range);
    m_building = true;
    RunTool(
        tool,
        [this, progress, range](const QString& line) {
            // A line that yields a progress value only moves the progress; it never reaches
            // TakeLine() or the kept lines.
            if (progress) {
                if (const std::optional<int> value = progress(line)) {
                    SetProgress(*value, range);
                    return;
                }
            }
            if (line.trimmed().isEmpty())
                return;
            QString failure;
            if (!TakeLine(line, &failure)) {
                Abort(failure);
                return;
            }
            m_lines << line;
            // Only the last 200 lines are kept; the oldest is dropped first.
            if (m_lines.size() > kToolLinesKept)
                m_lines.removeFirst();
        },
        [this](const RunOutcome& end) {
            m_building = false;
            // -1 tells ToolEnded() the tool left no part file.
            const QFileInfo part(m_part);
            ToolEnded(end, part.exists() ? part.size() : -1);
        });
}

bool BuildJob::TakeLine(const QString&, QString*)
{
    return true;
}

void BuildJob::Commit(const QString& text)
{
    // The job can no longer be stopped once the part file starts to replace the output.
    SetCanStop(false);
    // The aside work and the completion share the result and the message through these pointers,
    // and part and output are copied so the aside work reads no members.
    auto problem = std::make_shared<QString>();
    auto committed = std::make_shared<bool>(false);
    const QString part = m_part;
    const QString output = m_output;
    RunAside([part, output, problem,
              committed] { *committed = OutputTarget::Commit(part, output, problem.get()); },
             [this, problem, committed, text, output] {
                 // Cleared whether or not the commit worked, so neither the destructor nor
                 // CleanUpStopped() drops the file afterwards.
                 m_part.clear();
                 if (*committed)
                     Succeed(text, QFileInfo(output).absolutePath());
                 else
                     Fail(*problem);
             },
             false);
}

void BuildJob::DropAndFail(const QString& text)
{
    OutputTarget::DropPart(m_part);
    m_part.clear();
    Fail(text);
}

void BuildJob::CleanUpStopped()
{
    if (!m_part.isEmpty())
        OutputTarget::DropPart(m_part);
}
