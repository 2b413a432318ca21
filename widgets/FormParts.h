#pragma once

#include <QString>

class CImageButton;
class QWidget;

// Small builders the page forms share.

// A picture button named `name` at (x, y) with the state images stem+"1", "2", "3".
CImageButton* MakeButton(QWidget* parent, const char* name, const QString& imageStem, int x, int y);

// A widget of the form at a fixed place and size.
template <typename Widget>
Widget* MakeField(QWidget* parent, const char* name, int x, int y, int width, int height)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->move(x, y);
    widget->setFixedSize(width, height);
    return widget;
}

// Radio buttons drawn with the pictures' indicators.
QString RadioIndicatorStyle();
