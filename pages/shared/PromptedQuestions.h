#pragma once

#include "runtime/jobs/JobQuestions.h"

// A job's questions asked through the program's dialogs (the installed
// prompter), as every page asks its own.
class PromptedQuestions final : public JobQuestions
{
public:
    int Choose(const QString& text, const QStringList& choices) override;
    bool Ask(const QString& text) override;
    void Tell(const QString& text) override;
};
