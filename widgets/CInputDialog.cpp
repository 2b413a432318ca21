/*
 * A name prompt: the label carries the question and a line edit the answer, trimmed on the way in
 * and on the way out.
 */
#include "widgets/CInputDialog.h"

#include <QLabel>
#include <QLineEdit>

CInputDialog::CInputDialog(QWidget* parent) : CommDialog(parent), m_edit(new QLineEdit(this))
{
    m_edit->setGeometry(40, 100, 360, 20);
    Label()->setGeometry(40, 60, 340, 25);
    // The call is qualified because this class's own SetText fills the field, not the label.
    CommDialog::SetText(QStringLiteral("Please input the name:"));
    // Typing goes to the name at once; Return there presses OK.
    m_edit->setFocus(Qt::OtherFocusReason);
}

void CInputDialog::SetText(const QString& text)
{
    m_edit->setText(text.trimmed());
    m_edit->selectAll();
}

QString CInputDialog::GetText() const
{
    return m_edit->text().trimmed();
}
