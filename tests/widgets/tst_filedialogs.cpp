#include "tests/widgets/ModalDriver.h"
#include "widgets/CFileDialog.h"
#include "widgets/FileDialogs.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

using ModalDriver::OnNextModal;

namespace {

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
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    const auto names = [list]() {
        QStringList result;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            result.append(list->model()->index(row, 0, root).data().toString());
        result.sort();
        return result;
    };
    if (QTest::qWaitFor([&]() { return names().size() >= expected; })) {
        // The model may still add an entry it should not list.
        QTest::qWait(50);
    }
    return names();
}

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
    QFAIL(qPrintable(QStringLiteral("no row named ") + name));
}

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
    QTemporaryDir m_dir;
    QString m_startDir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("boot")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("efi")));
        for (const char* name : {"readme.txt", "disc.iso"}) {
            QFile file(Path(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        m_startDir = QDir::currentPath();
        // The pickers start in the current folder.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(m_startDir); }

    void pickerFindsTheToolkitChildren()
    {
        for (bool includeFiles : {true, false}) {
            CFileDialog dialog(nullptr, includeFiles);
            QCOMPARE(dialog.Error(), int(CFileDialog::NoError));
            QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        }
    }

    void filesAndFoldersReturnedTogether()
    {
        OnNextModal([this](QWidget* modal) {
            auto* dialog = qobject_cast<CFileDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(ListedNames(dialog, 4),
                     QStringList({QStringLiteral("boot"), QStringLiteral("disc.iso"),
                                  QStringLiteral("efi"), QStringLiteral("readme.txt")}));
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            for (const char* name : {"boot", "efi", "readme.txt"})
                CtrlClickRow(list, QLatin1String(name));
            QAbstractButton* ok = OkButton(dialog);
            QVERIFY(ok && ok->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
        });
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
            QCOMPARE(ListedNames(qobject_cast<QFileDialog*>(modal), 2).size(), 2);
            auto* list = modal->findChild<QListView*>(QStringLiteral("listView"));
            CtrlClickRow(list, QStringLiteral("boot"));
            qobject_cast<QDialog*>(modal)->reject();
        });
        QVERIFY(Util::PickFolders(nullptr).isEmpty());
    }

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
        picker.UseFallbackForTesting();
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QVERIFY(dialog != &picker);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Files"));
            QCOMPARE(dialog->directory().absolutePath(), QDir::homePath());
            QCOMPARE(dialog->fileMode(),
                     includeFiles ? QFileDialog::ExistingFiles : QFileDialog::Directory);
            if (choice.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(m_dir.path());
            dialog->selectFile(choice);
            QTest::mouseClick(OkButton(dialog), Qt::LeftButton);
        });
        // The fallback reports 1 even when the user cancelled.
        QCOMPARE(picker.Run(), 1);
        QStringList expected;
        for (const QString& name : chosen)
            expected.append(Path(name));
        QCOMPARE(picker.ChosenPaths(), expected);
    }

    void standardDialogs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("startDir");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("acceptMode");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("choice");

        const QString iso = QStringLiteral("ISO Files(*.ISO)");
        const QString home = QDir::homePath();
        const QString here = QStringLiteral(".");
        QTest::newRow("open file")
            << int(StandardDialog::OpenFile) << "Open File" << home
            << QStringList{QStringLiteral("All Files (*)"), iso} << int(QFileDialog::ExistingFile)
            << int(QFileDialog::AcceptOpen) << int(QFileDialog::ReadOnly) << "disc.iso";
        QTest::newRow("open files")
            << int(StandardDialog::OpenFiles) << "Open Files" << home
            << QStringList{QStringLiteral("Any Files(*)")} << int(QFileDialog::ExistingFiles)
            << int(QFileDialog::AcceptOpen) << int(QFileDialog::ReadOnly) << "readme.txt";
        QTest::newRow("open directory")
            << int(StandardDialog::OpenDirectory) << "Open Directory" << here << QStringList()
            << int(QFileDialog::Directory) << int(QFileDialog::AcceptOpen)
            << int(QFileDialog::ShowDirsOnly) << "efi";
        QTest::newRow("save file")
            << int(StandardDialog::SaveFile) << "Save File" << here << QStringList{iso}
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

        for (const bool accept : {false, true}) {
            OnNextModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), title);
                QCOMPARE(dialog->directory().absolutePath(), QDir(startDir).absolutePath());
                if (!filters.isEmpty()) {
                    QCOMPARE(dialog->nameFilters(), filters);
                    QCOMPARE(dialog->selectedNameFilter(), filters.first());
                }
                QCOMPARE(int(dialog->fileMode()), fileMode);
                QCOMPARE(int(dialog->acceptMode()), acceptMode);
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
            result.removeAll(QString());
            QCOMPARE(result, accept ? QStringList{Path(choice)} : QStringList());
        }
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
