#pragma once

#include <QFileDialog>
#include <QStringList>

// A file dialog whose OK returns every selected row, folders and files alike,
// instead of entering a selected folder. Needs the toolkit's own dialog; when
// that lacks the expected children it falls back to the static dialogs.
class CFileDialog final : public QFileDialog
{
    Q_OBJECT
public:
    enum SetupError
    {
        NoError = 0,
        NoListView = 1,
        NoTreeView = 2,
        NoButtonBox = 3
    };

    // includeFiles false lists folders only.
    CFileDialog(QWidget* parent, bool includeFiles);

    // Use instead of exec(): 1 when the user confirmed, else the dialog's result.
    // The fallback always returns 1, with an empty list when cancelled.
    int Run();
    QStringList ChosenPaths() const;
    int Error() const { return m_error; }

    // Takes the static-dialog path although the children were found.
    void UseFallbackForTesting() { m_error = NoListView; }

public slots:
    void onChiose();

private:
    int SetUpChildren();

    int m_error = NoError;
    QWidget* m_parent;
    bool m_includeFiles;
    QStringList m_chosen;
};
