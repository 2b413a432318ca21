#pragma once

#include "widgets/ImageDialog.h"

// Placeholder page: its background and its back button.
class CPage3 : public ImageDialog
{
    Q_OBJECT
public:
    explicit CPage3(QWidget* parent = nullptr);
};
