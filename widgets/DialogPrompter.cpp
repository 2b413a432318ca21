#include "widgets/DialogPrompter.h"

#include "widgets/CFileDialog.h"
#include "widgets/CInputDialog.h"
#include "widgets/CommDialog.h"
#include "widgets/GerneralDialog.h"

#include <QDir>
#include <QFileDialog>

// The file dialogs are built as objects rather than with the static helpers:
// the same dialogs (native where the platform has one), and a test can inspect
// the running one.

namespace {

QString FirstChosen(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QStringList RunPicker(QWidget* parent, bool includeFiles)
{
    CFileDialog dialog(parent, includeFiles);
    if (dialog.Run() != QDialog::Accepted)
        return {};
    return dialog.ChosenPaths();
}

} // namespace

void DialogPrompter::Message(const QString& text)
{
    CommDialog dialog;
    dialog.EnableWordWrap();
    dialog.SetText(text);
    dialog.ShowOKOnly();
    dialog.exec();
}

void DialogPrompter::FolderMessage(const QString& text, const QString& folder)
{
    CommDialog dialog;
    dialog.SetText(text);
    dialog.SetOpenFolder(folder);
    dialog.exec();
}

int DialogPrompter::AskWithImage(const QString& picture)
{
    CommDialog dialog;
    dialog.EnableWordWrap();
    dialog.SetBackgroundImage(picture);
    dialog.SetText(QString());
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

bool DialogPrompter::Ask(const QString& text)
{
    CommDialog dialog;
    dialog.EnableWordWrap();
    dialog.SetText(text);
    return dialog.exec() == QDialog::Accepted;
}

void DialogPrompter::PictureNotice(const QString& picture, int okY)
{
    GerneralDialog dialog;
    dialog.SetCloseImage(picture);
    dialog.AddOKButton(okY, 0);
    dialog.show();
    dialog.exec();
}

bool DialogPrompter::AskName(const QString& currentName, QString* newName)
{
    CInputDialog dialog;
    dialog.SetText(currentName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (newName)
        *newName = dialog.GetText();
    return true;
}

QString DialogPrompter::OpenFile(QWidget* parent, const QString& filter)
{
    QFileDialog dialog(parent, QStringLiteral("Open File"), QDir::homePath(),
                       QStringLiteral("All Files (*);;") + filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly);
    return FirstChosen(dialog);
}

QStringList DialogPrompter::OpenFiles(QWidget* parent)
{
    // "*.*" would hide the many Linux files without an extension; on Windows
    // it matched them all.
    QFileDialog dialog(parent, QStringLiteral("Open Files"), QDir::homePath(),
                       QStringLiteral("Any Files(*)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::ReadOnly);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString DialogPrompter::OpenDirectory(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Open Directory"), QStringLiteral("."));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return FirstChosen(dialog);
}

QString DialogPrompter::SaveFile(QWidget* parent, const QString& filter)
{
    QFileDialog dialog(parent, QStringLiteral("Save File"), QStringLiteral("."), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return FirstChosen(dialog);
}

QStringList DialogPrompter::PickFolders(QWidget* parent)
{
    return RunPicker(parent, false);
}

QStringList DialogPrompter::PickFilesAndFolders(QWidget* parent)
{
    return RunPicker(parent, true);
}
