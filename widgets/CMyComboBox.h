#pragma once

#include <QComboBox>

// A combo box that reports a left press before its list opens.
class CMyComboBox final : public QComboBox
{
    Q_OBJECT
public:
    explicit CMyComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

signals:
    void dropdownclicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
