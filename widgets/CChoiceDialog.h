#pragma once

#include "widgets/CommDialog.h"

#include <QList>
#include <QStringList>

// A question in words answered by one of a few buttons, each drawn from the
// pictures ":/nwu/<base>1" to "3"; the close button answers none of them.
class CChoiceDialog final : public CommDialog
{
    Q_OBJECT
public:
    explicit CChoiceDialog(const QStringList& choices, QWidget* parent = nullptr);

    // The index of the button pressed, -1 when closed.
    int Chosen() const { return m_chosen; }
    QList<CImageButton*> Buttons() const { return m_buttons; }

private:
    QList<CImageButton*> m_buttons;
    int m_chosen = -1;
};
