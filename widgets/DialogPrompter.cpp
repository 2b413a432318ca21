/*
 * Runs each of the program's questions as a real dialog. A CommDialog, CChoiceDialog,
 * GerneralDialog or CInputDialog is built on the stack and run with exec, and its result becomes
 * the answer. The file prompts start in the folder RecentFolders gives for a kind: Images when the
 * filter asks for ISO files, Sources otherwise, and Destinations for directories. After a
 * non-empty choice they store its folder under the same kind; a cancel gives an empty result and
 * stores nothing.
 */
#include "widgets/DialogPrompter.h"

#include "widgets/CChoiceDialog.h"
#include "widgets/CFileDialog.h"
#include "widgets/CInputDialog.h"
#include "widgets/CommDialog.h"
#include "widgets/GerneralDialog.h"
#include "widgets/RecentFolders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

// The file dialogs are built as objects rather than with the static helpers:
// the same dialogs (native where the platform has one), and a test can inspect
// the running one.

namespace {

const QString kImageFilter = QStringLiteral("ISO images (*.iso *.ISO)");
const QString kAllFilter = QStringLiteral("All files (*)");

// The pages ask for ISO images with "ISO Files(*.ISO)", which on a case-sensitive
// file system hides the usual "disc.iso".
bool AsksForImages(const QString& filter)
{
    // The match ignores case, so "ISO Files(*.ISO)" and "(*.iso)" both count as asking for images.
    return filter.contains(QLatin1String("*.iso"), Qt::CaseInsensitive);
}

// "ISO Files(*.ISO)" gives the image filter then all files, whatever allFirst is, and an empty
// filter gives all files only. "Text(*.txt)" gives all files then the filter when allFirst is set,
// else the filter alone.
QStringList NameFilters(const QString& filter, bool allFirst)
{
    if (AsksForImages(filter))
        return {kImageFilter, kAllFilter};
    if (filter.isEmpty())
        return {kAllFilter};
    return allFirst ? QStringList{kAllFilter, filter} : QStringList{filter};
}

// Empty on cancel; value(0) also gives an empty string if nothing is selected.
QString FirstChosen(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// The folder holding path, made absolute: "/data/disc.iso" gives "/data", and a folder
// "/data/photos" gives its parent "/data".
QString FolderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Both pickers share this; only what CFileDialog is told to list differs. Only the first chosen
// path's folder is stored, so after picking folders the next picker opens in their parent.
QStringList RunPicker(QWidget* parent, bool includeFiles)
{
    CFileDialog dialog(parent, includeFiles);
    dialog.setDirectory(RecentFolders::StartFolder(RecentFolders::Sources));
    if (dialog.Run() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.ChosenPaths();
    if (!chosen.isEmpty())
        RecentFolders::Remember(RecentFolders::Sources, FolderOf(chosen.first()));
    return chosen;
}

// The name the image is written to: a name typed without an extension gets ".iso".
QString WithImageSuffix(const QString& path)
{
    // "disc" becomes "disc.iso" and "disc.img" stays as it is. An empty path stays empty, so a
    // cancel is not turned into a name.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".iso");
}

// OK and cancel are both shown, and only OK replaces, so closing the question counts as no. The
// text names the file, not its folder.
bool ConfirmReplace(const QString& path)
{
    CommDialog question;
    question.EnableWordWrap();
    question.SetText(QStringLiteral("%1 already exists. Do you want to replace it?")
                         .arg(QFileInfo(path).fileName()));
    return question.exec() == QDialog::Accepted;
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
    // A success may name what was kept or skipped: it wraps like a message.
    dialog.EnableWordWrap();
    dialog.SetText(text);
    dialog.SetOpenFolder(folder);
    dialog.exec();
}

// The picture fixes the dialog's size, and the text is empty so the picture alone asks. OK gives
// 1, anything else 0.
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

int DialogPrompter::Choose(const QString& text, const QStringList& choices)
{
    CChoiceDialog dialog(choices);
    dialog.SetText(text);
    dialog.exec();
    return dialog.Chosen();
}

// SetCloseImage gives the dialog the picture's size first, so x = 0 centres OK on that width.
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
    const RecentFolders::Kind kind =
        AsksForImages(filter) ? RecentFolders::Images : RecentFolders::Sources;
    QFileDialog dialog(parent, QStringLiteral("Open File"), RecentFolders::StartFolder(kind));
    dialog.setNameFilters(NameFilters(filter, true));
    // ExistingFile allows only a file that is already there to be picked.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly);
    const QString chosen = FirstChosen(dialog);
    if (!chosen.isEmpty())
        RecentFolders::Remember(kind, FolderOf(chosen));
    return chosen;
}

QStringList DialogPrompter::OpenFiles(QWidget* parent)
{
    // "*.*" would hide the many Linux files without an extension; on Windows
    // it matched them all.
    QFileDialog dialog(parent, QStringLiteral("Open Files"),
                       RecentFolders::StartFolder(RecentFolders::Sources),
                       QStringLiteral("Any Files(*)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::ReadOnly);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        RecentFolders::Remember(RecentFolders::Sources, FolderOf(chosen.first()));
    return chosen;
}

QString DialogPrompter::OpenDirectory(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Open Directory"),
                       RecentFolders::StartFolder(RecentFolders::Destinations));
    dialog.setFileMode(QFileDialog::Directory);
    // Lists folders only; the result is a single folder path.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const QString chosen = FirstChosen(dialog);
    // The folder itself: the next extraction most likely goes there too.
    if (!chosen.isEmpty())
        RecentFolders::Remember(RecentFolders::Destinations, chosen);
    return chosen;
}

QString DialogPrompter::SaveFile(QWidget* parent, const QString& filter)
{
    const bool images = AsksForImages(filter);
    const RecentFolders::Kind kind = images ? RecentFolders::Images : RecentFolders::Sources;
    QString start = RecentFolders::StartFolder(kind);
    // Each pass runs a fresh dialog. An image name gets ".iso" added, and if that name already
    // exists the replace question decides; a no reopens the dialog in the same folder. Example:
    // "/home/u/backup" is typed, "/home/u/backup.iso" exists, the answer is no, and the dialog
    // opens again in "/home/u".
    for (;;) {
        QFileDialog dialog(parent, QStringLiteral("Save File"), start);
        dialog.setNameFilters(NameFilters(filter, false));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const QString typed = FirstChosen(dialog);
        if (typed.isEmpty())
            return {};
        const QString chosen = images ? WithImageSuffix(typed) : typed;
        // The dialog asked about replacing the name as typed, not this one.
        if (chosen != typed && QFileInfo::exists(chosen) && !ConfirmReplace(chosen)) {
            start = FolderOf(chosen);
            continue;
        }
        RecentFolders::Remember(kind, FolderOf(chosen));
        return chosen;
    }
}

// The two pickers differ only in whether CFileDialog is asked to include files.
QStringList DialogPrompter::PickFolders(QWidget* parent)
{
    return RunPicker(parent, false);
}

QStringList DialogPrompter::PickFilesAndFolders(QWidget* parent)
{
    return RunPicker(parent, true);
}
