#pragma once

#include "widgets/ImageDialog.h"

#include <QString>

class CImageButton;
class QKeyEvent;
class QLabel;
class QScrollArea;

// A text with OK, cancel and close buttons on the standard dialog picture.
// Message boxes, the progress dialog and the name prompt are built on it.
class CommDialog : public ImageDialog
{
    Q_OBJECT
public:
    // The parent is ignored, as for every ImageDialog.
    explicit CommDialog(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    void EnableWordWrap();
    // Hides cancel and centres OK on its own row.
    void ShowOKOnly();
    // Turns cancel into an open-folder button that leaves the dialog open.
    void SetOpenFolder(const QString& path);
    QString OpenFolderPath() const { return m_folder; }

    // The keys that press a dialog's default button.
    static bool IsDefaultButtonKey(const QKeyEvent* event);

public slots:
    virtual void OnBtnCancel();
    virtual void OnBtnOK();
    virtual void OnBtnClose();

protected:
    // Return, Enter and Space press OK, the default button, where it is shown.
    void keyPressEvent(QKeyEvent* event) override;

    CImageButton* CloseButton() const { return m_btnClose; }
    CImageButton* OkButton() const { return m_btnOk; }
    CImageButton* CancelButton() const { return m_btnCancel; }
    QLabel* Label() const { return m_label; }

private:
    void FitWrappedLabel();

    CImageButton* m_btnClose;
    CImageButton* m_btnOk;
    CImageButton* m_btnCancel;
    QLabel* m_label;
    // Holds the label once a text is too long for the band: it scrolls.
    QScrollArea* m_scroll = nullptr;
    QString m_folder;
};
