/*
 * Mirrors one Job's progress, step text and permission to stop onto the shared CProgressDialog.
 * Bind cuts this object's connections to the previous job and connects the new one. It then shows
 * the dialog and copies the job's present state into it at once. When the job finishes, Cancel is
 * enabled again and the dialog is hidden. Binding null only detaches.
 */
#include "pages/shared/JobProgress.h"

#include "runtime/jobs/Job.h"
#include "widgets/CProgressDialog.h"

#include <limits>

namespace {

// A bar's range is an int: larger counts (bytes) are shown in steps.
constexpr int kSteps = 10000;

} // namespace

JobProgress::JobProgress(CProgressDialog& dialog, QObject* parent)
    : QObject(parent), m_dialog(dialog)
{
}

void JobProgress::Bind(Job* job)
{
    // Only this object's connections to the old job are cut.
    if (m_job)
        m_job->disconnect(this);
    m_job = job;
    if (!job)
        return;
    connect(job, &Job::progressChanged, this, &JobProgress::ShowProgress);
    connect(job, &Job::stepChanged, this, [this](const QString& text) { m_dialog.SetText(text); });
    connect(job, &Job::canStopChanged, this, [this](bool canStop) {
        if (canStop)
            m_dialog.EnableCancel();
        else
            m_dialog.DisableCancel();
    });
    connect(job, &Job::finished, this, [this] {
        m_dialog.EnableCancel();
        m_dialog.hide();
    });
    if (job->CanStop())
        m_dialog.EnableCancel();
    else
        m_dialog.DisableCancel();
    m_dialog.show();
    m_dialog.SetText(job->Step());
    ShowProgress(job->Value(), job->Maximum());
}

void JobProgress::ShowProgress(qint64 value, qint64 maximum)
{
    // A maximum that fits in an int is shown as it is. A zero maximum takes this branch too, so
    // the division below never sees zero.
    if (maximum <= std::numeric_limits<int>::max()) {
        m_dialog.SetRange(0, int(maximum));
        m_dialog.SetValue(int(value));
        return;
    }
    m_dialog.SetRange(0, kSteps);
    // For example, 3,000,000,000 of 6,000,000,000 bytes gives 3e9 × 10000 / 6e9 = 5000 of 10000.
    // The product is worked out in qint64.
    m_dialog.SetValue(int(value * kSteps / maximum));
}
