#pragma once

#include <QString>

class QComboBox;

// Filling the pages' drive lists.
namespace DriveRows {

// Appends the optical drive row that a scan line reports (text "node: name",
// user data the SCSI address) and makes it current when its text equals the
// remembered one. Lines that report no drive change nothing.
void AddScanLine(QComboBox* list, const QString& line, const QString& remembered);

// Makes current the last row whose text equals the text; false when none does.
bool SelectText(QComboBox* list, const QString& text);

} // namespace DriveRows
