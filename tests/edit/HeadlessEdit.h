#pragma once

#include "runtime/jobs/JobOutcome.h"
#include "runtime/jobs/JobQuestions.h"

#include <QString>
#include <QStringList>

class EditSession;
class Job;

// The edit jobs run as the command line runs them: no window, no page, the
// event loop turning only while a job runs.
namespace HeadlessEdit {

// Answers every question as set, and keeps what was asked and told.
class Answers final : public JobQuestions
{
public:
    bool yes = false;
    QStringList asked;
    QStringList told;

    int Choose(const QString& text, const QStringList&) override
    {
        asked << text;
        return -1;
    }
    bool Ask(const QString& text) override
    {
        asked << text;
        return yes;
    }
    void Tell(const QString& text) override { told << text; }
};

// Starts job and waits until it ended (at most timeoutMs); its outcome.
JobOutcome Run(Job& job, int timeoutMs);
// Loads image into session (EditLoadJob).
JobOutcome Load(EditSession& session, const QString& image, int timeoutMs = 120000);
// Saves session as output (EditSaveJob), questions answered by answers.
JobOutcome Save(EditSession& session, const QString& output, JobQuestions* answers = nullptr,
                int timeoutMs = 120000);

} // namespace HeadlessEdit
