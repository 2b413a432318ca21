/*
 * A dialog drawn from one picture that gets its buttons after construction. SetCloseImage should
 * come before the buttons: it fixes the size to the picture, and a button with x = 0 is centred on
 * the width at the time it is added. OK accepts, NO rejects, and the keys press OK once it exists.
 */
#include "widgets/GerneralDialog.h"

#include "widgets/CImageButton.h"
#include "widgets/CommDialog.h"

#include <QKeyEvent>

GerneralDialog::GerneralDialog(QWidget* parent) : ImageDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("GerneralDialog"));
    // The size the dialog keeps until a picture sets its own.
    resize(400, 300);
    SetMovable(true);
}

void GerneralDialog::SetCloseImage(const QString& path)
{
    SetBackgroundImage(path);
    auto* close = new CImageButton(this);
    close->setObjectName(QStringLiteral("btnclose"));
    close->SetImages(QStringLiteral(":/nwu/close_small_1"), QStringLiteral(":/nwu/close_small_2"),
                     QStringLiteral(":/nwu/close_small_3"), QString());
    close->move(width() - close->width() - 1, 1);
    connect(close, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
}

CImageButton* GerneralDialog::AddButton(const QString& name, int y, int x)
{
    auto* button = new CImageButton(this);
    button->SetImages(QStringLiteral(":/nwu/%1_1").arg(name),
                      QStringLiteral(":/nwu/%1_2").arg(name),
                      QStringLiteral(":/nwu/%1_3").arg(name), QString());
    // A width of 420 and a button of 100 give x = 160.
    if (x == 0)
        x = (width() - button->width()) / 2;
    button->move(x, y);
    return button;
}

CImageButton* GerneralDialog::AddOKButton(int y, int x)
{
    CImageButton* button = AddButton(QStringLiteral("OK"), y, x);
    button->setObjectName(QStringLiteral("btnok"));
    connect(button, qOverload<>(&CImageButton::clicked), this, &QDialog::accept);
    m_ok = button;
    return button;
}

CImageButton* GerneralDialog::AddNOButton(int y, int x)
{
    CImageButton* button = AddButton(QStringLiteral("NO"), y, x);
    button->setObjectName(QStringLiteral("btnno"));
    connect(button, qOverload<>(&CImageButton::clicked), this, &QDialog::reject);
    return button;
}

void GerneralDialog::keyPressEvent(QKeyEvent* event)
{
    // This only applies with an enabled OK button; every other key, Escape among them, goes on to
    // the base handling.
    if (m_ok && m_ok->isEnabled() && CommDialog::IsDefaultButtonKey(event)) {
        accept();
        return;
    }
    ImageDialog::keyPressEvent(event);
}
