#include "pages/CPage4.h"

#include "widgets/CImageButton.h"

CPage4::CPage4(QWidget* parent) : ImageDialog(parent)
{
    setObjectName(QStringLiteral("CPage4"));
    SetBackgroundImage(QStringLiteral(":/nwu/page4"));
    auto* back = new CImageButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->SetImages(QStringLiteral(":/nwu/backwhite1"), QStringLiteral(":/nwu/backwhite2"),
                    QStringLiteral(":/nwu/backwhite3"), QString());
    back->move(11, 416);
    connect(back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
}

void CPage4::InitializeUI()
{
    SetBackgroundColor(Qt::white);
    if (parentWidget())
        setFixedSize(parentWidget()->width() - 6, parentWidget()->height() - 110);
}
