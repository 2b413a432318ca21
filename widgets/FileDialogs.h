#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The standard file and folder dialogs with their fixed titles, start folders
// and filters. All go through the installed prompter and are modal; a
// cancelled dialog gives an empty result.
namespace Util {

// "Open File" in the home folder; "All Files (*)" first and selected, then the filter.
QString OpenFileDialog(QWidget* parent, const QString& filter);
// "Open Files" in the home folder, several files at once.
QStringList OpenFilesDialog(QWidget* parent);
// "Open Directory" in the current folder, folders only.
QString OpenDirectoryDialog(QWidget* parent);
// "Save File" in the current folder with the caller's filter.
QString SaveFileDialog(QWidget* parent, const QString& filter);
// The program's own multi-selection dialog listing folders only.
QStringList PickFolders(QWidget* parent);
// The program's own multi-selection dialog returning folders and files together.
QStringList PickFilesAndFolders(QWidget* parent);

} // namespace Util
