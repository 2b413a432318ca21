/*
 * Answers job questions from fixed options. Choose returns the index of the first preferred answer
 * among the offered choices. Ask returns the yes setting. Each records the question when it cannot
 * answer.
 */
#include "app/cli/CliQuestions.h"

#include <cstdio>

CliQuestions::CliQuestions(const QStringList& answers, bool yes) : m_answers(answers), m_yes(yes) {}

int CliQuestions::Choose(const QString& text, const QStringList& choices)
{
    for (const QString& answer : m_answers) {
        const qsizetype index = choices.indexOf(answer);
        if (index >= 0)
            return int(index);
    }
    m_refused << text;
    return -1;
}

bool CliQuestions::Ask(const QString& text)
{
    if (!m_yes)
        m_refused << text;
    return m_yes;
}

void CliQuestions::Tell(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}
