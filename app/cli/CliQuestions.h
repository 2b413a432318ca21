#pragma once

#include "runtime/jobs/JobQuestions.h"

#include <QStringList>

// A job's questions answered from the command line's options, without a
// person: a choice among the given ones is taken when an option names it,
// and the question is refused otherwise (then printed, so the user knows
// which option would have answered it). Notices go to standard error.
class CliQuestions final : public JobQuestions
{
public:
    // answers: the choices ("Replace-All", "Skip-Existing", …) the options
    // allow, in order of preference; yes: the answer to yes/no questions.
    CliQuestions(const QStringList& answers, bool yes);

    int Choose(const QString& text, const QStringList& choices) override;
    bool Ask(const QString& text) override;
    void Tell(const QString& text) override;

    // The questions refused, as asked.
    const QStringList& Refused() const { return m_refused; }

private:
    QStringList m_answers;
    bool m_yes;
    QStringList m_refused;
};
