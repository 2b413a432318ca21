#pragma once

#include "widgets/ImageDialog.h"

// Placeholder page: its background and its back button.
class CPage4 : public ImageDialog
{
    Q_OBJECT
public:
    explicit CPage4(QWidget* parent = nullptr);
    virtual void InitializeUI();
};
