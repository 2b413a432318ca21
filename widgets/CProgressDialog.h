#pragma once

#include "widgets/CommDialog.h"

class QProgressBar;

// A page's progress display: blocks input to the other windows while shown,
// yet showing it does not block the caller, so the page keeps feeding it.
class CProgressDialog final : public CommDialog
{
    Q_OBJECT
public:
    // The parent is ignored: the dialog is always its own top-level window.
    explicit CProgressDialog(QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum);
    void SetValue(int value);
    bool IsComplete() const;
    void DisableCancel();
    // Stop works again, for work that can be stopped after work that could not.
    void EnableCancel();

    // The percentage the bar shows, e.g. "37.25%".
    QString ProgressText() const;

signals:
    void SigCancel();

public slots:
    void OnBtnCancel() override;
    // Escape does what Stop does, and nothing while the work cannot be
    // stopped: the dialog never hides while the work goes on.
    void reject() override;

private:
    QProgressBar* m_bar;
};
