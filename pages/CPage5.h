#pragma once

#include "widgets/ImageDialog.h"

// Placeholder page: its background and its back button.
class CPage5 : public ImageDialog
{
    Q_OBJECT
public:
    explicit CPage5(QWidget* parent = nullptr);

public slots:
    void InitializeDVDComboBox();
};
