/*
 * Passes each of a job's questions straight to the program's shared dialog helpers and returns
 * their answers.
 */
#include "pages/shared/PromptedQuestions.h"

#include "widgets/Messages.h"

int PromptedQuestions::Choose(const QString& text, const QStringList& choices)
{
    return AskChoice(text, choices);
}

bool PromptedQuestions::Ask(const QString& text)
{
    return AskInWords(text);
}

void PromptedQuestions::Tell(const QString& text)
{
    ShowMessage(text);
}
