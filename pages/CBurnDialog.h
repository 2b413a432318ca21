#pragma once

#include "widgets/ImageDialog.h"

// Placeholder page: its background and its back button.
class CBurnDialog : public ImageDialog
{
    Q_OBJECT
public:
    explicit CBurnDialog(QWidget* parent = nullptr);

public slots:
    void InitializeUSBAndDVDComboBox();
};
