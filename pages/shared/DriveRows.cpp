/*
 * Turns the scan lines of wodim into rows of a combo box and keeps the list steady across rescans.
 * RowOf is the parsing step. AddScanLine uses it to append rows as lines arrive, and callers use
 * it to collect a whole scan for Replace. Replace swaps in that scan at once and keeps the chosen
 * text current. SelectText restores a choice by its text.
 */
#include "pages/shared/DriveRows.h"

#include "pages/shared/ScanbusParser.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace DriveRows {

bool RowOf(const QString& line, Row* row)
{
    const QStringList parts = ParseScanbusLine(line);
    // Only a line that names a drive parses into exactly two parts, the text and then the address.
    if (parts.size() != 2)
        return false;
    *row = Row{parts.at(0), parts.at(1)};
    return true;
}

void AddScanLine(QComboBox* list, const QString& line, const QString& remembered)
{
    Row row;
    if (!RowOf(line, &row))
        return;
    list->addItem(row.text, row.address);
    // Any later row whose text equals remembered takes over, so among equal texts the last one
    // stays current.
    if (row.text == remembered)
        list->setCurrentIndex(list->count() - 1);
}

void Replace(QComboBox* list, const QList<Row>& rows, const QString& keep)
{
    QStringList texts;
    QList<Row> unique;
    // Rows are de-duplicated by text and the first address is kept. Two "a: X" rows with different
    // addresses give one row that has the first address.
    for (const Row& row : rows) {
        if (texts.contains(row.text))
            continue;
        texts << row.text;
        unique << row;
    }
    int current = texts.indexOf(keep);
    if (current < 0)
        current = unique.isEmpty() ? -1 : 0;
    // When the list already holds these texts and addresses in this order, only the current index
    // is set, so an unchanged scan does not rebuild the list.
    bool same = list->count() == unique.size();
    for (int i = 0; same && i < unique.size(); ++i)
        same = list->itemText(i) == unique.at(i).text &&
               list->itemData(i).toString() == unique.at(i).address;
    if (same) {
        list->setCurrentIndex(current);
        return;
    }
    {
        // The list is rebuilt in one go; only the resulting choice is announced.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const Row& row : std::as_const(unique))
            list->addItem(row.text, row.address);
        // Setting -1 while signals are blocked makes the following setCurrentIndex a real change.
        // The choice is then announced once, even when current is the 0 that the first addItem
        // left.
        list->setCurrentIndex(-1);
    }
    list->setCurrentIndex(current);
}

bool SelectText(QComboBox* list, const QString& text)
{
    // Searches from the end, so among duplicate texts the last row wins, which is the same choice
    // AddScanLine makes.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->itemText(i) == text) {
            list->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

} // namespace DriveRows
