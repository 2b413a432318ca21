/*
 * Builds a page with its background image and a back button at its fixed place that closes it.
 */
#include "pages/CPage3.h"

#include "widgets/CImageButton.h"

CPage3::CPage3(QWidget* parent) : ImageDialog(parent)
{
    setObjectName(QStringLiteral("CPage3"));
    SetBackgroundImage(QStringLiteral(":/nwu/page3"));
    auto* back = new CImageButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->SetImages(QStringLiteral(":/nwu/Back1"), QStringLiteral(":/nwu/Back2"),
                    QStringLiteral(":/nwu/Back3"), QString());
    back->move(435, 417);
    connect(back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
}
