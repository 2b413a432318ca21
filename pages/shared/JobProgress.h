#pragma once

#include <QObject>
#include <QPointer>

class CProgressDialog;
class Job;

// Binds any job to a page's progress dialog: the dialog shows while the job
// runs and follows its progress, its step and whether it can be stopped, and
// hides when the job ends. The page connects the dialog's Stop to its own
// stop slot, which stops the job.
class JobProgress final : public QObject
{
    Q_OBJECT
public:
    explicit JobProgress(CProgressDialog& dialog, QObject* parent = nullptr);

    void Bind(Job* job);

private:
    void ShowProgress(qint64 value, qint64 maximum);

    CProgressDialog& m_dialog;
    QPointer<Job> m_job;
};
