#include "widgets/EmptyListText.h"

#include <QAbstractItemModel>
#include <QComboBox>

namespace {

void Update(QComboBox* list, const QString& text)
{
    list->setPlaceholderText(list->count() == 0 ? text : QString());
}

} // namespace

void ShowWhenEmpty(QComboBox* list, const QString& text)
{
    QAbstractItemModel* model = list->model();
    // Dropped before the first row arrives: with a placeholder the combo box
    // would not select its first row by itself.
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, list,
                     [list]() { list->setPlaceholderText(QString()); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list,
                     [list, text]() { Update(list, text); });
    QObject::connect(model, &QAbstractItemModel::modelReset, list,
                     [list, text]() { Update(list, text); });
    Update(list, text);
}
