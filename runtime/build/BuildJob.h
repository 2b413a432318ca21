#pragma once

#include "runtime/jobs/Job.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A job whose tool writes an image. The tool writes a part file in a private
// folder beside the chosen output; the output receives it only once the job
// has checked the run, so a failed or stopped build never leaves a broken
// image under the chosen name nor destroys a file that was there before.
class BuildJob : public Job
{
    Q_OBJECT
public:
    using Job::Job;
    ~BuildJob() override;

    QString Output() const { return m_output; }
    // The tool runs (what came before it is done).
    bool IsBuilding() const { return IsRunning() && m_building; }

protected:
    struct Build
    {
        QString output;
        QString program;
        // The arguments for the part file the tool is to write.
        std::function<QStringList(const QString& part)> arguments;
        RunBounds bounds;
        int inheritedDescriptor = -1;
        // A line's progress in 0..range; nothing for other lines.
        std::function<std::optional<int>(const QString& line)> progress;
        int range = 10000;
    };

    // Makes the part file's place and runs the tool; ToolEnded() follows.
    void StartBuild(const Build& build);
    // A line that is no progress; false ends the build as failed with *failure.
    virtual bool TakeLine(const QString& line, QString* failure);
    // The tool ended (not stopped): the job decides, then calls Commit() or
    // DropAndFail(). imageSize: the part file's size, -1 when there is none.
    virtual void ToolEnded(const RunOutcome& end, qint64 imageSize) = 0;

    // Puts the part file in the place of the output (aside: a rename over an
    // existing file may write the new one out first) and succeeds with text.
    void Commit(const QString& text);
    void DropAndFail(const QString& text);

    void CleanUpStopped() override;

    QString Part() const { return m_part; }
    // What the tool said besides its progress, the last lines kept.
    const QStringList& ToolLines() const { return m_lines; }

private:
    QString m_output;
    QString m_part;
    QStringList m_lines;
    bool m_building = false;
};
