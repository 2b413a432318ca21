#include "widgets/Messages.h"

#include "widgets/IPrompter.h"
#include "widgets/Prompter.h"

#include <QDesktopServices>
#include <QUrl>

void ShowMessage(const QString& text)
{
    Prompter::Current().Message(text);
}

void ShowFolderMessage(const QString& text, const QString& folder)
{
    Prompter::Current().FolderMessage(text, folder);
}

int AskWithImage(const QString& picture)
{
    return Prompter::Current().AskWithImage(picture);
}

bool AskInWords(const QString& text)
{
    return Prompter::Current().Ask(text);
}

int AskChoice(const QString& text, const QStringList& choices)
{
    return Prompter::Current().Choose(text, choices);
}

void ShowPictureNotice(const QString& picture, int okY)
{
    Prompter::Current().PictureNotice(picture, okY);
}

bool AskForName(const QString& currentName, QString* newName)
{
    return Prompter::Current().AskName(currentName, newName);
}

void OpenFolder(const QString& path)
{
    QString local = path;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The equivalent of "file:///" + path, but built from the path so that
    // "#", "%" or "?" in a folder name stay part of the name. A Unix path
    // brings its own leading slash.
    if (!local.startsWith(QLatin1Char('/')))
        local.prepend(QLatin1Char('/'));
    QDesktopServices::openUrl(QUrl::fromLocalFile(local));
}
