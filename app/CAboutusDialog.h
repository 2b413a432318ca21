#pragma once

#include "widgets/ImageDialog.h"

class QLabel;

// The about picture with a close button and the product's web address.
class CAboutusDialog final : public ImageDialog
{
    Q_OBJECT
public:
    explicit CAboutusDialog(QWidget* parent = nullptr);

public slots:
    void openUrl(const QString& url);
};
