#pragma once

#include "widgets/ImageDialog.h"

class CImageButton;

// A picture that carries the whole message, with a close button and an OK
// (or NO) button placed over it.
class GerneralDialog final : public ImageDialog
{
    Q_OBJECT
public:
    explicit GerneralDialog(QWidget* parent = nullptr);

    // Takes the picture (and its size) and puts a close button at its top right.
    void SetCloseImage(const QString& path);
    // x = 0 centres the button. Note the order: y first.
    CImageButton* AddOKButton(int y, int x);
    CImageButton* AddNOButton(int y, int x);

protected:
    // Return, Enter and Space press OK once it is there.
    void keyPressEvent(QKeyEvent* event) override;

private:
    CImageButton* AddButton(const QString& name, int y, int x);

    CImageButton* m_ok = nullptr;
};
