#pragma once

#include "widgets/ImageDialog.h"

// Placeholder page: its background and its back button.
class CPage2 : public ImageDialog
{
    Q_OBJECT
public:
    explicit CPage2(QWidget* parent = nullptr);
    virtual void InitializeUI();
};
