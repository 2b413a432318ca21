/*
 * Each Util dialog function passes its arguments and result unchanged to the installed prompter's
 * matching method. The program therefore runs the real dialogs, and a test's scripted answerer
 * replies instead once it is installed.
 */
#include "widgets/FileDialogs.h"

#include "widgets/IPrompter.h"
#include "widgets/Prompter.h"

namespace Util {

QString OpenFileDialog(QWidget* parent, const QString& filter)
{
    return Prompter::Current().OpenFile(parent, filter);
}

QStringList OpenFilesDialog(QWidget* parent)
{
    return Prompter::Current().OpenFiles(parent);
}

QString OpenDirectoryDialog(QWidget* parent)
{
    return Prompter::Current().OpenDirectory(parent);
}

QString SaveFileDialog(QWidget* parent, const QString& filter)
{
    return Prompter::Current().SaveFile(parent, filter);
}

QStringList PickFolders(QWidget* parent)
{
    return Prompter::Current().PickFolders(parent);
}

QStringList PickFilesAndFolders(QWidget* parent)
{
    return Prompter::Current().PickFilesAndFolders(parent);
}

} // namespace Util
