#pragma once

#include <QStyledItemDelegate>

// Paints items as usual but never with the dotted focus frame.
class NoFocusDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit NoFocusDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
