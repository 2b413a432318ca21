/*
 * Small builders that create a child of the form, name it and put it at a fixed place.
 */
#include "widgets/FormParts.h"

#include "widgets/CImageButton.h"

CImageButton* MakeButton(QWidget* parent, const char* name, const QString& imageStem, int x, int y)
{
    auto* button = new CImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // Stem "s" gives the images "s1", "s2" and "s3"; the fourth is left empty.
    button->SetImages(imageStem + QLatin1Char('1'), imageStem + QLatin1Char('2'),
                      imageStem + QLatin1Char('3'), QString());
    button->move(x, y);
    return button;
}

QString RadioIndicatorStyle()
{
    return QStringLiteral("QRadioButton::indicator:checked{image:url(:/nwu/rchecked);}"
                          "QRadioButton::indicator:unchecked{image:url(:/nwu/runchecked);}");
}
