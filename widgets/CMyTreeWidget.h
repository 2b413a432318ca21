#pragma once

#include <QTreeWidget>

// A tree whose selection goes away when empty space below the rows is clicked,
// whatever the selection mode.
class CMyTreeWidget final : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CMyTreeWidget(QWidget* parent = nullptr) : QTreeWidget(parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
