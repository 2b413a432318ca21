#pragma once

#include <QList>
#include <QString>

class QComboBox;

// Filling the pages' drive lists.
namespace DriveRows {

// One optical drive row: "node: name", and the SCSI address as user data.
struct Row
{
    QString text;
    QString address;
};

// The row a scan line reports; false for lines that report no drive.
bool RowOf(const QString& line, Row* row);

// Appends the optical drive row that a scan line reports (text "node: name",
// user data the SCSI address) and makes it current when its text equals the
// remembered one. Lines that report no drive change nothing.
void AddScanLine(QComboBox* list, const QString& line, const QString& remembered);

// Puts the rows of a whole scan into the list at once, each text once: the
// row whose text is keep stays current while it is there, else the first.
void Replace(QComboBox* list, const QList<Row>& rows, const QString& keep);

// Makes current the last row whose text equals the text; false when none does.
bool SelectText(QComboBox* list, const QString& text);

} // namespace DriveRows
