#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every modal question the program asks the user. The program runs the real
// dialogs (DialogPrompter); tests install a scripted answerer instead, so a
// page can be driven end to end without a person.
class IPrompter
{
public:
    virtual ~IPrompter() = default;

    // A notice with OK only; long texts wrap.
    virtual void Message(const QString& text) = 0;
    // A success notice with a button that opens the folder.
    virtual void FolderMessage(const QString& text, const QString& folder) = 0;
    // A yes/no question drawn as a 420 x 188 picture: 1 for OK, else 0.
    virtual int AskWithImage(const QString& picture) = 0;
    // A refusal drawn as a picture, with OK centred at okY.
    virtual void PictureNotice(const QString& picture, int okY) = 0;
    // A yes/no question in words, wrapping like a message: true for OK. A
    // prompter without it shows the text and answers no.
    virtual bool Ask(const QString& text)
    {
        Message(text);
        return false;
    }
    // A question in words with one button per choice (pictures under
    // ":/nwu/", named by their base): the index of the choice pressed, -1
    // when the dialog was closed. A prompter without it shows the text and
    // answers -1.
    virtual int Choose(const QString& text, const QStringList& choices)
    {
        Q_UNUSED(choices);
        Message(text);
        return -1;
    }
    // The name prompt. True when confirmed; newName is then trimmed.
    virtual bool AskName(const QString& currentName, QString* newName) = 0;

    // File and folder dialogs; an empty result means cancelled.
    virtual QString OpenFile(QWidget* parent, const QString& filter) = 0;
    virtual QStringList OpenFiles(QWidget* parent) = 0;
    virtual QString OpenDirectory(QWidget* parent) = 0;
    virtual QString SaveFile(QWidget* parent, const QString& filter) = 0;
    virtual QStringList PickFolders(QWidget* parent) = 0;
    virtual QStringList PickFilesAndFolders(QWidget* parent) = 0;
};
