#pragma once

#include <QString>

class QComboBox;

// Shows text in list while it holds no rows, so an empty drive list reads
// "none found" instead of looking broken. A list that gets rows still selects
// its first one, as a combo box without the text does.
void ShowWhenEmpty(QComboBox* list, const QString& text);
