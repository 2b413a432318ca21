/*
 * Runs edit jobs without a window. Run starts a job, waits for its finished signal and returns its
 * outcome; Load and Save only build the matching job on the stack and pass it to Run.
 */
#include "tests/edit/HeadlessEdit.h"

#include "runtime/edit/EditLoadJob.h"
#include "runtime/edit/EditSaveJob.h"
#include "runtime/edit/EditSession.h"

#include <QSignalSpy>

namespace HeadlessEdit {

JobOutcome Run(Job& job, int timeoutMs)
{
    QSignalSpy finished(&job, &Job::finished);
    job.Start();
    // The spy exists before Start, so a job that finishes inside Start is still seen. A job that
    // does not finish in time is told to stop and given one more timeoutMs.
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        job.Stop();
        finished.wait(timeoutMs);
    }
    return job.Outcome();
}

JobOutcome Load(EditSession& session, const QString& image, int timeoutMs)
{
    EditLoadJob load(session, image);
    return Run(load, timeoutMs);
}

JobOutcome Save(EditSession& session, const QString& output, JobQuestions* answers, int timeoutMs)
{
    EditSaveJob save(session, output);
    save.SetQuestions(answers);
    return Run(save, timeoutMs);
}

} // namespace HeadlessEdit
