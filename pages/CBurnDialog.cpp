/*
 * Builds a page with its background image and a back button that closes it, and connects its
 * parent's drive-change signal to a slot whose body is empty.
 */
#include "pages/CBurnDialog.h"

#include "widgets/CImageButton.h"

CBurnDialog::CBurnDialog(QWidget* parent) : ImageDialog(parent)
{
    setObjectName(QStringLiteral("CBurnDialog"));
    SetBackgroundImage(QStringLiteral(":/nwu/page1"));
    auto* back = new CImageButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->SetImages(QStringLiteral(":/nwu/backwhite1"), QStringLiteral(":/nwu/backwhite2"),
                    QStringLiteral(":/nwu/backwhite3"), QString());
    back->move(145, 405);
    connect(back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
    // This is a string-based connection made only when there is a parent. If the parent has no
    // sigdrivechange() signal, Qt warns at run time and the connection is not made.
    if (parent)
        connect(parent, SIGNAL(sigdrivechange()), this, SLOT(InitializeUSBAndDVDComboBox()));
}

// Nothing is refreshed: a drive change has no effect on this page.
void CBurnDialog::InitializeUSBAndDVDComboBox() {}
