/*
 * Builds a page with its background image and a back button that closes it; InitializeUI adds
 * nothing more here.
 */
#include "pages/CPage2.h"

#include "widgets/CImageButton.h"

CPage2::CPage2(QWidget* parent) : ImageDialog(parent)
{
    setObjectName(QStringLiteral("CPage2"));
    SetBackgroundImage(QStringLiteral(":/nwu/page2"));
    auto* back = new CImageButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->SetImages(QStringLiteral(":/nwu/Back1"), QStringLiteral(":/nwu/Back2"),
                    QStringLiteral(":/nwu/Back3"), QString());
    back->move(11, 417);
    connect(back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
}

// Empty here, so calling it adds no widgets.
void CPage2::InitializeUI() {}
