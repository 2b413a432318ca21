/*
 * Builds a page with a fixed background and a back button at (10, 417) that closes it.
 */
#include "pages/CPage5.h"

#include "widgets/CImageButton.h"

CPage5::CPage5(QWidget* parent) : ImageDialog(parent)
{
    setObjectName(QStringLiteral("CPage5"));
    SetBackgroundImage(QStringLiteral(":/nwu/page5"));
    auto* back = new CImageButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->SetImages(QStringLiteral(":/nwu/backwhite1"), QStringLiteral(":/nwu/backwhite2"),
                    QStringLiteral(":/nwu/backwhite3"), QString());
    back->move(10, 417);
    connect(back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
    if (parent)
        connect(parent, SIGNAL(sigdrivechange()), this, SLOT(InitializeDVDComboBox()));
}

void CPage5::InitializeDVDComboBox() {}
