/*
 * Logs a job's lines, then shows its text, if any: with a folder to open for a success that names
 * one, otherwise as a plain message.
 */
#include "pages/shared/ShowOutcome.h"

#include "runtime/files/Log.h"
#include "runtime/jobs/JobOutcome.h"
#include "widgets/Messages.h"

void ShowOutcome(const JobOutcome& outcome)
{
    for (const QString& line : outcome.log)
        Util::WriteLog(line);
    if (outcome.text.isEmpty())
        return;
    if (outcome.kind == JobOutcome::Done && !outcome.folder.isEmpty())
        ShowFolderMessage(outcome.text, outcome.folder);
    else
        ShowMessage(outcome.text);
}
