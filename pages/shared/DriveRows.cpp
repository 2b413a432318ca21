#include "pages/shared/DriveRows.h"

#include "pages/shared/ScanbusParser.h"

#include <QComboBox>

namespace DriveRows {

void AddScanLine(QComboBox* list, const QString& line, const QString& remembered)
{
    const QStringList row = ParseScanbusLine(line);
    if (row.size() != 2)
        return;
    list->addItem(row.at(0), row.at(1));
    if (row.at(0) == remembered)
        list->setCurrentIndex(list->count() - 1);
}

bool SelectText(QComboBox* list, const QString& text)
{
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->itemText(i) == text) {
            list->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

} // namespace DriveRows
