/*
 * Drives the application's file pickers and standard file dialogs with real clicks while they run
 * modally, against a temporary folder holding two subfolders and two empty files. Each test queues
 * a callback with OnNextModal and then calls the blocking function. The callback checks how the
 * dialog was set up and then accepts or rejects it, and the test checks the paths that come back.
 * Before each test the remembered folders are cleared and the sources folder is set to the
 * temporary folder. Pickers therefore start there, while image and destination dialogs start in
 * the home folder until something is remembered.
 */
#include "tests/widgets/ModalDriver.h"
#include "widgets/CFileDialog.h"
#include "widgets/CommDialog.h"
#include "widgets/FileDialogs.h"
#include "widgets/RecentFolders.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using ModalDriver::OnNextModal;

namespace {

// Picks the blocking dialog function that standardDialogs calls; the data table stores it as an
// int.
enum class StandardDialog
{
    OpenFile,
    OpenFiles,
    OpenDirectory,
    SaveFile
};

// The list view's rows once the file system model has read the folder.
QStringList ListedNames(QFileDialog* dialog, int expected)
{
    // The widget file dialog's own list view, found by its object name; both row helpers depend on
    // that name.
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    const auto names = [list]() {
        QStringList result;
        // Rows are counted under the view's root index, which is the folder shown, and not at the
        // model's top level, which starts at the file system root.
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            result.append(list->model()->index(row, 0, root).data().toString());
        // Sorted so that comparisons do not depend on the order in which the model loads rows.
        result.sort();
        return result;
    };
    // qWaitFor gives up after its default 5 s; on a timeout whatever is listed is returned, so the
    // comparison shows the shortfall.
    if (QTest::qWaitFor([&]() { return names().size() >= expected; })) {
        // The model may still add an entry it should not list.
        QTest::qWait(50);
    }
    return names();
}

// The Ctrl modifier adds the row to the selection instead of replacing it, so successive calls
// build a multi-selection. scrollTo puts the row inside the viewport, so its visualRect is a point
// the click can hit.
void CtrlClickRow(QListView* list, const QString& name)
{
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
        const QModelIndex index = list->model()->index(row, 0, root);
        if (index.data().toString() != name)
            continue;
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualRect(index).center());
        return;
    }
    // QFAIL returns only from this helper: the test is marked failed, and the caller goes on.
    QFAIL(qPrintable(QStringLiteral("no row named ") + name));
}

// Gives whichever button of the dialog's "buttonBox" has the accept role, or null when there is
// none.
QAbstractButton* OkButton(QWidget* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return button;
    }
    return nullptr;
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests: boot and efi folders plus empty readme.txt and disc.iso.
    // eachKindRemembersItsFolder adds boot/small.iso and deletes and then recreates efi.
    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // QTemporaryDir removes the folder again when the test object is destroyed.
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("boot")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("efi")));
        for (const char* name : {"readme.txt", "disc.iso"}) {
            QFile file(Path(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The remembered folders go to a settings file of the test's own.
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        // The temporary QSettings is destroyed at the end of the statement, which writes the
        // cleared store, so no test sees folders remembered by another.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("orvane"),
                  QStringLiteral("orvane"))
            .clear();
        // The pickers start in the folder of the files picked last.
        RecentFolders::Remember(RecentFolders::Sources, m_dir.path());
    }

    void pickerFindsTheToolkitChildren()
    {
        // Both modes must construct without an error and must use the widget dialog; the other
        // tests find its children by object name.
        for (bool includeFiles : {true, false}) {
            CFileDialog dialog(nullptr, includeFiles);
            QCOMPARE(dialog.Error(), int(CFileDialog::NoError));
            QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        }
    }

    void filesAndFoldersReturnedTogether()
    {
        // Runs inside PickFilesAndFolders' modal loop, after the dialog is shown.
        OnNextModal([this](QWidget* modal) {
            auto* dialog = qobject_cast<CFileDialog*>(modal);
            QVERIFY(dialog);
            // Both folders and both files are listed; the check runs before clicking, so the
            // clicks land on rows that exist.
            QCOMPARE(ListedNames(dialog, 4),
                     QStringList({QStringLiteral("boot"), QStringLiteral("disc.iso"),
                                  QStringLiteral("efi"), QStringLiteral("readme.txt")}));
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            for (const char* name : {"boot", "efi", "readme.txt"})
                CtrlClickRow(list, QLatin1String(name));
            // The accept button must be enabled while folders and a file are selected together.
            QAbstractButton* ok = OkButton(dialog);
            QVERIFY(ok && ok->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        // Blocks in the dialog's exec() until the callback clicks OK; the order of the returned
        // paths is not fixed, hence the sort.
        QStringList chosen = Util::PickFilesAndFolders(nullptr);
        chosen.sort();
        QCOMPARE(chosen, QStringList({Path(QStringLiteral("boot")), Path(QStringLiteral("efi")),
                                      Path(QStringLiteral("readme.txt"))}));
    }

    void foldersOnlyListsNoFiles()
    {
        OnNextModal([](QWidget* modal) {
            auto* dialog = qobject_cast<CFileDialog*>(modal);
            QVERIFY(dialog);
            // Only the two folders may be listed; a file turning up during the extra 50 ms wait
            // makes this comparison fail.
            QCOMPARE(ListedNames(dialog, 2),
                     QStringList({QStringLiteral("boot"), QStringLiteral("efi")}));
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            CtrlClickRow(list, QStringLiteral("boot"));
            CtrlClickRow(list, QStringLiteral("efi"));
            QTest::mouseClick(OkButton(dialog), Qt::LeftButton);
        });
        QStringList chosen = Util::PickFolders(nullptr);
        chosen.sort();
        QCOMPARE(chosen, QStringList({Path(QStringLiteral("boot")), Path(QStringLiteral("efi"))}));
    }

    void pickerCancelledGivesNothing()
    {
        OnNextModal([](QWidget* modal) {
            // Waits until the folder rows are shown before anything is selected.
            QCOMPARE(ListedNames(qobject_cast<QFileDialog*>(modal), 2).size(), 2);
            auto* list = modal->findChild<QListView*>(QStringLiteral("listView"));
            CtrlClickRow(list, QStringLiteral("boot"));
            // Rejecting while a row is selected must still give back nothing.
            qobject_cast<QDialog*>(modal)->reject();
        });
        QVERIFY(Util::PickFolders(nullptr).isEmpty());
    }

    // Columns: whether files are offered, the name to pick in the temporary folder (empty means
    // cancel), and the names expected back.
    void fallback_data()
    {
        QTest::addColumn<bool>("includeFiles");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("files, cancelled") << true << QString() << QStringList();
        QTest::newRow("files, one chosen")
            << true << "disc.iso" << QStringList{QStringLiteral("disc.iso")};
        QTest::newRow("folder, cancelled") << false << QString() << QStringList();
        QTest::newRow("folder chosen") << false << "efi" << QStringList{QStringLiteral("efi")};
    }

    void fallback()
    {
        QFETCH(bool, includeFiles);
        QFETCH(QString, choice);
        QFETCH(QStringList, chosen);
        CFileDialog picker(nullptr, includeFiles);
        // After this call Run shows a separate QFileDialog, so the callback checks that the modal
        // is not the picker itself.
        picker.UseFallbackForTesting();
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QVERIFY(dialog != &picker);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Files"));
            // The fallback starts in the home folder, even though init remembered the temporary
            // folder as the sources folder.
            QCOMPARE(dialog->directory().absolutePath(), QDir::homePath());
            QCOMPARE(dialog->fileMode(),
                     includeFiles ? QFileDialog::ExistingFiles : QFileDialog::Directory);
            if (choice.isEmpty()) {
                dialog->reject();
                return;
            }
            // Moves to the temporary folder first, so that selectFile resolves the bare name
            // there.
            dialog->setDirectory(m_dir.path());
            dialog->selectFile(choice);
            QTest::mouseClick(OkButton(dialog), Qt::LeftButton);
        });
        // The fallback reports 1 even when the user cancelled.
        QCOMPARE(picker.Run(), 1);
        // The expected names become full paths in the temporary folder; for a cancelled row the
        // list stays empty.
        QStringList expected;
        for (const QString& name : chosen)
            expected.append(Path(name));
        QCOMPARE(picker.ChosenPaths(), expected);
    }

    // One row for each dialog kind: the title, start folder, name filters, file mode, accept mode
    // and options it must show, and the name to choose when accepting.
    void standardDialogs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("startDir");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("acceptMode");
        // Compared with DontUseNativeDialog masked out.
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("choice");

        // Nothing remembered for images and destinations yet: the home folder. Image
        // dialogs show ISO images of either letter case first.
        const QStringList images{QStringLiteral("ISO images (*.iso *.ISO)"),
                                 QStringLiteral("All files (*)")};
        const QString home = QDir::homePath();
        QTest::newRow("open file") << int(StandardDialog::OpenFile) << "Open File" << home << images
                                   << int(QFileDialog::ExistingFile) << int(QFileDialog::AcceptOpen)
                                   << int(QFileDialog::ReadOnly) << "disc.iso";
        // Opening several files starts in the sources folder that init remembered, which is m_dir.
        QTest::newRow("open files")
            << int(StandardDialog::OpenFiles) << "Open Files" << m_dir.path()
            << QStringList{QStringLiteral("Any Files(*)")} << int(QFileDialog::ExistingFiles)
            << int(QFileDialog::AcceptOpen) << int(QFileDialog::ReadOnly) << "readme.txt";
        // An empty filter list tells standardDialogs to skip the filter checks.
        QTest::newRow("open directory")
            << int(StandardDialog::OpenDirectory) << "Open Directory" << home << QStringList()
            << int(QFileDialog::Directory) << int(QFileDialog::AcceptOpen)
            << int(QFileDialog::ShowDirsOnly) << "efi";
        // Options 0: a save dialog must be neither read-only nor limited to folders.
        QTest::newRow("save file")
            << int(StandardDialog::SaveFile) << "Save File" << home << images
            << int(QFileDialog::AnyFile) << int(QFileDialog::AcceptSave) << 0 << "new.iso";
    }

    void standardDialogs()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, startDir);
        QFETCH(QStringList, filters);
        QFETCH(int, fileMode);
        QFETCH(int, acceptMode);
        QFETCH(int, options);
        QFETCH(QString, choice);

        // init runs before each row, so every row begins with nothing remembered. The reject pass
        // comes first, and its expected start folder is still expected on the accept pass, so a
        // rejected dialog must remember nothing.
        for (const bool accept : {false, true}) {
            // Captured by reference: the lambda runs while this frame is blocked in the dialog
            // call below, so the locals are still alive.
            OnNextModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), title);
                // Both sides are made absolute, so only the folder itself is compared.
                QCOMPARE(dialog->directory().absolutePath(), QDir(startDir).absolutePath());
                if (!filters.isEmpty()) {
                    QCOMPARE(dialog->nameFilters(), filters);
                    QCOMPARE(dialog->selectedNameFilter(), filters.first());
                }
                QCOMPARE(int(dialog->fileMode()), fileMode);
                QCOMPARE(int(dialog->acceptMode()), acceptMode);
                // DontUseNativeDialog is masked out; all other option flags must equal the row's
                // exactly.
                QCOMPARE(int(dialog->options() & ~QFileDialog::DontUseNativeDialog), options);
                if (!accept) {
                    dialog->reject();
                    return;
                }
                dialog->setDirectory(m_dir.path());
                dialog->selectFile(choice);
                QTest::mouseClick(OkButton(dialog), Qt::LeftButton);
            });
            QStringList result;
            switch (StandardDialog(kind)) {
            case StandardDialog::OpenFile:
                result =
                    QStringList{Util::OpenFileDialog(nullptr, QStringLiteral("ISO Files(*.ISO)"))};
                break;
            case StandardDialog::OpenFiles:
                result = Util::OpenFilesDialog(nullptr);
                break;
            case StandardDialog::OpenDirectory:
                result = QStringList{Util::OpenDirectoryDialog(nullptr)};
                break;
            case StandardDialog::SaveFile:
                result =
                    QStringList{Util::SaveFileDialog(nullptr, QStringLiteral("ISO Files(*.ISO)"))};
                break;
            }
            // On cancel the single-path functions give an empty string. Removing it makes every
            // kind's cancel compare as an empty list.
            result.removeAll(QString());
            QCOMPARE(result, accept ? QStringList{Path(choice)} : QStringList());
        }
    }

    void eachKindRemembersItsFolder()
    {
        // boot serves as the image folder, so it differs from both m_dir and the home folder.
        const QString images = Path(QStringLiteral("boot"));
        QFile image(images + QStringLiteral("/small.iso"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.close();
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            dialog->setDirectory(images);
            dialog->selectFile(QStringLiteral("small.iso"));
            QTest::mouseClick(OkButton(dialog), Qt::LeftButton);
        });
        // OpenFileDialog returns the full path, the same one the QFile was created with.
        QCOMPARE(Util::OpenFileDialog(nullptr, QStringLiteral("ISO Files(*.ISO)")),
                 image.fileName());
        // Accepting the open dialog remembered the chosen file's folder under Images.
        QCOMPARE(RecentFolders::StartFolder(RecentFolders::Images), images);

        // Opening and saving images share the folder; destinations keep their own.
        const auto startOf = [](const std::function<void()>& open) {
            QString start;
            OnNextModal([&](QWidget* modal) {
                start = qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
                qobject_cast<QDialog*>(modal)->reject();
            });
            open();
            return start;
        };
        QCOMPARE(startOf([] { Util::OpenFileDialog(nullptr, QStringLiteral("ISO Files(*.ISO)")); }),
                 images);
        QCOMPARE(startOf([] { Util::SaveFileDialog(nullptr, QStringLiteral("ISO Files(*.ISO)")); }),
                 images);
        // Folder dialogs use the destination folder, which nothing has remembered yet, so they
        // start at home.
        QCOMPARE(startOf([] { Util::OpenDirectoryDialog(nullptr); }), QDir::homePath());

        // Kept in the user's configuration folder, between runs.
        const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                                 QStringLiteral("orvane"), QStringLiteral("orvane"));
        // GenericConfigLocation points into a test folder because initTestCase enabled test mode.
        QVERIFY(settings.fileName().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        // The images folder is kept under the key "folders/images".
        QCOMPARE(settings.value(QStringLiteral("folders/images")).toString(), images);

        // A remembered folder that is gone gives the home folder again.
        RecentFolders::Remember(RecentFolders::Destinations, Path(QStringLiteral("efi")));
        QVERIFY(QDir(Path(QStringLiteral("efi"))).removeRecursively());
        QCOMPARE(RecentFolders::StartFolder(RecentFolders::Destinations), QDir::homePath());
        // Recreated so the tests that run later still find efi.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("efi")));
    }

    void savedImageGetsItsExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("replace"); // "", "ok" or "cancel": the answer to the question
        QTest::addColumn<QString>("saved");
        // A name without an extension gets ".iso" added.
        QTest::newRow("no extension") << "backup"
                                      << ""
                                      << "backup.iso";
        QTest::newRow("own extension kept") << "backup.img"
                                            << ""
                                            << "backup.img";
        // An existing extension in upper case is kept as it is, and no second one is added.
        QTest::newRow("upper case kept") << "BACKUP.ISO"
                                         << ""
                                         << "BACKUP.ISO";
        // "disc" becomes disc.iso, which already exists in m_dir, so the replace question appears.
        QTest::newRow("would replace: yes") << "disc"
                                            << "ok"
                                            << "disc.iso";
        // An empty saved value means SaveFileDialog must return an empty string.
        QTest::newRow("would replace: no") << "disc"
                                           << "cancel"
                                           << "";
    }

    void savedImageGetsItsExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, replace);
        QFETCH(QString, saved);
        // Remembering m_dir as the image folder makes the save dialog start there, so a bare typed
        // name resolves into it.
        RecentFolders::Remember(RecentFolders::Images, m_dir.path());
        // Counts the replace questions: exactly one for the two replace rows, none for the others.
        int questions = 0;
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            dialog->selectFile(typed);
            QTest::mouseClick(OkButton(dialog), Qt::LeftButton);
            if (replace.isEmpty())
                return;
            // disc.iso is there already: the save asks before it is replaced.
            OnNextModal([&](QWidget* question) {
                ++questions;
                auto* comm = qobject_cast<CommDialog*>(question);
                QVERIFY(comm);
                QCOMPARE(comm->Text(),
                         QStringLiteral("disc.iso already exists. Do you want to replace it?"));
                if (replace == QLatin1String("ok")) {
                    // Return confirms the replacement, so the existing disc.iso path comes back.
                    QTest::keyClick(comm, Qt::Key_Return);
                    return;
                }
                QTest::keyClick(comm, Qt::Key_Escape);
                // Not replacing asks for another name; the user gives up.
                OnNextModal([](QWidget* again) { qobject_cast<QDialog*>(again)->reject(); });
            });
        });
        QCOMPARE(Util::SaveFileDialog(nullptr, QStringLiteral("ISO Files(*.ISO)")),
                 saved.isEmpty() ? QString() : Path(saved));
        QCOMPARE(questions, replace.isEmpty() ? 0 : 1);
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
