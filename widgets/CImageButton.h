#pragma once

#include "widgets/CBaseImageCtrl.h"

// The button class every form instantiates.
class CImageButton final : public CBaseImageCtrl
{
    Q_OBJECT
public:
    explicit CImageButton(QWidget* parent) : CBaseImageCtrl(parent) {}
};
