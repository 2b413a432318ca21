#include "widgets/CFileDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QListView>
#include <QTreeView>

CFileDialog::CFileDialog(QWidget* parent, bool includeFiles)
    : QFileDialog(parent, QString(), QString(), QString()), m_parent(parent),
      m_includeFiles(includeFiles)
{
    // The widget-based dialog is the one whose children can be rewired.
    setOption(QFileDialog::DontUseNativeDialog, true);
    QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot;
    if (includeFiles)
        filters |= QDir::Files;
    setFilter(filters);
    m_error = SetUpChildren();
}

int CFileDialog::SetUpChildren()
{
    auto* list = findChild<QListView*>(QStringLiteral("listView"));
    if (!list)
        return NoListView;
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* tree = findChild<QTreeView*>();
    if (!tree)
        return NoTreeView;
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons)
        return NoButtonBox;
    // The toolkit wires OK by name; undo that so a selected folder is returned
    // instead of entered.
    disconnect(buttons, SIGNAL(accepted()), this, SLOT(accept()));
    connect(buttons, &QDialogButtonBox::accepted, this, &CFileDialog::onChiose);
    return NoError;
}

int CFileDialog::Run()
{
    if (m_error == NoError)
        return exec();

    const QString caption = QStringLiteral("Select Files");
    if (m_includeFiles) {
        m_chosen = QFileDialog::getOpenFileNames(m_parent, caption, QDir::homePath(), QString(),
                                                 nullptr, QFileDialog::DontUseNativeDialog);
    } else {
        const QString folder = QFileDialog::getExistingDirectory(
            m_parent, caption, QDir::homePath(), QFileDialog::DontUseNativeDialog);
        m_chosen = folder.isEmpty() ? QStringList() : QStringList{folder};
    }
    return 1;
}

QStringList CFileDialog::ChosenPaths() const
{
    return m_error == NoError ? selectedFiles() : m_chosen;
}

void CFileDialog::onChiose()
{
    // Plain dialog acceptance: QFileDialog::accept() would open a selected
    // folder or insist on existing files.
    QDialog::accept();
}
