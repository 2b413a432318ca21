#pragma once

#include "widgets/CommDialog.h"

class QLineEdit;

// The name prompt: "Please input the name:" above a one-line field.
class CInputDialog final : public CommDialog
{
    Q_OBJECT
public:
    explicit CInputDialog(QWidget* parent = nullptr);

    // Puts the trimmed name into the field, all of it selected for overtyping.
    void SetText(const QString& text);
    QString GetText() const;

private:
    QLineEdit* m_edit;
};
