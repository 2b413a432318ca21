#pragma once

#include "runtime/stick/UsbWritePlan.h"
#include "runtime/tools/StopFlag.h"

#include <QList>
#include <QString>

// Looks into an image with the real 7-Zip before a stick is formatted.
namespace UsbImageScan {

struct Result
{
    bool ok = false;      // the listing ran and was read
    bool stopped = false; // ended by a stop request
    QString error;        // why not, when !ok
    QString type;         // the format 7-Zip read the image as ("Iso", "Udf")
    QList<UsbWritePlan::ListedEntry> entries;
};

// Lists the image ("7z l -slt"): every entry with its size.
Result List(const QString& image, const StopFlag* stop = nullptr);

} // namespace UsbImageScan
