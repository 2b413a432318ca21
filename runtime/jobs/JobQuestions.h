#pragma once

#include <QString>
#include <QStringList>

// What a job asks while it runs. The window forwards the questions to the
// user's dialogs; the command line and tests answer them without a person.
class JobQuestions
{
public:
    virtual ~JobQuestions() = default;

    // One button per choice (names of pictures under ":/nwu/" in the window);
    // the index of the choice, -1 when the question was dismissed.
    virtual int Choose(const QString& text, const QStringList& choices) = 0;
    // Yes or no.
    virtual bool Ask(const QString& text) = 0;
    // A notice the run goes on after (what is left out, and why).
    virtual void Tell(const QString& text) = 0;
};
