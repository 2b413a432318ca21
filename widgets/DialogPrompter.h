#pragma once

#include "widgets/IPrompter.h"

// The real answerer: runs the program's picture-drawn dialogs and the file
// dialogs with their fixed titles, start folders and filters.
class DialogPrompter final : public IPrompter
{
public:
    void Message(const QString& text) override;
    void FolderMessage(const QString& text, const QString& folder) override;
    int AskWithImage(const QString& picture) override;
    bool Ask(const QString& text) override;
    int Choose(const QString& text, const QStringList& choices) override;
    void PictureNotice(const QString& picture, int okY) override;
    bool AskName(const QString& currentName, QString* newName) override;

    QString OpenFile(QWidget* parent, const QString& filter) override;
    QStringList OpenFiles(QWidget* parent) override;
    QString OpenDirectory(QWidget* parent) override;
    QString SaveFile(QWidget* parent, const QString& filter) override;
    QStringList PickFolders(QWidget* parent) override;
    QStringList PickFilesAndFolders(QWidget* parent) override;
};
